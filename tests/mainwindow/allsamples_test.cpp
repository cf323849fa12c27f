// Every recorded sample through the window: a raw-log import of two channels
// with a coarser level, opened in the plot, whose curves then hold the
// coarser level. The view's whole-range reload, the exports of all points
// and the computations from the files take level 0 from its first sample to
// its last.
#include "derived_fixture.h"

#include "common/levelrecording.h"
#include "core/translation.h"
#include "export/exports.h"
#include "export/exportui.h"
#include "plot/framework/plotzoomer.h"
#include "plot/plotnavigation.h"
#include "recording/format/rawlog.h"
#include "recording/format/rawlogwriter.h"

#include <QPushButton>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

using P = PlotViewProbe;
using D = DerivedProbe;

// Sample i at tick (i + 1) * 328: the first 10 ms after the start.
constexpr long long kSamples = 200000;
constexpr std::uint32_t kTickStep = 328;
constexpr double kStep = double(kTickStep) / recording::kTicksPerSecond;

class ScriptedUi : public ExportUi
{
public:
    QString folder;
    QStringList messages;
    QString chooseFolder(QWidget *, const QString &, const QString &) override { return folder; }
    QString chooseSaveFile(QWidget *, const QString &, const QString &, const QString &) override { return {}; }
    QMessageBox::StandardButton askPoints(QWidget *, const QString &, const QString &) override
    {
        return QMessageBox::Yes;
    }
    bool runPrintDialog(QPrinter *) override { return false; }
    void message(QWidget *, QMessageBox::Icon, const QString &, const QString &text) override { messages << text; }
};

class AllSamplesWindow : public PlotViewTest
{
protected:
    // Channel 0 in A, channel 1 in V; values that put each block's extremes
    // inside it, as a real signal does.
    QString importRecording()
    {
        return importCurrentAndVoltage(
            QStringLiteral("all"), QDateTime(QDate(2013, 7, 4), QTime(9, 0)), kSamples,
            [](long long i) { return std::uint32_t(i + 1) * kTickStep; }, valueOf);
    }
    static std::int32_t valueOf(int channel, long long i)
    {
        return std::int32_t(1000 + channel * 5000 + ((i * 7 + 5) % 17) * 100 - ((i * 3) % 11) * 50);
    }

    QString folder() const { return QFileInfo(recordPath).path(); }
    // "Lines=" of level 0 of a channel section of "Record.dat".
    long long lines(int channel) const
    {
        const QByteArray record = testutil::readFile(recordPath);
        const int at = record.indexOf("Lines=", record.indexOf("[CHANNEL_" + QByteArray::number(channel) + "]"));
        return at < 0 ? -1 : std::atoll(record.constData() + at + 6);
    }
    // The lines of a channel's level-0 part files (plain or unit-named), first
    // to last.
    QList<QByteArray> level0Lines(int channel) const
    {
        const QString stem = QStringLiteral("CHANNEL_%1").arg(channel);
        QFileInfoList parts = QDir(folder()).entryInfoList({stem + ".0_*", stem + "_*.0_*"}, QDir::Files);
        const auto number = [](const QFileInfo &f) { return f.fileName().section('_', -1).toInt(); };
        std::sort(parts.begin(), parts.end(),
                  [&](const QFileInfo &a, const QFileInfo &b) { return number(a) < number(b); });
        QList<QByteArray> out;
        for (const QFileInfo &part : parts)
            for (const QByteArray &line : testutil::readFile(part.filePath()).split('\n'))
                if (!line.trimmed().isEmpty())
                    out << line.trimmed();
        return out;
    }
    static double field(const QByteArray &line, int k) { return line.split('\t').value(k).toDouble(); }

    std::unique_ptr<MainWindow> openRecording()
    {
        auto w = startWithView();
        w->exports()->setExportUi(&ui);
        recordPath = importRecording();
        w->plotView()->openRecordInPlot(recordPath);
        settle();
        EXPECT_EQ(P::curveCount(*w), 2);
        D::setPauses(*w, 0);
        return w;
    }

    static void clickButton(QDialog *d, const char *key)
    {
        for (QPushButton *b : d->findChildren<QPushButton *>())
            if (b->text() == tk(key))
                b->click();
    }

