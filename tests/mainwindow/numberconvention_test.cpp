// One number convention per language in one window: the read-outs, the mean
// dialog, the report's values, the title, the time axis and the explorer
// write numbers and dates with the same marks as the value axes.
#include "plotview_fixture.h"
#include "analysis_probes.h"

#include "app/mainwindow_explorerorder.h"
#include "platform/locale.h"
#include "recording/format/rawlog.h"
#include "recording/format/rawlogwriter.h"

#include <QDateTime>
#include <QFile>

namespace {

using P = PlotViewProbe;
using T = TrackingProbe;

struct Convention
{
    const char *language;
    QLocale system; // the environment's locale the window starts in
    const char *tick;          // axis 0's label of 8000
    const char *trackedTime;   // the all-curves row of the current at sample 8
    const char *trackedValue;
    const char *oneCurveValue; // the one-curve dialog
    const char *reportValue;   // the report's value of that click
    QStringList meanStart;     // the mean dialog's start, end and duration of the current's row
    QStringList means;         // its results: current, voltage, charge, discharge, balance
    const char *title;
    const char *timeTick;      // the time axis' label of its first tick
    QStringList explorer;      // sizes of 1656000 and 150 bytes, their files' time
};

class NumberConventionTest : public PlotViewTest
{
protected:
    void TearDown() override
    {
        platform::setSystemLocale(nullptr);
        PlotViewTest::TearDown();
    }

    // A current of some 7623 A and a voltage of 1234.5 V from 2013-07-04
    // 09:05:00, one sample a second; sample 8 comes one tick (31 us) late.
    QString importRecording()
    {
        recording::RawLogWriter log;
        log.time(2013, 7, 4, 9, 5, 0);
        log.scale(0, 1, 1000, "A");
        log.scale(1, 1, 1000, "V");
        for (int i = 0; i < 10; ++i) {
            const std::uint32_t tick = std::uint32_t(i) * recording::kTicksPerSecond + (i == 8 ? 1 : 0);
            log.sample(0, 7623071 + i, 0, tick);
            log.sample(1, 1234500, 0, tick);
        }
        return importRawLog(log, QStringLiteral("numbers"));
    }

    static void clickAt(MainWindow &w, int curve, int i)
    {
        QWidget *canvas = P::plot(w)->canvas();
        const double x = P::curves(w).at(curve)->sample(i).x();
        const QPoint pos(int(P::plot(w)->transform(20, x)) + 1, canvas->height() / 2);
        mouse(canvas, QEvent::MouseMove, pos, Qt::NoButton, Qt::NoButton);
        mouse(canvas, QEvent::MouseButtonPress, pos, Qt::LeftButton, Qt::LeftButton);
        mouse(canvas, QEvent::MouseButtonRelease, pos, Qt::LeftButton, Qt::NoButton);
        settle();
    }

    // Two files of known size and time beside the recording.
    QStringList explorerFiles()
    {
        const QDateTime time(QDate(2013, 7, 4), QTime(9, 5, 0), Qt::UTC);
        QStringList paths;
        for (const auto &file : {std::make_pair("big.bin", 1656000), std::make_pair("small.txt", 150)}) {
            const QString path = recordings.filePath(QLatin1String(file.first));
            QFile f(path);
            EXPECT_TRUE(f.open(QIODevice::WriteOnly) && f.write(QByteArray(file.second, 'x')) == file.second);
            EXPECT_TRUE(f.flush()); // written out before the time is set, not after
            EXPECT_TRUE(f.setFileTime(time, QFileDevice::FileModificationTime));
            paths << path;
        }
        return paths;
    }
};

} // namespace

