// Adding a curve back to a plot on the level-of-detail benchmark recording
// (8 channels x 10,000,000 samples): one of the eight curves is removed with
// "No" (marked Deleted), then brought back through the add-channel dialog;
// the time runs from the apply click until the plot has repainted, quiet and
// busy alternately, 5 runs each, every one counts. The recording's
// "Config.ini" written meanwhile is removed at the end.
#include "benchpairs.h"
#include "benchrecording.h"

#include "platform/heap.h"

#include "app/mainwindow.h"
#include "app/mainwindow_form.h"
#include "plot/addchannel.h"
#include "plot/channeldialogs.h"
#include "plot/framework/plot.h"
#include "plot/plotview.h"
#include "plot/plotview_p.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QListWidget>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <clocale>
#include <cstdio>

// Returns the window's form, so the benchmark can trigger menu actions directly.
struct MainWindowProbe
{
    static Ui_MainWindow *ui(MainWindow &w) { return w.ui; }
};

struct CurveManagementProbe
{
    // Returns a reference to the checked y axes; assigning to it picks which curve the delete
    // action removes.
    static QList<int> &checkedAxes(MainWindow &w) { return w.plotView()->d->m_axes->m_checkedYAxes; }
    static void showAddDialog(MainWindow &w) { w.plotView()->d->m_addChannel->showDialog(); }
    static AddChannelDialog *addDialog(MainWindow &w) { return w.plotView()->d->m_addChannel->dialog(); }
    static int curveCount(MainWindow &w) { return w.plotView()->curves().count(); }
    static evplot::QwtPlot *plot(MainWindow &w) { return w.plotView()->d->m_plot; }
};

int main(int argc, char **argv)
{
    // Called before QApplication is constructed, as the existing comment says the program does.
    platform::setupHeapForLargeBuffers(); // as the program does
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    QLoggingCategory::setFilterRules(QStringLiteral("evrin.plot.layout=false"));
    const QString cache = bench::cacheFolder(argc, argv);
    const QString folder = bench::lodBenchmarkRecording(cache);
    if (folder.isEmpty())
        return 1;

    // A program folder of its own: settings and language files as shipped.
    QTemporaryDir base;
    // The language files are copied under docs/Tarvik/Config/Language, with XDG_DATA_HOME set to
    // docs.
    QTemporaryDir docs;
    qputenv("XDG_DATA_HOME", docs.path().toLocal8Bit());
    QDir().mkpath(base.path() + "/Ini");
    const QString languages = docs.path() + "/Tarvik/Config/Language";
    QDir().mkpath(languages);
    QFile::copy(QStringLiteral(EVRIN_DIST_DIR "/Ini/EvrinViewer.ini"), base.path() + "/Ini/EvrinViewer.ini");
    for (const char *code : {"ENG", "GER", "PTB"})
        QFile::copy(QStringLiteral(EVRIN_DIST_DIR "/Lang/LANG_%1.txt").arg(code),
                    languages + QStringLiteral("/LANG_%1.txt").arg(code));

    // Marks the recording before Config.ini is removed and written, so an interrupted run makes
    // the next one write the recording again.
    bench::markLodRecordingChanging(cache, true);
    // Starts without a Config.ini left by an earlier run.
    QFile::remove(folder + "Config.ini");
    benchpairs::ConditionTimes times;
    {
        MainWindow w({QStringLiteral("evrin-viewer"), base.path()}, base.path());
        if (w.startupFailed())
            return 1;
        w.resize(1600, 1000);
        w.show();
        MainWindowProbe::ui(w)->actionOpenAnalyses->trigger();
        w.plotView()->openRecordInPlot(folder + "Record.dat");
        QApplication::processEvents();
        // The bench needs all eight channels shown as curves before it starts.
        if (CurveManagementProbe::curveCount(w) != bench::kLodChannels) {
            std::fprintf(stderr, "the recording did not open with %d curves\n", bench::kLodChannels);
            return 1;
        }
        QTimer answer;
        // Every 5 ms this clicks No on any visible message box, or closes it with done(0) when it
        // has no No button. That is how the delete prompt gets its "No" answer.
        QObject::connect(&answer, &QTimer::timeout, [] {
            for (QWidget *top : QApplication::topLevelWidgets()) {
                if (auto *box = qobject_cast<QMessageBox *>(top); box && box->isVisible())
                    box->button(QMessageBox::No) ? box->button(QMessageBox::No)->click() : box->done(0);
            }
        });
        answer.start(5);
        int run = 0;
        bool failed = false;
        times = benchpairs::alternateConditions(5, [&](const benchpairs::Condition &) {
            // run++ % kLodChannels takes each channel in turn: run 0 removes axis 0, run 9 removes
            // axis 1.
            CurveManagementProbe::checkedAxes(w) = {run++ % bench::kLodChannels};
            MainWindowProbe::ui(w)->actionDeleteCurves->trigger();
            QApplication::processEvents();
            CurveManagementProbe::showAddDialog(w);
            AddChannelDialog *add = CurveManagementProbe::addDialog(w);
            // With one curve removed, the dialog must list exactly one channel. Otherwise the run
            // returns -1 and sets failed.
            if (!add || add->m_addChannelList->count() != 1) {
                failed = true;
                return -1.0;
            }
            add->m_addChannelList->item(0)->setSelected(true);
            add->channelListClicked(add->m_addChannelList->item(0));
            // The time runs from the apply click through an explicit repaint and the pending
            // events.
            QElapsedTimer t;
            t.start();
            add->m_addChannelApplyButton->click();
            CurveManagementProbe::plot(w)->repaint();
            QApplication::processEvents();
            const double ms = t.nsecsElapsed() / 1e6;
            // Only a run that brings the count back to eight curves yields a time.
            if (CurveManagementProbe::curveCount(w) != bench::kLodChannels) {
                failed = true;
                return -1.0;
            }
            return ms;
        });
        if (failed) {
            std::fprintf(stderr, "a curve was not added back\n");
            return 1;
        }
        // Stops answering message boxes before the window is destroyed.
        answer.stop();
    }
    // Removes the Config.ini written during the runs, and only then clears the "changing" marker.
    QFile::remove(folder + "Config.ini");
    bench::markLodRecordingChanging(cache, false);
    // Returns 2 when printFigures returns false.
    return benchpairs::printFigures("add a curve back, apply to repaint", times, 300, 450, "ms",
                                    benchpairs::Rule::Every)
               ? 0
               : 2;
}