    // "Shown points" to text into a new folder; the first and last line's times.
    std::pair<double, double> exportShownPoints(MainWindow &w, const QString &name, int *count)
    {
        ui.folder = out.path() + QLatin1Char('/') + name;
        EXPECT_TRUE(QDir().mkpath(ui.folder));
        MainWindowProbe::ui(w)->actionExportExcel->trigger();
        for (QRadioButton *b : w.findChildren<QRadioButton *>())
            if (b->text() == tk("Tk:Evrin-Viewer:CSV_EXPORT_RADIOBUTTON_3"))
                b->setChecked(true);
        w.findChild<QPushButton *>(QStringLiteral("csvExportBrowse"))->click();
        w.findChild<QPushButton *>(QStringLiteral("csvExportStart"))->click();
        EXPECT_TRUE(waitFor([&] { return !w.exports()->channelExportRunning(); }, 60000));
        const QList<QByteArray> text =
            testutil::readFile(ui.folder + QLatin1Char('/') + titles(w).at(0) + QStringLiteral("_0.txt")).trimmed().split('\n');
        *count = text.size();
        // Day serial back to seconds since 1970 (UTC).
        auto seconds = [](QByteArray line) {
            return (line.split(';').first().replace(',', '.').toDouble() - 25569.0) * 86400.0;
        };
        return {seconds(text.first()), seconds(text.last())};
    }
    static void goBack(MainWindow &w) { emit P::zoomer(w)->zoomed(QRectF()); }
    static QString timeTitle(double t) { return plotnav::absoluteTimeTitle(t, tk("Tk:Evrin-Viewer:TIME_TITLE_HOUR")); }

    ScriptedUi ui;
    QTemporaryDir out;
    QString recordPath;
};

} // namespace

