// Adding a curve back to a plot on the level-of-detail benchmark recording
// (8 channels x 10,000,000 samples): one of the eight curves is removed with
// "No" (marked Deleted), then brought back through the add-channel dialog;
// the time runs from the apply click until the plot has repainted. The
// recording's "Config.ini" written meanwhile is removed at the end.
#include "benchrecording.h"

#include "platform/heap.h"

#include "app/mainwindow.h"
#include "app/mainwindow_form.h"
#include "plot/channeldialogs.h"
#include "plot/framework/plot.h"
#include "plot/plotview.h"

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

struct MainWindowProbe
{
    static Ui_MainWindow *ui(MainWindow &w) { return w.ui; }
};

struct CurveManagementProbe
{
    static QList<int> &checkedAxes(MainWindow &w) { return w.plotView()->m_checkedYAxes; }
    static AddChannelDialog *addDialog(MainWindow &w) { return w.plotView()->m_addChannelDialog; }
    static int curveCount(MainWindow &w) { return w.plotView()->curves().count(); }
    static evplot::QwtPlot *plot(MainWindow &w) { return w.plotView()->m_plot; }
};

int main(int argc, char **argv)
{
    platform::setupHeapForLargeBuffers(); // as the program does
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    QLoggingCategory::setFilterRules(QStringLiteral("evrin.plot.layout=false"));
    const QString cache = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath() + "/bench-cache";
    const QString folder = bench::lodBenchmarkRecording(cache);
    if (folder.isEmpty())
        return 1;

    // A program folder of its own: settings and language files as shipped.
    QTemporaryDir base;
    QTemporaryDir docs;
    qputenv("XDG_DATA_HOME", docs.path().toLocal8Bit());
    QDir().mkpath(base.path() + "/Ini");
    const QString languages = docs.path() + "/Tarvik/Config/Language";
    QDir().mkpath(languages);
    QFile::copy(QStringLiteral(EVRIN_DIST_DIR "/Ini/EvrinViewer.ini"), base.path() + "/Ini/EvrinViewer.ini");
    for (const char *code : {"ENG", "GER", "PTB"})
        QFile::copy(QStringLiteral(EVRIN_DIST_DIR "/Lang/LANG_%1.txt").arg(code),
                    languages + QStringLiteral("/LANG_%1.txt").arg(code));

    bench::markLodRecordingChanging(cache, true);
    QFile::remove(folder + "Config.ini");
    double worst = 0.0;
    {
        MainWindow w({QStringLiteral("evrin-viewer"), base.path()}, base.path());
        if (w.startupFailed())
            return 1;
        w.resize(1600, 1000);
        w.show();
        MainWindowProbe::ui(w)->actionOpenAnalyses->trigger();
        w.plotView()->openRecordInPlot(folder + "Record.dat");
        QApplication::processEvents();
        if (CurveManagementProbe::curveCount(w) != bench::kLodChannels) {
            std::fprintf(stderr, "the recording did not open with %d curves\n", bench::kLodChannels);
            return 1;
        }
        QTimer answer;
        QObject::connect(&answer, &QTimer::timeout, [] {
            for (QWidget *top : QApplication::topLevelWidgets()) {
                if (auto *box = qobject_cast<QMessageBox *>(top); box && box->isVisible())
                    box->button(QMessageBox::No) ? box->button(QMessageBox::No)->click() : box->done(0);
            }
        });
        answer.start(5);
        for (int run = 0; run < 3; ++run) {
            CurveManagementProbe::checkedAxes(w) = {run};
            MainWindowProbe::ui(w)->actionDeleteCurves->trigger();
            QApplication::processEvents();
            w.plotView()->showAddChannelDialog();
            AddChannelDialog *add = CurveManagementProbe::addDialog(w);
            if (!add || add->m_addChannelList->count() != 1)
                return 1;
            add->m_addChannelList->item(0)->setSelected(true);
            add->channelListClicked(add->m_addChannelList->item(0));
            QElapsedTimer t;
            t.start();
            add->m_addChannelApplyButton->click();
            CurveManagementProbe::plot(w)->repaint();
            QApplication::processEvents();
            const double ms = t.nsecsElapsed() / 1e6;
            worst = std::max(worst, ms);
            std::printf("add a curve back to %d, repainted: %.1f ms\n", CurveManagementProbe::curveCount(w), ms);
        }
        answer.stop();
    }
    QFile::remove(folder + "Config.ini");
    bench::markLodRecordingChanging(cache, false);
    std::printf("worst %.1f ms (goal: under 300 ms): %s\n", worst, worst < 300.0 ? "met" : "NOT met");
    return 0;
}
