#pragma once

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
#include "recording/loading/recorddata.h"

#include <QAction>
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

    std::unique_ptr<MainWindow> startWithView()
    {
        auto w = start();
        w->show();
        w->resize(1400, 900);
        MainWindowProbe::ui(*w)->actionOpenAnalyses->trigger();
        QApplication::processEvents();
        return w;
    }

    static double axisLower(MainWindow &w, int axis)
    {
        return PlotViewProbe::plot(w)->axisScaleDiv(axis)->lowerBound();
    }
    static double axisUpper(MainWindow &w, int axis)
    {
        return PlotViewProbe::plot(w)->axisScaleDiv(axis)->upperBound();
    }
    static void settle()
    {
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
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