TEST_F(AllSamplesWindow, TheViewExportsAndComputationsFromTheFilesTakeEverySample)
{
    auto w = openRecording();
    ASSERT_EQ(lines(0), kSamples);
    ASSERT_EQ(lines(1), kSamples);
    const QList<QByteArray> level0 = level0Lines(0);
    ASSERT_EQ(level0.size(), kSamples);
    const double first = field(level0.first(), 1); // date and time: column 1
    const double last = field(level0.last(), 1);
    EXPECT_NEAR(field(level0.first(), 0), kStep, 1e-9);

    // Opened at the coarser level, which starts after and ends before level 0.
    ASSERT_EQ(P::levels(*w).value(0), 1);
    const evplot::QwtPlotCurve *curve = P::curves(*w).at(0);
    ASSERT_GT(curve->sample(0).x(), first);
    ASSERT_LT(curve->sample(int(curve->dataSize()) - 1).x(), last);

    // Text export of all points, default options.
    ui.folder = out.path() + QStringLiteral("/csv");
    ASSERT_TRUE(QDir().mkpath(ui.folder));
    MainWindowProbe::ui(*w)->actionExportExcel->trigger();
    auto *browse = w->findChild<QPushButton *>(QStringLiteral("csvExportBrowse"));
    auto *start = w->findChild<QPushButton *>(QStringLiteral("csvExportStart"));
    ASSERT_TRUE(browse && start);
    browse->click();
    start->click();
    ASSERT_TRUE(waitFor([&] { return !w->exports()->channelExportRunning(); }, 60000));
    EXPECT_EQ(ui.messages, QStringList{tk("Tk:Evrin-Viewer:FILES_EXPORTED")});
    for (int k = 0; k < 2; ++k) {
        const QString name = ui.folder + QLatin1Char('/') + titles(*w).at(k) + QStringLiteral("_0.txt");
        const QList<QByteArray> text = testutil::readFile(name).trimmed().split('\n');
        ASSERT_EQ(text.size(), kSamples) << name.toStdString();
        const double serial = (first / 86400.0) + 25569.0;
        EXPECT_NEAR(text.first().split(';').first().replace(',', '.').toDouble(), serial, 2e-8);
    }

    // DIAdem, all points.
    ui.folder = out.path() + QStringLiteral("/diadem");
    ASSERT_TRUE(QDir().mkpath(ui.folder));
    MainWindowProbe::ui(*w)->actionExportDIADem->trigger();
    ASSERT_TRUE(waitFor([&] { return !w->exports()->channelExportRunning(); }, 60000));
    for (int k = 0; k < 2; ++k) {
        const QString base = ui.folder + QLatin1Char('/') + titles(*w).at(k) + QStringLiteral("_Ch%1").arg(k);
        EXPECT_EQ(QFileInfo(base + QStringLiteral(".tds")).size(), 16 * kSamples) << base.toStdString();
        EXPECT_TRUE(testutil::readFile(base + QStringLiteral(".dat")).contains("\n220,200000\n"));
    }

    // Block average (depth 4) and rolling average (depth 4) from the files.
    for (const char *button : {"Tk:Evrin-Viewer:MEAN_VALUE_CALC_BUTTON", "Tk:Evrin-Viewer:ROLL_MEAN_CALC_BUTTON"}) {
        SCOPED_TRACE(button);
        const int channels = P::curveCount(*w);
        ModalDriver driver;
        driver.onDialog = [&](QDialog *d) {
            if (d == D::averageDialog(*w)) {
                D::depth(*w)->setValue(4);
                D::averageCombo(*w)->setCurrentIndex(1);
                clickButton(d, button);
            } else if (d == D::nameDialog(*w)) {
                D::nameEdit(*w)->setText(QStringLiteral("Avg%1").arg(channels));
                clickButton(d, "Tk:Evrin-Viewer:CHOOSE_NAME");
            }
        };
        D::openAveraging(*w);
        ASSERT_TRUE(waitFor([&] { return !D::job(*w) && P::curveCount(*w) == channels + 1; }, 60000));
    }
    // Block means: one for every whole block after the first sample's, stamped
    // with the sample after it; rolling means: one for every sample.
    EXPECT_EQ(lines(2), (kSamples - 1) / 4);
    EXPECT_EQ(lines(3), kSamples);
    EXPECT_NEAR(field(level0Lines(3).first(), 1), first, 1e-6);
    EXPECT_NEAR(field(level0Lines(3).last(), 1), last, 1e-6);

    // Charge of channel 0 from the files (functions dialog): a sample per
    // interval, the last at the last sample.
    {
        ModalDriver driver;
        bool started = false;
        driver.onDialog = [&](QDialog *d) {
            if (d == D::namesDialog(*w)) {
                D::nameEdits(*w).at(2)->setText(QStringLiteral("Qtotal"));
                clickButton(d, "Tk:Evrin-Viewer:CHOOSE_NAME");
            } else if (d == D::functionsDialog(*w) && !started) {
                started = true;
                D::charge(*w)->click();
                for (int k = 0; k < D::results(*w)->count(); ++k)
                    D::results(*w)->item(k)->setCheckState(k == 2 ? Qt::Checked : Qt::Unchecked);
                D::combo1(*w)->setCurrentIndex(0);
                D::scale1(*w)->setText(QStringLiteral("1"));
                D::filesRadio(*w)->setChecked(true);
                clickButton(d, "Tk:Evrin-Viewer:FUNCTIONS_START_BUTTON");
            }
        };
        const int channels = P::curveCount(*w);
        D::openCalculate(*w);
        ASSERT_TRUE(waitFor([&] { return !D::job(*w) && P::curveCount(*w) == channels + 1; }, 60000));
        EXPECT_EQ(lines(4), kSamples - 1);
        EXPECT_NEAR(field(level0Lines(4).last(), 1), last, 1e-6);
    }

    // The math tool reads every sample of its inputs.
    MainWindowProbe::ui(*w)->actionEvrinMathTool->trigger();
    const QVector<MathToolChannelInfo> &list = D::mathTool(*w)->channelList();
    ASSERT_GE(list.size(), 2);
    for (int k = 0; k < 2; ++k) {
        EXPECT_EQ(list.at(k).start, -INFINITY);
        EXPECT_EQ(list.at(k).end, INFINITY);
        EXPECT_EQ(list.at(k).partFiles.size(), 4);
    }

    // The whole recording as the curve shows it (its first to its last
    // sample, as a rubber band over it gives) reloaded: level 0, first to last.
    {
        curve = P::curves(*w).at(0);
        const double lower = curve->sample(0).x();
        const double upper = curve->sample(int(curve->dataSize()) - 1).x();
        w->plotView()->reloadVisiblePoints(lower, upper, axisLower(*w, 20), axisUpper(*w, 20));
        curve = P::curves(*w).at(0);
        EXPECT_EQ(P::levels(*w).value(0), 0);
        EXPECT_NEAR(curve->sample(0).x(), first, 1e-6);
        EXPECT_NEAR(curve->sample(int(curve->dataSize()) - 1).x(), last, 1e-6);
        ASSERT_EQ(int(curve->dataSize()), kSamples);
        EXPECT_NEAR(curve->sample(int(kSamples - 1)).x(), last, 1e-6);
    }
}

