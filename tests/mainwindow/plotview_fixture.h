#pragma once

#include "common/rawlogfile.h"
#include "delete_fixture.h"
#include "mainwindow_fixture.h"
#include "plotview_probe.h"

#include "module/moduletools.h"
#include "plot/automaticxaxisupdate.h"
#include "plot/framework/plot.h"
#include "plot/framework/plotcanvas.h"
#include "plot/framework/plotcurve.h"
#include "plot/framework/plotzoomer.h"
#include "plot/graphicconfig.h"
#include "plot/updatescreenzoomwheel.h"
#include "recording/format/rawlogwriter.h"
#include "recording/import/rawlogimport.h"
#include "recording/loading/recorddata.h"
#include "recording/output/recordingoutput.h"

#include <QAction>
#include <QDateTime>
#include <functional>
#include <QTimer>
#include <QDockWidget>
#include <QPushButton>
#include <QTest>
#include <QTreeView>
#include "core/translation.h"
#include <QMouseEvent>
#include <QWheelEvent>
#include <qwt_scale_div.h>
#include <qwt_scale_widget.h>

// Double-clicks a file or folder in the explorer tree, as the user does.
inline void doubleClickInExplorer(MainWindow &w, const QString &path)
{
    ASSERT_TRUE(w.showInExplorer(path));
    QTreeView *tree = MainWindowProbe::explorerTree(w);
    const QModelIndex index = tree->currentIndex();
    ASSERT_TRUE(index.isValid());
    const QPoint at = tree->visualRect(index).center();
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, at);
}

// Runs fn on the choose-channels dialog once it is shown.
inline void whenChooseDialogShows(std::function<void(QDialog *)> fn)
{
    auto *timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, fn] {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!dialog || dialog->objectName() != QLatin1String("chooseChannelsDialog"))
            return;
        timer->stop();
        timer->deleteLater();
        fn(dialog);
    });
    timer->start(20);
}

class PlotViewTest : public MainWindowTest
{
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        ASSERT_TRUE(recordings.isValid());
    }

    // A recording folder of channels with the given sample counts (plain part
    // files, one sample per 10 ms).
    QString makeRecording(const QString &name, const std::vector<WrittenRecording::Channel> &channels)
    {
        const QString folder = recordings.path() + QLatin1Char('/') + name;
        EXPECT_TRUE(QDir().mkpath(folder));
        WrittenRecording written(folder, channels);
        return written.recordPath();
    }

    // The folder our own raw-log import makes of `log` (English column words),
    // beside the other recordings; returns the path of its Record.dat.
    QString importRawLog(const recording::RawLogWriter &log, const QString &name)
    {
        const QString folder = recordings.path() + QLatin1Char('/') + name;
        EXPECT_TRUE(QDir().mkpath(folder));
        const QString logPath = recordings.path() + QStringLiteral("/EVREC.LOG");
        EXPECT_TRUE(testutil::saveRawLog(log, logPath));
        recording::RecordingOutput out;
        EXPECT_TRUE(out.setDestination(folder));
        recording::RawLogImport job(out);
        job.setColumnWords(testutil::columnWords());
        job.setLanguage("ENG");
        const auto result = job.run(logPath);
        EXPECT_FALSE(result.writerFailed || result.readError);
        return folder + QStringLiteral("/Record.dat");
    }

    // A raw log of a current (channel 0, in A) and a voltage (channel 1, in V)
    // from `start`, imported as importRawLog does: sample i of channel c at
    // tick(i), of value(c, i).
    QString importCurrentAndVoltage(const QString &name, const QDateTime &start, long long samples,
                                    const std::function<std::uint32_t(long long i)> &tick,
                                    const std::function<std::int32_t(int channel, long long i)> &value)
    {
        recording::RawLogWriter log;
        log.time(start.date().year(), start.date().month(), start.date().day(), start.time().hour(),
                 start.time().minute(), start.time().second());
        log.scale(0, 1, 1000, "A");
        log.scale(1, 1, 1000, "V");
        for (long long i = 0; i < samples; ++i) {
            for (int channel = 0; channel < 2; ++channel)
                log.sample(channel, value(channel, i), 0, tick(i));
        }
        return importRawLog(log, name);
    }

    std::unique_ptr<MainWindow> startWithView()
    {
        auto w = start();
        w->show();
        w->resize(1400, 900);
        MainWindowProbe::ui(*w)->actionOpenAnalyses->trigger();
        QApplication::processEvents();
        return w;
    }

    // A change of the view shown as the user makes one (the dots switched):
    // a view made new is stored only after such a change.
    static void changeTheView(MainWindow &w)
    {
        QAction *dots = MainWindowProbe::ui(w)->actionShowDots;
        dots->setChecked(!dots->isChecked());
    }

    static double axisLower(MainWindow &w, int axis)
    {
        return PlotViewProbe::plot(w)->axisScaleDiv(axis)->lowerBound();
    }
    static double axisUpper(MainWindow &w, int axis)
    {
        return PlotViewProbe::plot(w)->axisScaleDiv(axis)->upperBound();
    }
    // The titles of the plot's curves, in the plot's order.
    static QStringList titles(MainWindow &w)
    {
        QStringList out;
        for (auto *c : PlotViewProbe::curves(w))
            out << c->title().text();
        return out;
    }
    static void settle()
    {
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
    }

    // The time axis has followed the last change of the view (its countdown
    // ran out and the follow-up ran), however long the machine took.
    static void waitForAxisFollow(MainWindow &w)
    {
        ASSERT_TRUE(waitFor([&] {
            const AutomaticXAxisUpdate *follow = PlotViewProbe::axisFollow(w);
            return !follow || (!follow->isTimerActive() && !follow->updatePending());
        }));
        settle();
    }

    // One wheel notch on a widget; negative = towards the user.
    static void wheel(QWidget *widget, int delta)
    {
        const QPoint pos = widget->rect().center();
        QWheelEvent event(QPointF(pos), QPointF(widget->mapToGlobal(pos)), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(widget, &event);
    }
    static void mouse(QWidget *widget, QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::MouseButtons buttons,
                      Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QMouseEvent event(type, QPointF(pos), QPointF(widget->mapToGlobal(pos)), button, buttons, modifiers);
        QApplication::sendEvent(widget, &event);
    }
    static void drag(QWidget *widget, QPoint from, QPoint to, Qt::MouseButton button)
    {
        mouse(widget, QEvent::MouseButtonPress, from, button, button);
        for (int i = 1; i <= 4; ++i)
            mouse(widget, QEvent::MouseMove, from + (to - from) * i / 4, Qt::NoButton, button);
        mouse(widget, QEvent::MouseButtonRelease, to, button, Qt::NoButton);
    }

    // Text of all action-log files of the run.
    QString actionLogText() const
    {
        QString text;
        for (const QFileInfo &f : QDir(logFolder()).entryInfoList(QDir::Files, QDir::Name))
            text += QString::fromLatin1(testutil::readFile(f.absoluteFilePath()));
        return text;
    }

    QTemporaryDir recordings;
};