TEST_F(NumberConventionTest, EveryTextOfTheWindowWritesNumbersAsItsAxes)
{
    const QLocale c = QLocale::c(), us(QLocale::English, QLocale::UnitedStates);
    const Convention conventions[] = {
        // English in the C locale: no thousands separator on the axes, so none beside them.
        {"ENG", c, "8000", "04 Jul 2013 .:. 09:05:08.000031", "7623.079000 A", "7623.08A", "7623.079000 A",
         {"04 Jul 2013 .:. 09:05:01.000000", "04 Jul 2013 .:. 09:05:02.000000", "00:00:01.000000"},
         {"7623.07300000 A", "1234.50000000 V", "2.11752 Ah", "0 Ah", "2.11752 Ah"},
         "Start: 04 Jul 2013 at 09:05:00.000000 .:. End: 04 Jul 2013 at 09:05:09.000000",
         "04 Jul 2013\n09:05:00", {"1.58 MiB", "150 bytes", "04 Jul 2013 09:05:00"}},
        // English in the United States: thousands grouped by "," and the month first.
        {"ENG", us, "8,000", "07/04/2013 .:. 09:05:08.000031", "7,623.079000 A", "7,623.08A", "7,623.079000 A",
         {"07/04/2013 .:. 09:05:01.000000", "07/04/2013 .:. 09:05:02.000000", "00:00:01.000000"},
         {"7,623.07300000 A", "1,234.50000000 V", "2.11752 Ah", "0 Ah", "2.11752 Ah"},
         "Start: 07/04/2013 at 09:05:00.000000 .:. End: 07/04/2013 at 09:05:09.000000",
         "07/04/2013\n09:05:00", {"1.58 MiB", "150 bytes", "07/04/2013 09:05:00"}},
        {"GER", c, "8.000", "04.07.2013 .:. 09:05:08,000031", "7.623,079000 A", "7.623,08A", "7.623,079000 A",
         {"04.07.2013 .:. 09:05:01,000000", "04.07.2013 .:. 09:05:02,000000", "00:00:01,000000"},
         {"7.623,07300000 A", "1.234,50000000 V", "2,11752 Ah", "0 Ah", "2,11752 Ah"},
         "Anfang: 04.07.2013 um 09:05:00,000000 .:. Ende: 04.07.2013 um 09:05:09,000000",
         "04.07.2013\n09:05:00", {"1,58 MiB", "150 Bytes", "04.07.2013 09:05:00"}},
        // The environment's English does not leak into a German window.
        {"GER", us, "8.000", "04.07.2013 .:. 09:05:08,000031", "7.623,079000 A", "7.623,08A", "7.623,079000 A",
         {"04.07.2013 .:. 09:05:01,000000", "04.07.2013 .:. 09:05:02,000000", "00:00:01,000000"},
         {"7.623,07300000 A", "1.234,50000000 V", "2,11752 Ah", "0 Ah", "2,11752 Ah"},
         "Anfang: 04.07.2013 um 09:05:00,000000 .:. Ende: 04.07.2013 um 09:05:09,000000",
         "04.07.2013\n09:05:00", {"1,58 MiB", "150 Bytes", "04.07.2013 09:05:00"}},
        {"PTB", c, "8.000", "04/07/2013 .:. 09:05:08,000031", "7.623,079000 A", "7.623,08A", "7.623,079000 A",
         {"04/07/2013 .:. 09:05:01,000000", "04/07/2013 .:. 09:05:02,000000", "00:00:01,000000"},
         {"7.623,07300000 A", "1.234,50000000 V", "2,11752 Ah", "0 Ah", "2,11752 Ah"},
         "Início: 04/07/2013 às 09:05:00,000000 .:. Fim: 04/07/2013 às 09:05:09,000000",
         "04/07/2013\n09:05:00", {"1,58 MiB", "150 bytes", "04/07/2013 09:05:00"}},
    };
    const QString record = importRecording();
    const QStringList files = explorerFiles();
    for (const Convention &c : conventions) {
        SCOPED_TRACE(std::string(c.language) + " under " + c.system.name().toStdString());
        platform::setSystemLocale(&c.system);
        writeIni(withSetting(shippedIni(), "Language", c.language));
        auto w = startWithView();
        w->plotView()->openRecordInPlot(record);
        settle();
        ASSERT_EQ(P::curveCount(*w), 2);

        EXPECT_EQ(P::plot(*w)->axisScaleDraw(0)->label(8000.0).text(), QLatin1String(c.tick));
        const QList<double> timeTicks = P::plot(*w)->axisScaleDiv(20)->ticks(QwtScaleDiv::MajorTick);
        ASSERT_FALSE(timeTicks.isEmpty());
        EXPECT_EQ(P::plot(*w)->axisScaleDraw(20)->label(timeTicks.first()).text(), QLatin1String(c.timeTick));
        EXPECT_EQ(P::dock(*w)->windowTitle(), QString::fromUtf8(c.title));

        // Tracking: the all-curves rows and a report point, then the one-curve dialog.
        MainWindowProbe::ui(*w)->actionMouseTrackingAll->setChecked(true);
        ASSERT_EQ(T::markers(*w).size(), 2);
        clickAt(*w, 0, 8);
        EXPECT_EQ(T::column(*w, 3).at(0)->text(), QLatin1String(c.trackedTime));
        EXPECT_EQ(T::column(*w, 4).at(0)->text(), QLatin1String(c.trackedValue));
        const int reported = T::pointIndexes(*w).indexOf(0);
        ASSERT_GE(reported, 0);
        EXPECT_EQ(T::pointTimes(*w).at(reported), QLatin1String(c.trackedTime));
        EXPECT_EQ(T::pointValues(*w).at(reported), QLatin1String(c.reportValue));
        MainWindowProbe::ui(*w)->actionMouseTrackingAll->setChecked(false);
        T::setCheckedAxes(*w, {0});
        MainWindowProbe::ui(*w)->actionMouseTracking->setChecked(true);
        ASSERT_NE(T::marker(*w), nullptr);
        clickAt(*w, 0, 8);
        EXPECT_EQ(T::oneLabels(*w).mid(0, 3),
                  QStringList({QLatin1String(c.trackedTime), QStringLiteral("------"), QLatin1String(c.oneCurveValue)}));
        MainWindowProbe::ui(*w)->actionMouseTracking->setChecked(false);

        // Mean and delta between samples 1 and 2.
        MeanProbe::setPause(*w, 0);
        MainWindowProbe::ui(*w)->actionMean->setEnabled(true);
        MainWindowProbe::ui(*w)->actionMean->trigger();
        settle();
        ASSERT_TRUE(MeanProbe::open(*w));
        clickAt(*w, 0, 1);
        clickAt(*w, 0, 2);
        ASSERT_TRUE(waitFor([&] { return MeanProbe::handler(*w) == nullptr; }, 60000));
        EXPECT_EQ(QStringList({MeanProbe::starts(*w).value(0), MeanProbe::ends(*w).value(0),
                               MeanProbe::deltas(*w).value(0)}),
                  c.meanStart);
        EXPECT_EQ(MeanProbe::results(*w), c.means);
        MeanProbe::dialog(*w)->close();

        // The explorer beside the plot.
        MainWindowProbe::ui(*w)->actionOpenExplorer->trigger();
        QStringList sizes, times;
        for (const QString &file : files) {
            ASSERT_TRUE(w->showInExplorer(file));
            const QModelIndex row = MainWindowProbe::explorerTree(*w)->currentIndex();
            sizes << row.siblingAtColumn(1).data().toString();
            times << row.siblingAtColumn(3).data().toString();
        }
        EXPECT_EQ(sizes + times.mid(0, 1), c.explorer);
        EXPECT_EQ(times.value(1), times.value(0));
    }
}