// Opened whole, the view is the recording's: the x axis, the time-range title
// and the stored view run from level 0's first sample to its last, not from the
// coarser level's curve; so does going back to the whole recording, and the
// shown points of the view at level 0.
TEST_F(AllSamplesWindow, TheWholeRecordingViewRunsFromTheFirstSampleToTheLast)
{
    auto w = openRecording();
    const QList<QByteArray> level0 = level0Lines(0);
    ASSERT_EQ(level0.size(), kSamples);
    const double first = field(level0.first(), 1);
    const double last = field(level0.last(), 1);
    ASSERT_EQ(P::levels(*w).value(0), 1);
    const evplot::QwtPlotCurve *curve = P::curves(*w).at(0);
    ASSERT_GT(curve->sample(0).x(), first);
    ASSERT_LT(curve->sample(int(curve->dataSize()) - 1).x(), last);
    auto expectWholeRecording = [&](const char *when) {
        SCOPED_TRACE(when);
        EXPECT_EQ(axisLower(*w, 20), first);
        EXPECT_EQ(axisUpper(*w, 20), last);
        const QString title = P::dock(*w)->windowTitle();
        EXPECT_TRUE(title.contains(timeTitle(first)) && title.contains(timeTitle(last))) << title.toStdString();
        EXPECT_EQ(P::config(*w)->xMin(), first);
        EXPECT_EQ(P::config(*w)->xMax(), last);
    };
    expectWholeRecording("opened");

    // The view reloaded at level 0 as the curve showed it, then as the axis
    // showed it at opening: every sample, shown.
    const double opened0 = axisLower(*w, 20), opened1 = axisUpper(*w, 20);
    P::reloadTyped(*w, curve->sample(0).x(), curve->sample(int(curve->dataSize()) - 1).x(), opened0, opened1);
    P::reloadTyped(*w, opened0, opened1, axisLower(*w, 20), axisUpper(*w, 20));
    ASSERT_EQ(P::levels(*w).value(0), 0);
    int count = 0;
    const auto [shown0, shown1] = exportShownPoints(*w, QStringLiteral("shown"), &count);
    EXPECT_EQ(count, kSamples);
    EXPECT_NEAR(shown0, first, 1e-3); // the day serial has eight decimals
    EXPECT_NEAR(shown1, last, 1e-3);
    EXPECT_LT(shown0, first + kStep / 2);

    // Back step by step, then to the whole recording at the coarser level.
    while (!P::historyStarts(*w).isEmpty())
        goBack(*w);
    expectWholeRecording("back through the history");
    goBack(*w);
    ASSERT_EQ(P::levels(*w).value(0), 1);
    expectWholeRecording("back to the whole recording");
}

// Without a coarser level the curve holds level 0 whole: the view is its
// range, as it always was.
TEST_F(AllSamplesWindow, WithoutACoarserLevelTheViewIsTheCurvesRange)
{
    const levelrec::LevelRecording rec(5000, 0.01);
    auto w = startWithView();
    w->plotView()->openRecordInPlot(rec.recordPath());
    settle();
    ASSERT_EQ(P::curveCount(*w), 2);
    ASSERT_EQ(P::levels(*w).value(0), 0);
    const evplot::QwtPlotCurve *curve = P::curves(*w).at(0);
    ASSERT_EQ(int(curve->dataSize()), 5000);
    EXPECT_EQ(curve->sample(0).x(), rec.writtenTime2(0));
    EXPECT_EQ(axisLower(*w, 20), rec.writtenTime2(0));
    EXPECT_EQ(axisUpper(*w, 20), rec.writtenTime2(4999));
    emit P::zoomer(*w)->zoomed(QRectF());
    EXPECT_EQ(axisLower(*w, 20), rec.writtenTime2(0));
    EXPECT_EQ(axisUpper(*w, 20), rec.writtenTime2(4999));
}
