// The online dock with the simulated bus: channel, acquisition, live curves,
// value table, trace file, refusals, channel removal and closing.
#include "can_fixture.h"

#include "analysis/markeronline.h"
#include "can/cancommunication.h"
#include "can/cantools.h"
#include "can/dbcreader.h"
#include "platform/caninterface.h"
#include "plot/framework/plot.h"
#include "plot/framework/plotcurve.h"

#include <QCheckBox>
#include <QComboBox>
#include <QTest>
#include <QDockWidget>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolBar>
#include <qwt_legend.h>
#include <qwt_legend_label.h>
#include <qwt_scale_widget.h>

#include <cstring>

struct OnlineProbe
{
    // Each accessor reads the CAN tools' member (or, for colours, the plot view's) at the moment
    // of the call, so a test that reopens the dock or loads another DBC gets the current widget by
    // calling again.
    static CANCommunication *can(MainWindow &w) { return w.canTools()->m_canCommunication; }
    static QDockWidget *dock(MainWindow &w) { return w.canTools()->m_onlineDock; }
    static QComboBox *devices(MainWindow &w) { return w.canTools()->m_onlineDeviceList; }
    static QComboBox *channels(MainWindow &w) { return w.canTools()->m_onlineChannelList; }
    static QPushButton *dbcButton(MainWindow &w) { return w.canTools()->m_onlineDbcButton; }
    static QPushButton *canButton(MainWindow &w) { return w.canTools()->m_onlineCanButton; }
    static QPushButton *acqButton(MainWindow &w) { return w.canTools()->m_onlineAcqButton; }
    static QListWidget *probes(MainWindow &w) { return w.canTools()->m_onlineProbeList; }
    static QTableWidget *table(MainWindow &w) { return w.canTools()->m_onlineTable; }
    static QGroupBox *logging(MainWindow &w) { return w.canTools()->m_onlineLoggingGroup; }
    static QLineEdit *folder(MainWindow &w) { return w.canTools()->m_onlineFolderEdit; }
    static QLineEdit *fileName(MainWindow &w) { return w.canTools()->m_onlineFileEdit; }
    static QCheckBox *defaultSize(MainWindow &w) { return w.canTools()->m_onlineDefaultSize; }
    static QLineEdit *size(MainWindow &w) { return w.canTools()->m_onlineSizeEdit; }
    static QTabWidget *tabs(MainWindow &w) { return w.canTools()->m_onlineTabs; }
    // The rate radio buttons by index; the tests use 0 to 2, and button 2 is the one ticked when
    // the dock first opens.
    static QRadioButton *rate(MainWindow &w, int i) { return w.canTools()->m_onlineRates[i]; }
    static evplot::QwtPlot *plot(MainWindow &w) { return w.canTools()->m_onlinePlot; }
    // The vectors are returned by value, so a test holds the list as it was when read, while the
    // curve objects in it stay the tool's.
    static QVector<evplot::QwtPlotCurve *> curves(MainWindow &w) { return w.canTools()->m_onlineCurves; }
    static QVector<MarkerOnline *> markers(MainWindow &w) { return w.canTools()->m_onlineMarkers; }
    static QVector<QLabel *> nameLabels(MainWindow &w) { return w.canTools()->m_onlineNameLabels; }
    static bool open(MainWindow &w) { return w.canTools()->m_onlineModeOpen; }
    // The colour string the plot view gives channel i; tests turn it into a QColor to compare with
    // a curve's pen, so online curves follow the same colour order.
    static QString colour(MainWindow &w, int i) { return w.plotView()->channelColor(i); }
    // The value the tool derives for device type index type from the rate now ticked; the first
    // test shows one ticked rate gives a different value for each type.
    static int bitrate(MainWindow &w, int type) { return w.canTools()->deviceBitrate(type); }
    static void remove(MainWindow &w, int i) { w.canTools()->removeOnlineChannel(i); }
    // The stored size setting in MB, which the default-size test shows is kept apart from the
    // limit a trace is actually cut at.
    static int fileSize(MainWindow &w) { return w.canTools()->m_onLineFileSize; }
};

namespace {

// The logger's frames as the DBC below describes them: 0x1A3 a current
// (0.5 A per bit) and the millisecond counter, 0x1A4 a float pressure, 0x1A5
// page 2 of multiplexed cells, 0x1A7 page 12, 0x1A6 ten more signals.
const char kDbc[] = "BO_ 419 LoggerFrame: 8 Logger\n"
                    " SG_ Current : 0|16@1- (0.5,0) [0|0] \"A\" Vector_XXX\n"
                    " SG_ Timestamp : 32|32@1+ (0.001,0) [0|0] \"s\" Vector_XXX\n"
                    "\n"
                    "BO_ 420 FloatFrame: 8 Logger\n"
                    " SG_ Pressure : 0|32@1- (1,0) [0|0] \"bar\" Vector_XXX\n"
                    "\n"
                    "BO_ 421 Pages: 8 Logger\n"
                    " SG_ Page M : 24|8@1+ (1,0) [0|255] \"\" Vector_XXX\n"
                    " SG_ Cell2 m2 : 0|16@1+ (0.001,0) [0|65.535] \"V\" Vector_XXX\n"
                    " SG_ Cell3 m3 : 0|16@1+ (0.001,0) [0|65.535] \"V\" Vector_XXX\n"
                    "\n"
                    "BO_ 423 HighPages: 8 Logger\n"
                    " SG_ HighPage M : 24|8@1+ (1,0) [0|255] \"\" Vector_XXX\n"
                    " SG_ Cell12 m12 : 0|16@1+ (0.001,0) [0|65.535] \"V\" Vector_XXX\n"
                    "\n"
                    "BO_ 422 Many: 8 Logger\n"
                    " SG_ S0 : 0|8@1- (1,0) [0|0] \"\" X\n SG_ S1 : 8|8@1- (1,0) [0|0] \"\" X\n"
                    " SG_ S2 : 16|8@1- (1,0) [0|0] \"\" X\n SG_ S3 : 24|8@1- (1,0) [0|0] \"\" X\n"
                    " SG_ S4 : 32|8@1- (1,0) [0|0] \"\" X\n SG_ S5 : 40|8@1- (1,0) [0|0] \"\" X\n"
                    " SG_ S6 : 48|8@1- (1,0) [0|0] \"\" X\n SG_ S7 : 56|8@1- (1,0) [0|0] \"\" X\n"
                    " SG_ S8 : 0|16@1- (1,0) [0|0] \"\" X\n SG_ S9 : 16|16@1- (1,0) [0|0] \"\" X\n"
                    "\n"
                    "SIG_VALTYPE_ 420 Pressure : 1;\n";

// Each byte becomes a space and two upper-case, zero-padded hex digits, e.g. {1, 0, 0, 0, 0, 0, 0,
// 0} gives " 01 00 00 00 00 00 00 00", the byte form both the replay trace and the expected online
// trace use.
QString hexBytes(const std::uint8_t (&b)[8])
{
    QString s;
    for (int i = 0; i < 8; ++i)
        s += QStringLiteral(" %1").arg(b[i], 2, 16, QLatin1Char('0')).toUpper();
    return s;
}

// Frames announced at once (the probe list), then, 2 s later, 2 s of data:
// 0x1A3 every 10 ms and 0x1A4 every 20 ms.
struct Trace
{
    // The replay in the ASCII trace form loadTrace reads: two header lines, 15 lead-in frames,
    // then the data frames.
    QByteArray text;
    // Each line is stamped with its frame's own counter in seconds to eight decimals, not its bus
    // time; i = 199 gives 1.99000000 where the replay line says 3.990000.
    QByteArray expectedLines; // what the online trace writes of the data part
    // The data frames only, 200 of 0x1A3 plus 100 of 0x1A4, 300 in all.
    int dataFrames = 0;

    Trace()
    {
        // The clock fixed in openDock gives the same moment, so the header the online trace writes
        // can be compared byte for byte in the first test.
        text = "date Sat Dec 12 10:20:30 2026\nbase hex  timestamps absolute\n";
        // One received frame on channel 1: time with six decimals, id, "Rx d 8" and the bytes from
        // hexBytes.
        const auto line = [this](double t, const char *id, const std::uint8_t (&b)[8]) {
            text += QStringLiteral("   %1 1  %2             Rx   d 8%3\n")
                        .arg(t, 0, 'f', 6).arg(QLatin1String(id), hexBytes(b)).toLatin1();
        };
        // Only byte 0 set: for 0x1A3 a Current raw value of 1 with a zero counter, for 0x1A6 S0 =
        // 1.
        const std::uint8_t a[8] = {1, 0, 0, 0, 0, 0, 0, 0};
        // Byte 3 holds the page switch (bit 24, 8 bits) of 0x1A5 and 0x1A7, so p2 selects page 2
        // and p12 page 12.
        const std::uint8_t p2[8] = {0x10, 0x27, 0, 2, 0, 0, 0, 0};
        const std::uint8_t p12[8] = {0x10, 0x27, 0, 0x0C, 0, 0, 0, 0};
        // Three rounds of the five messages at 0, 1 and 2 ms make the 15 frames startDevice waits
        // for; they let the dock offer Current, Timestamp, Pressure, Cell2, Cell12 and S0 to S9,
        // 15 names, while page 3 and so Cell3 never appear.
        for (int k = 0; k < 3; ++k) {
            line(0.001 * k, "1A3", a);
            line(0.001 * k, "1A4", a);
            line(0.001 * k, "1A5", p2);
            line(0.001 * k, "1A7", p12);
            line(0.001 * k, "1A6", a);
        }
        // The data part starts at 2.0 s, with 0x1A3 every 10 ms.
        for (int i = 0; i < 200; ++i) {
            // Milliseconds 0 to 1990, little-endian in bytes 4 and 5, where Timestamp (bit 32,
            // 0.001 s per bit) reads them; i = 199 gives 1.99 s.
            const std::uint32_t counter = std::uint32_t(i * 10);
            // Raw Current runs from -100 to 99 in two's complement in bytes 0 and 1 (-100 gives
            // 0x9C 0xFF); at 0.5 A per bit the curve goes from -50 A at i = 0 to 49.5 A at i =
            // 199.
            const int raw = i - 100;
            const std::uint8_t b[8] = {std::uint8_t(raw & 0xFF), std::uint8_t((raw >> 8) & 0xFF), 0, 0,
                                       std::uint8_t(counter & 0xFF), std::uint8_t(counter >> 8), 0, 0};
            line(2.0 + i * 0.01, "1A3", b);
            expectedLines += QStringLiteral("   %1 1  1A3             Rx   d 8%2\n")
                                 .arg(counter * 0.001, 0, 'f', 8).arg(hexBytes(b)).toLatin1();
            ++dataFrames;
            // Every even i also sends 0x1A4 1 ms later, 100 frames, so the pressure curve gets
            // half as many samples.
            if (i % 2 == 0) {
                // The last pressure, at i = 198, is 1.5 + 198 = 199.5 bar, the value the first
                // test expects last.
                const float pressure = 1.5f + float(i);
                std::uint8_t f[8] = {};
                // The float's four bytes go into bytes 0 to 3 in the host's byte order;
                // SIG_VALTYPE_ in kDbc marks Pressure as a float.
                std::memcpy(f, &pressure, 4);
                // The frame carries the counter bytes of the 0x1A3 frame sent just before it, and
                // its expected line is stamped with that same counter.
                f[4] = b[4];
                f[5] = b[5];
                line(2.0 + i * 0.01 + 0.001, "1A4", f);
                expectedLines += QStringLiteral("   %1 1  1A4             Rx   d 8%2\n")
                                     .arg(counter * 0.001, 0, 'f', 8).arg(hexBytes(f)).toLatin1();
                ++dataFrames;
            }
        }
    }
};

// ui answers the file dialogs from its queue and collects every message shown; bus is the
// simulated adapter installed into the CAN communication, kept so tests can steer it afterwards.
class OnlineTest : public PlotViewTest
{
protected:
    // Builds the window, the two-channel simulated bus playing Trace and the open dock;
    // vectorSupported decides whether the vendor at index 1 is usable. The DBC file is only
    // written here, and startDevice is what loads it.
    std::unique_ptr<MainWindow> openDock(bool vectorSupported = true)
    {
        auto w = start();
        // Dialogs and messages from the CAN tools now go through ui instead of real boxes.
        w->canTools()->setCanUi(&ui);
        w->show();
        w->resize(1500, 900);
        bus = std::make_shared<platform::SimulatedCanBus>();
        // Two channels for the vendor at index 2, so its channel list shows two entries; the first
        // of them is opened as adapter index 0.
        bus->addChannel(platform::CanVendorPeak, {QStringLiteral("PCAN-USB 1"), 1, false});
        bus->addChannel(platform::CanVendorPeak, {QStringLiteral("PCAN-USB 2"), 2, false});
        Trace trace;
        bus->loadTrace(trace.text);
        // With the Trace pace the trace's own times set when frames arrive, which keeps the 2 s
        // gap between the lead-in and the data.
        bus->setPace(platform::SimulatedCanBus::Pace::Trace);
        bus->setVendorSupported(platform::CanVendorVector, vectorSupported);
        OnlineProbe::can(*w)->setCanInterface(bus);
        // The trace header and the curves' time base both come from this clock, so exact values
        // can be expected.
        OnlineProbe::can(*w)->setClock([] { return QDateTime(QDate(2026, 12, 12), QTime(10, 20, 30)); });
        // An hour between timed flushes is longer than any test here, so no timed flush falls
        // inside a test's run.
        OnlineProbe::can(*w)->setTraceFlushInterval(std::chrono::hours(1));
        MainWindowProbe::ui(*w)->actionOpenOnlineAnalyses->trigger();
        // Lets the dock finish opening before the test touches its widgets.
        settle();
        dbcPath = recordings.path() + QStringLiteral("/online.dbc");
        // EXPECT rather than ASSERT, as gtest's ASSERT macros cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(testutil::writeFile(dbcPath, kDbc));
        return w;
    }
    // DBC, PEAK, channel 1 started; waits for the probe list.
    void startDevice(MainWindow &w)
    {
        // The next file dialog answers with this path, so the click below loads kDbc.
        ui.files.append({dbcPath});
        OnlineProbe::dbcButton(w)->click();
        // The device list turns usable only once a DBC is loaded; before that it is greyed, as the
        // first test checks.
        ASSERT_TRUE(OnlineProbe::devices(w)->isEnabled());
        // Index 2 is the vendor with the two simulated channels, as the interface test shows by
        // its entry text.
        OnlineProbe::devices(w)->setCurrentIndex(2);
        ASSERT_EQ(OnlineProbe::channels(w)->count(), 2);
        OnlineProbe::canButton(w)->click();
        ASSERT_TRUE(OnlineProbe::acqButton(w)->isEnabled());
        // Fifteen offered names is the whole set the lead-in can produce; the long timeout serves
        // slow machines, and on failure the names found so far are printed.
        ASSERT_TRUE(waitFor([&] { return OnlineProbe::probes(w)->count() >= 15; }, 120000))
            << probeNames(w).join(QLatin1Char(',')).toStdString();
        // Every lead-in frame delivered: on a loaded machine the last ones could
        // otherwise arrive after the acquisition started and count as data.
        ASSERT_TRUE(waitFor([&] { return bus->delivered() >= 15; }, 120000));
    }
    // Ticks by exact text and leaves other items as they are, so ticks add up across calls; the
    // refusal test relies on this when Current and then S0 to S8 make ten.
    static void check(MainWindow &w, const QStringList &names)
    {
        for (const QString &n : names)
            OnlineProbe::probes(w)->findItems(n, Qt::MatchExactly).value(0)->setCheckState(Qt::Checked);
    }
    // All offered names in list order, for checks on what is offered and for failure output.
    static QStringList probeNames(MainWindow &w)
    {
        QStringList out;
        for (int i = 0; i < OnlineProbe::probes(w)->count(); ++i)
            out.append(OnlineProbe::probes(w)->item(i)->text());
        return out;
    }

    // files queues the answers to the next file dialogs; messages collect each shown message as
    // "kind | title | text".
    ScriptedCanUi ui;
    // Shared with the CAN communication, so open failures, kept bit rates and new channels can be
    // set on it after it is installed.
    std::shared_ptr<platform::SimulatedCanBus> bus;
    QString dbcPath;
};

} // namespace

TEST_F(OnlineTest, AcquiresTwoSecondsIntoCurvesTableAndTrace)
{
    auto w = openDock();
    ASSERT_TRUE(OnlineProbe::open(*w));
    // Its tool bar comes with the view, the first time as every time.
    EXPECT_TRUE(MainWindowProbe::ui(*w)->onLineToolBar->isVisible());
    // No DBC is loaded yet, so no device can be chosen.
    EXPECT_FALSE(OnlineProbe::devices(*w)->isEnabled());
    EXPECT_TRUE(OnlineProbe::rate(*w, 2)->isChecked());
    EXPECT_EQ(OnlineProbe::bitrate(*w, 2), 0x001C);
    // Ticking another rate changes the value for type 2 and gives 250000 for type 1 and 0 for type
    // 0.
    OnlineProbe::rate(*w, 1)->setChecked(true);
    EXPECT_EQ(OnlineProbe::bitrate(*w, 2), 284);
    EXPECT_EQ(OnlineProbe::bitrate(*w, 1), 250000);
    EXPECT_EQ(OnlineProbe::bitrate(*w, 0), 0);
    startDevice(*w);
    // The first channel added, number 1, opens as adapter index 0.
    EXPECT_EQ(bus->openedIndex(), 0);
    EXPECT_EQ(bus->openedBitrate(), 250000); // the PEAK code as bit/s at the adapter

    // Page 12 shows as "C" on the bus and is offered; the switch never is.
    const QStringList offered = probeNames(*w);
    // Cell2 and Cell12 ride on pages 2 and 12, which the lead-in sends; page 3 never comes, so
    // Cell3 is not offered.
    EXPECT_TRUE(offered.contains("Cell2"));
    EXPECT_TRUE(offered.contains("Cell12"));
    EXPECT_FALSE(offered.contains("Cell3"));
    EXPECT_FALSE(offered.contains("Page"));
    EXPECT_FALSE(offered.contains("HighPage"));

    // Logging on with this folder and name gives run_M0_F0.asc, the first measurement in a folder
    // without earlier traces.
    OnlineProbe::logging(*w)->setChecked(true);
    OnlineProbe::folder(*w)->setText(recordings.path());
    OnlineProbe::fileName(*w)->setText(QStringLiteral("run"));
    check(*w, {"Current", "Pressure"});
    OnlineProbe::acqButton(*w)->click();
    ASSERT_TRUE(OnlineProbe::acqButton(*w)->isChecked()) << ui.messages.join('\n').toStdString();
    // The logging settings are locked while acquiring and unlocked again after the stop below.
    EXPECT_FALSE(OnlineProbe::logging(*w)->isEnabled());
    // Waits first for the replay to finish, then for the curves to hold all samples, since the
    // last frames reach the curves only on later ticks.
    ASSERT_TRUE(waitFor([&] { return bus->replayDone(); }, 120000));
    // The last ticks bring the replay's last frames onto the curves.
    ASSERT_TRUE(waitFor([&] {
        const auto shown = OnlineProbe::curves(*w);
        return shown.size() == 2 && shown[0]->dataSize() >= 200u && shown[1]->dataSize() >= 100u;
    }));
    OnlineProbe::acqButton(*w)->click();
    EXPECT_FALSE(OnlineProbe::acqButton(*w)->isChecked());
    EXPECT_TRUE(OnlineProbe::logging(*w)->isEnabled());

    const auto curves = OnlineProbe::curves(*w);
    ASSERT_EQ(curves.size(), 2);
    ASSERT_EQ(curves[0]->dataSize(), 200u);
    ASSERT_EQ(curves[1]->dataSize(), 100u);
    // The fixed clock in seconds since the epoch; a curve's x is this plus the Timestamp signal,
    // so sample 199 sits at start + 1.99 even though its bus time was 3.99 s.
    const double start = double(QDateTime(QDate(2026, 12, 12), QTime(10, 20, 30)).toSecsSinceEpoch());
    // Raw -100 × 0.5 A at i = 0, and raw 99 × 0.5 A = 49.5 at i = 199.
    EXPECT_DOUBLE_EQ(curves[0]->sample(0).y(), -50.0);
    EXPECT_DOUBLE_EQ(curves[0]->sample(199).y(), 49.5);
    EXPECT_DOUBLE_EQ(curves[0]->sample(199).x(), start + 1.99);
    // The 100th pressure sample is the one from i = 198.
    EXPECT_DOUBLE_EQ(curves[1]->sample(99).y(), 199.5);
    // Each curve gets its own y axis in the order ticked, titled "name [unit]".
    EXPECT_EQ(curves[0]->yAxis(), 0);
    EXPECT_EQ(curves[1]->yAxis(), 1);
    EXPECT_EQ(OnlineProbe::plot(*w)->axisTitle(1).text(), "Pressure [bar]");
    // The curve colours follow the plot view's channel colours by curve index.
    EXPECT_EQ(curves[1]->pen().color(), QColor(OnlineProbe::colour(*w, 1)));
    // The newest sample at the right edge of the time axis.
    EXPECT_DOUBLE_EQ(OnlineProbe::plot(*w)->axisScaleDiv(20)->upperBound(), start + 1.99);

    // One row per curve: the name in column 0, then the newest value with its unit attached
    // without a space.
    QTableWidget *table = OnlineProbe::table(*w);
    ASSERT_EQ(table->rowCount(), 2);
    EXPECT_EQ(table->item(0, 0)->text(), "Current");
    EXPECT_EQ(table->item(0, 1)->text(), "49.5A");
    EXPECT_EQ(table->item(1, 1)->text(), "199.5bar");
    ASSERT_EQ(OnlineProbe::markers(*w).size(), 2);
    EXPECT_EQ(OnlineProbe::markers(*w)[1]->unit(), "bar");

    // The replay's two header lines followed by the tool's own; the lead-in frames came before the
    // start and are not in the file, only the 300 data frames.
    const QByteArray header = "date Sat Dec 12 10:20:30 2026\nbase hex  timestamps absolute\n"
                              "internal events logged\nBegin Triggerblock Sat Dec 12 10:20:30 2026\n"
                              "   0.000000 Start of measurement\n";
    EXPECT_EQ(testutil::readFile(recordings.path() + QStringLiteral("/run_M0_F0.asc")),
              header + Trace().expectedLines + "End TriggerBlock\n");

    // A restart adds no second row for curves that exist.
    OnlineProbe::acqButton(*w)->click();
    ASSERT_TRUE(OnlineProbe::acqButton(*w)->isChecked()) << ui.messages.join('\n').toStdString();
    EXPECT_EQ(table->rowCount(), 2);
    EXPECT_EQ(OnlineProbe::curves(*w).size(), 2);

    // Stopping the device stops the acquisition first.
    OnlineProbe::canButton(*w)->click();
    EXPECT_FALSE(OnlineProbe::acqButton(*w)->isChecked());
    EXPECT_FALSE(OnlineProbe::can(*w)->isRecording());
    EXPECT_FALSE(OnlineProbe::can(*w)->isReceiving());
    EXPECT_TRUE(OnlineProbe::devices(*w)->isEnabled());
    // Stopping the device also empties the offered signal list.
    EXPECT_EQ(OnlineProbe::probes(*w)->count(), 0);
}

TEST_F(OnlineTest, RefusalsLeaveRecordingOffAndKeepTheMeasurementNumber)
{
    auto w = openDock();
    startDevice(*w);
    CANCommunication *can = OnlineProbe::can(*w);
    QPushButton *acq = OnlineProbe::acqButton(*w);
    // A real, empty folder, so each case fails only on the field it is about.
    const QString folder = recordings.path() + QStringLiteral("/out");
    ASSERT_TRUE(QDir().mkpath(folder));
    OnlineProbe::logging(*w)->setChecked(true);

    struct Case
    {
        const char *folder;
        const char *name;
        bool defaultSize;
        const char *size;
        const char *expected;
    };
    const QByteArray missing = (folder + "/missing").toUtf8();
    const QByteArray real = folder.toUtf8();
    // The message names the folder it is about.
    const QByteArray missingText = "The output folder does not exist.\n" + missing;
    // Each case sets every field, so nothing carries over from the case before.
    const Case cases[] = {
        {"", "run", true, "", "Please choose the output folder."},
        {real.constData(), "", true, "", "Please enter a file name for the trace."},
        {real.constData(), "run", false, "", "Please enter the file size."},
        // Read as the window writes numbers; never a size of 0 or 1 for what it cannot read.
        {real.constData(), "run", false, "1,5", "File size: \"1,5\" is not a number. Please write numbers as in 1,234.5."},
        {real.constData(), "run", false, "1.5", "File size: \"1.5\" is not a whole number."},
        {real.constData(), "run", false, "2,000", "File size: 2,000 lies outside the range from 1 to 1,000."},
        {missing.constData(), "run", true, "", missingText.constData()},
    };
    for (const Case &c : cases) {
        OnlineProbe::folder(*w)->setText(QString::fromUtf8(c.folder));
        OnlineProbe::fileName(*w)->setText(QLatin1String(c.name));
        OnlineProbe::defaultSize(*w)->setChecked(c.defaultSize);
        // The size field is editable only while the default box is unticked.
        EXPECT_EQ(OnlineProbe::size(*w)->isEnabled(), !c.defaultSize);
        OnlineProbe::size(*w)->setText(QLatin1String(c.size));
        // Tab 0 first, so being on tab 1 afterwards shows the refusal moved the dock there.
        OnlineProbe::tabs(*w)->setCurrentIndex(0);
        ui.messages.clear();
        acq->click();
        EXPECT_FALSE(acq->isChecked());
        // Exactly one message per refusal, with the kind and title before the text.
        EXPECT_EQ(ui.messages, QStringList{QStringLiteral("warning | Warning | ") + QString::fromUtf8(c.expected)});
        EXPECT_EQ(OnlineProbe::tabs(*w)->currentIndex(), 1);
    }
    // The size field keeps every key typed: the start reads it whole (the table above).
    OnlineProbe::defaultSize(*w)->setChecked(false);
    for (const char *typed : {"1001", "1e3"}) {
        OnlineProbe::size(*w)->clear();
        // keyClicks types key by key, so a field that dropped keys would end up shorter than
        // typed.
        QTest::keyClicks(OnlineProbe::size(*w), QLatin1String(typed));
        EXPECT_EQ(OnlineProbe::size(*w)->text(), QLatin1String(typed));
    }

    // No signal checked: refused, and no measurement number used up.
    OnlineProbe::folder(*w)->setText(folder);
    OnlineProbe::fileName(*w)->setText(QStringLiteral("run"));
    OnlineProbe::defaultSize(*w)->setChecked(true);
    // Still -1 here: no trace has been started in this window yet.
    const int number = can->traceMeasurementNumber();
    ui.messages.clear();
    acq->click();
    EXPECT_FALSE(acq->isChecked());
    EXPECT_EQ(ui.messages, QStringList{"warning | Warning | Please check at least one signal."});
    // The refusal comes before a number is taken, so it stays -1.
    EXPECT_EQ(can->traceMeasurementNumber(), number);

    // Traces of an earlier run (the program restarted): numbering goes on
    // after the highest of this name, and no earlier trace is touched.
    ASSERT_EQ(number, -1);
    ASSERT_TRUE(testutil::writeFile(folder + QStringLiteral("/run_M0_F0.asc"), "x"));
    ASSERT_TRUE(testutil::writeFile(folder + QStringLiteral("/run_M7_F1.asc"), "y"));
    // This file has another name, so its 12 does not count; the highest for "run" is 7.
    ASSERT_TRUE(testutil::writeFile(folder + QStringLiteral("/other_M12_F0.asc"), "z"));
    check(*w, {"Current"});
    ui.messages.clear();
    acq->click();
    EXPECT_TRUE(acq->isChecked()) << ui.messages.join('\n').toStdString();
    EXPECT_TRUE(ui.messages.isEmpty());
    // One past run_M7, the highest existing number for this name.
    EXPECT_EQ(can->traceMeasurementNumber(), 8);
    acq->click();
    EXPECT_FALSE(acq->isChecked());
    // The earlier traces keep their contents: none is overwritten.
    EXPECT_EQ(testutil::readFile(folder + QStringLiteral("/run_M0_F0.asc")), "x");
    EXPECT_EQ(testutil::readFile(folder + QStringLiteral("/run_M7_F1.asc")), "y");

    // Something else holds the next name: refused, naming it.
    const QString taken = folder + QStringLiteral("/run_M9_F0.asc");
    ASSERT_TRUE(QDir().mkpath(taken));
    ui.messages.clear();
    acq->click();
    EXPECT_FALSE(acq->isChecked());
    EXPECT_EQ(ui.messages, QStringList{"warning | Warning | A trace file of that name already exists in the folder.\n"
                                       + taken});

    // Ten signals: eight curves, one warning, recording on.
    OnlineProbe::logging(*w)->setChecked(false);
    // Current stays ticked from earlier, so ten are ticked, two above the limit of eight.
    check(*w, {"S0", "S1", "S2", "S3", "S4", "S5", "S6", "S7", "S8"});
    ui.messages.clear();
    acq->click();
    EXPECT_TRUE(acq->isChecked());
    // Acquisition runs and isRecording is true even with trace logging off.
    EXPECT_TRUE(can->isRecording());
    EXPECT_EQ(ui.messages,
              QStringList{"warning | Warning | At most 8 signals can be shown; the first 8 are recorded."});
    EXPECT_EQ(OnlineProbe::curves(*w).size(), 8);
    EXPECT_EQ(can->probeCount(), 8);
    EXPECT_EQ(OnlineProbe::table(*w)->rowCount(), 8);
}

TEST_F(OnlineTest, AFailedOpenShowsTheVendorsMessageAndKeepsTheDeviceStopped)
{
    auto w = openDock();
    ui.files.append({dbcPath});
    OnlineProbe::dbcButton(*w)->click();
    OnlineProbe::devices(*w)->setCurrentIndex(2);
    // Makes the next open of the adapter fail once.
    bus->setOpenFailures(1);
    OnlineProbe::canButton(*w)->click();
    EXPECT_FALSE(OnlineProbe::canButton(*w)->isChecked());
    EXPECT_FALSE(OnlineProbe::acqButton(*w)->isEnabled());
    EXPECT_TRUE(OnlineProbe::devices(*w)->isEnabled());
    // A critical message carrying the vendor's text, and everything is left as before the click.
    EXPECT_EQ(ui.messages, QStringList{"critical | Error | The PEAK interface cannot be reached."});

    // The prompt closes the driver and disables the channel choice.
    OnlineProbe::devices(*w)->setCurrentIndex(0);
    // The first entry is the prompt, so no channel can be chosen and the device cannot start.
    EXPECT_FALSE(OnlineProbe::channels(*w)->isEnabled());
    EXPECT_FALSE(OnlineProbe::canButton(*w)->isEnabled());
}

TEST_F(OnlineTest, RemovingAChannelRenumbersAxesAndColoursAndClosingStopsAll)
{
    auto w = openDock();
    startDevice(*w);
    check(*w, {"S0", "S1", "S2"});
    OnlineProbe::acqButton(*w)->click();
    ASSERT_TRUE(OnlineProbe::acqButton(*w)->isChecked());
    evplot::QwtPlot *plot = OnlineProbe::plot(*w);
    // Axis 2 belongs to S2, the third curve; the ±7 scale lets the test see it move with S2 to
    // axis 1 after the removal.
    plot->setAxisScale(2, -7, 7);
    OnlineProbe::acqButton(*w)->click();

    // The remaining curves move down one index, taking axes, colours, rows and labels along.
    OnlineProbe::remove(*w, 0);
    const auto curves = OnlineProbe::curves(*w);
    ASSERT_EQ(curves.size(), 2);
    EXPECT_EQ(curves[0]->title().text(), "S1");
    EXPECT_EQ(curves[0]->yAxis(), 0);
    EXPECT_EQ(curves[1]->yAxis(), 1);
    // The brackets stay empty because the S signals have no unit in kDbc.
    EXPECT_EQ(plot->axisTitle(0).text(), "S1 []");
    EXPECT_EQ(plot->axisTitle(1).text(), "S2 []");
    EXPECT_DOUBLE_EQ(plot->axisScaleDiv(1)->upperBound(), 7.0);
    EXPECT_EQ(curves[0]->pen().color(), QColor(OnlineProbe::colour(*w, 0)));
    EXPECT_EQ(curves[1]->pen().color(), QColor(OnlineProbe::colour(*w, 1)));
    // With two curves left, the third axis is switched off.
    EXPECT_FALSE(plot->axisEnabled(2));
    EXPECT_EQ(OnlineProbe::table(*w)->rowCount(), 2);
    EXPECT_EQ(OnlineProbe::table(*w)->item(0, 0)->text(), "S1");
    EXPECT_EQ(OnlineProbe::nameLabels(*w).size(), 2);
    EXPECT_EQ(OnlineProbe::can(*w)->probeCount(), 2);
    // The removed signal's tick is taken back too.
    EXPECT_EQ(OnlineProbe::probes(*w)->findItems("S0", Qt::MatchExactly).value(0)->checkState(), Qt::Unchecked);

    // Closing the dock while acquiring ends recording and the channel.
    OnlineProbe::acqButton(*w)->click();
    ASSERT_TRUE(OnlineProbe::can(*w)->isRecording());
    // Closing while acquiring; settle lets the close handling run.
    OnlineProbe::dock(*w)->close();
    settle();
    EXPECT_FALSE(OnlineProbe::open(*w));
    EXPECT_FALSE(OnlineProbe::can(*w)->isRecording());
    EXPECT_FALSE(OnlineProbe::can(*w)->isReceiving());
    EXPECT_EQ(OnlineProbe::can(*w)->probeCount(), 0);
    EXPECT_TRUE(OnlineProbe::curves(*w).isEmpty());
    // And it opens again, built anew.
    MainWindowProbe::ui(*w)->actionOpenOnlineAnalyses->trigger();
    settle();
    EXPECT_TRUE(OnlineProbe::open(*w));
    // The rebuilt dock has no DBC loaded, so the device list is greyed again.
    EXPECT_FALSE(OnlineProbe::devices(*w)->isEnabled());
}

// The interface choice names the simulated bus (with its trace file) and
// vcan, greys out what this system cannot reach, and tells the rate the bus
// really runs at when the chosen one could not be set.
TEST_F(OnlineTest, OffersTheSimulatedBusAndVcanByNameAndTellsTheRunningBitRate)
{
    auto w = openDock(false);
    QComboBox *devices = OnlineProbe::devices(*w);
    // Six entries; the test names those at 1, 2, 4 and 5.
    ASSERT_EQ(devices->count(), 6);
    EXPECT_EQ(devices->itemText(1), "Vector (not supported on this system)");
    // The unsupported entry is greyed through its model flags, not left out.
    EXPECT_FALSE(devices->model()->flags(devices->model()->index(1, 0)) & Qt::ItemIsEnabled);
    EXPECT_EQ(devices->itemText(2), "PEAK");
    EXPECT_TRUE(devices->model()->flags(devices->model()->index(2, 0)) & Qt::ItemIsEnabled);
    EXPECT_EQ(devices->itemText(4), "Simulated bus (replays a trace file)");
    EXPECT_EQ(devices->itemText(5), "vcan (virtual CAN interfaces)");

    ui.files.append({dbcPath});
    OnlineProbe::dbcButton(*w)->click();
    // Added after the dock opened, yet listed once vcan is picked: channels are read when the
    // device is chosen.
    bus->addChannel(platform::CanVendorVcan, {QStringLiteral("vcan0"), 0, false});
    devices->setCurrentIndex(5);
    ASSERT_EQ(OnlineProbe::channels(*w)->count(), 1);
    EXPECT_EQ(OnlineProbe::channels(*w)->itemText(0), "vcan0");

    // PEAK at 250K asked for; the interface is already up at 125 kbit/s.
    devices->setCurrentIndex(2);
    OnlineProbe::rate(*w, 1)->setChecked(true);
    // The simulated adapter keeps 125000 bit/s instead of the 250000 asked for; the start still
    // succeeds, with one message saying so.
    bus->setBitrateKept(true, 125000);
    ui.messages.clear();
    OnlineProbe::canButton(*w)->click();
    ASSERT_TRUE(OnlineProbe::canButton(*w)->isChecked());
    ASSERT_EQ(ui.messages.size(), 1);
    EXPECT_TRUE(ui.messages[0].endsWith("The bus runs at 125000 bit/s.")) << ui.messages[0].toStdString();
    OnlineProbe::canButton(*w)->click();
    // Back to taking the asked rate, for the starts below.
    bus->setBitrateKept(false);

    // The simulated bus asks for its trace, then offers the trace's channels.
    const QString trace = recordings.path() + QStringLiteral("/replay.asc");
    ASSERT_TRUE(testutil::writeFile(trace, Trace().text));
    // The first answer to the trace dialog names a file that does not exist.
    ui.files.append({recordings.path() + QStringLiteral("/missing.asc")});
    ui.messages.clear();
    devices->setCurrentIndex(4);
    // Without a trace the device cannot start, and the one message names the file asked for.
    EXPECT_FALSE(OnlineProbe::canButton(*w)->isEnabled());
    ASSERT_EQ(ui.messages.size(), 1);
    EXPECT_TRUE(ui.messages[0].contains("missing.asc")) << ui.messages[0].toStdString();
    // Moving away and back asks for the trace again, taking the next queued answer.
    devices->setCurrentIndex(0);
    ui.files.append({trace});
    devices->setCurrentIndex(4);
    // The channels come from the chosen trace.
    ASSERT_EQ(OnlineProbe::channels(*w)->count(), 2);
    EXPECT_EQ(OnlineProbe::channels(*w)->itemText(0), "Simulated channel 1");
    OnlineProbe::canButton(*w)->click();
    ASSERT_TRUE(OnlineProbe::canButton(*w)->isChecked()) << ui.messages.join('\n').toStdString();
    ASSERT_TRUE(waitFor([&] { return OnlineProbe::probes(*w)->count() >= 15; }, 120000))
        << probeNames(*w).join(QLatin1Char(',')).toStdString();
    OnlineProbe::canButton(*w)->click();
    EXPECT_FALSE(OnlineProbe::can(*w)->isReceiving());
}

TEST_F(OnlineTest, TheLoggingFolderOfTheShippedSettingsIsTheHomeFolder)
{
    // The shipped "OnLineExportPath=C:\" is never shown as such.
    auto w = openDock();
    ASSERT_NE(OnlineProbe::folder(*w), nullptr);
    // The folder field shows the home folder with a trailing slash.
    EXPECT_EQ(OnlineProbe::folder(*w)->text(), QDir::homePath() + QLatin1Char('/'));
}

namespace {

// Another file for the same bus: 0x1A3 and 0x1A6 under other names.
const char kOtherDbc[] = "BO_ 419 Other: 8 Logger\n"
                         " SG_ Amps : 0|16@1- (0.5,0) [0|0] \"mA\" X\n"
                         "\n"
                         "BO_ 422 Temps: 8 Logger\n"
                         " SG_ T0 : 0|8@1- (1,0) [0|0] \"C\" X\n SG_ T1 : 8|8@1- (1,0) [0|0] \"C\" X\n"
                         " SG_ T2 : 16|8@1- (1,0) [0|0] \"C\" X\n SG_ T3 : 24|8@1- (1,0) [0|0] \"C\" X\n"
                         " SG_ T4 : 32|8@1- (1,0) [0|0] \"C\" X\n SG_ T5 : 40|8@1- (1,0) [0|0] \"C\" X\n"
                         " SG_ T6 : 48|8@1- (1,0) [0|0] \"C\" X\n SG_ T7 : 56|8@1- (1,0) [0|0] \"C\" X\n";

// The entries the online plot's legend shows.
QStringList legendTexts(evplot::QwtPlot *plot)
{
    // Labels not visible within the legend are left out, and the sort makes comparisons
    // independent of the legend's order.
    QStringList out;
    for (const QwtLegendLabel *label : plot->legend()->findChildren<QwtLegendLabel *>())
        if (label->isVisibleTo(plot->legend()))
            out << label->text().text();
    out.sort();
    return out;
}

// Ticked offered names in list order.
QStringList checkedProbes(MainWindow &w)
{
    QStringList out;
    for (int i = 0; i < OnlineProbe::probes(w)->count(); ++i)
        if (OnlineProbe::probes(w)->item(i)->checkState() == Qt::Checked)
            out << OnlineProbe::probes(w)->item(i)->text();
    return out;
}

} // namespace

// Another DBC takes the curves of the file before with it (axes, legend,
// table rows, labels, probes, ticks); its own signals then fill the view up
// to the limit, which is said.
TEST_F(OnlineTest, ChoosingAnotherDbcRemovesTheCurvesOfTheFileBefore)
{
    auto w = openDock();
    startDevice(*w);
    check(*w, {"Current", "Pressure", "S0"});
    OnlineProbe::acqButton(*w)->click();
    ASSERT_TRUE(OnlineProbe::acqButton(*w)->isChecked()) << ui.messages.join('\n').toStdString();
    // Acquisition stopped while the device keeps running, as the DBC change below expects.
    OnlineProbe::acqButton(*w)->click();
    evplot::QwtPlot *plot = OnlineProbe::plot(*w);
    // Lets the legend catch up before its entries are counted.
    settle();
    ASSERT_EQ(OnlineProbe::curves(*w).size(), 3);
    ASSERT_EQ(legendTexts(plot), QStringList({"Current", "Pressure", "S0"}));
    // The third curve's axis is on.
    ASSERT_TRUE(plot->axisEnabled(2));

    const QString other = recordings.path() + QStringLiteral("/other.dbc");
    ASSERT_TRUE(testutil::writeFile(other, kOtherDbc));
    ui.files.append({other});
    ui.messages.clear();
    // Loaded while the device still runs, without any message.
    OnlineProbe::dbcButton(*w)->click();
    settle();
    EXPECT_TRUE(ui.messages.isEmpty()) << ui.messages.join('\n').toStdString();
    EXPECT_FALSE(OnlineProbe::devices(*w)->isEnabled()) << "the device still runs";
    EXPECT_TRUE(OnlineProbe::curves(*w).isEmpty());
    EXPECT_EQ(OnlineProbe::can(*w)->probeCount(), 0);
    EXPECT_EQ(OnlineProbe::table(*w)->rowCount(), 0);
    EXPECT_TRUE(OnlineProbe::markers(*w).isEmpty());
    EXPECT_TRUE(OnlineProbe::nameLabels(*w).isEmpty());
    EXPECT_TRUE(legendTexts(plot).isEmpty());
    // Axis 0 falls back to its plain title "y"; axes 1 and 2 are switched off.
    EXPECT_EQ(plot->axisTitle(0).text(), "y");
    EXPECT_FALSE(plot->axisEnabled(1));
    EXPECT_FALSE(plot->axisEnabled(2));
    // The bus's messages offer the new file's signals, none ticked.
    const QStringList offered = probeNames(*w);
    // Messages 0x1A3 and 0x1A6 are seen again, now offered under the new file's names.
    EXPECT_TRUE(offered.contains("Amps")) << offered.join(',').toStdString();
    EXPECT_TRUE(offered.contains("T7"));
    EXPECT_FALSE(offered.contains("Current"));
    EXPECT_FALSE(offered.contains("S0"));
    EXPECT_TRUE(checkedProbes(*w).isEmpty());

    // Nine of its signals ticked: eight curves of this file, the limit said.
    check(*w, {"Amps", "T0", "T1", "T2", "T3", "T4", "T5", "T6", "T7"});
    ui.messages.clear();
    OnlineProbe::acqButton(*w)->click();
    ASSERT_TRUE(OnlineProbe::acqButton(*w)->isChecked());
    EXPECT_EQ(ui.messages,
              QStringList{"warning | Warning | At most 8 signals can be shown; the first 8 are recorded."});
    QStringList titles;
    for (const auto *c : OnlineProbe::curves(*w))
        titles << c->title().text();
    // The first eight in list order become curves; T7 finds no room.
    EXPECT_EQ(titles, QStringList({"Amps", "T0", "T1", "T2", "T3", "T4", "T5", "T6"}));
    EXPECT_EQ(plot->axisTitle(0).text(), "Amps [mA]");
    EXPECT_EQ(OnlineProbe::table(*w)->rowCount(), 8);
    EXPECT_EQ(OnlineProbe::table(*w)->item(0, 0)->text(), "Amps");
    EXPECT_EQ(OnlineProbe::can(*w)->probeCount(), 8);
    settle();
    // Only after settle does the legend show all eight entries.
    EXPECT_EQ(legendTexts(plot).size(), 8);
    // The tick that found no room is taken back.
    EXPECT_EQ(checkedProbes(*w).size(), 8);
    EXPECT_FALSE(checkedProbes(*w).contains("T7"));
    OnlineProbe::acqButton(*w)->click();
}

// The curves shown count towards the limit: ticking more than the room left
// is said, and the ticks beyond it are taken back; a restart with nothing new
// says nothing.
TEST_F(OnlineTest, TheLimitCountsTheCurvesAlreadyShown)
{
    auto w = openDock();
    startDevice(*w);
    QPushButton *acq = OnlineProbe::acqButton(*w);
    // Six of the eight places, so no warning.
    check(*w, {"S0", "S1", "S2", "S3", "S4", "S5"});
    acq->click();
    ASSERT_TRUE(acq->isChecked());
    EXPECT_TRUE(ui.messages.isEmpty()) << ui.messages.join('\n').toStdString();
    acq->click();

    // Nine ticked with six already shown leaves room for two: S6 and S7 are added and S8 is taken
    // back.
    check(*w, {"S6", "S7", "S8"});
    acq->click();
    ASSERT_TRUE(acq->isChecked());
    EXPECT_EQ(ui.messages,
              QStringList{"warning | Warning | At most 8 signals can be shown; the first 8 are recorded."});
    QStringList titles;
    for (const auto *c : OnlineProbe::curves(*w))
        titles << c->title().text();
    EXPECT_EQ(titles, QStringList({"S0", "S1", "S2", "S3", "S4", "S5", "S6", "S7"}));
    EXPECT_EQ(OnlineProbe::table(*w)->rowCount(), 8);
    EXPECT_EQ(OnlineProbe::can(*w)->probeCount(), 8);
    EXPECT_EQ(OnlineProbe::probes(*w)->findItems("S8", Qt::MatchExactly).value(0)->checkState(), Qt::Unchecked);
    acq->click();

    ui.messages.clear();
    // A restart with nothing new ticked stays silent and keeps eight curves.
    acq->click();
    EXPECT_TRUE(acq->isChecked());
    EXPECT_TRUE(ui.messages.isEmpty()) << ui.messages.join('\n').toStdString();
    EXPECT_EQ(OnlineProbe::curves(*w).size(), 8);
    acq->click();
}

// The default size the box names is the size the field shows while it is
// ticked, and the size a trace is cut at; the user's own size (the setting)
// comes back when it is cleared, and stays the setting.
TEST_F(OnlineTest, TheDefaultSizeBoxAndTheSizeFieldAgree)
{
    // Written before the window starts, so the dock reads a size setting of 10.
    writeIni(withSetting(shippedIni(), "OnLineFileSize", "10"));
    auto w = openDock();
    QCheckBox *box = OnlineProbe::defaultSize(*w);
    QLineEdit *size = OnlineProbe::size(*w);
    ASSERT_TRUE(box && size);
    OnlineProbe::logging(*w)->setChecked(true);
    EXPECT_TRUE(box->isChecked());
    // The default is named in the box and shown, greyed, in the field while the box is ticked.
    EXPECT_EQ(box->text(), "Default size (15 MB)");
    EXPECT_EQ(size->text(), "15");
    EXPECT_FALSE(size->isEnabled());

    box->setChecked(false);
    // Unticking brings the setting back into the field.
    EXPECT_EQ(size->text(), "10") << "the setting";
    EXPECT_TRUE(size->isEnabled());
    size->setText(QStringLiteral("20"));
    box->setChecked(true);
    EXPECT_EQ(size->text(), "15");
    box->setChecked(false);
    // The size typed while the box was unticked comes back, not the setting.
    EXPECT_EQ(size->text(), "20") << "the size typed";

    // A trace with the default: cut at 15 MB, the own size kept as the setting.
    startDevice(*w);
    OnlineProbe::folder(*w)->setText(recordings.path());
    OnlineProbe::fileName(*w)->setText(QStringLiteral("run"));
    box->setChecked(true);
    check(*w, {"Current"});
    OnlineProbe::acqButton(*w)->click();
    ASSERT_TRUE(OnlineProbe::acqButton(*w)->isChecked()) << ui.messages.join('\n').toStdString();
    // 15 MB becomes a limit of 15,000,000 bytes, while the setting keeps the 20 typed earlier.
    EXPECT_EQ(OnlineProbe::can(*w)->traceLogger().sizeLimit(), 15000000);
    EXPECT_EQ(OnlineProbe::fileSize(*w), 20);
    OnlineProbe::acqButton(*w)->click();

    // With its own size: cut there, and that is the setting.
    box->setChecked(false);
    // A size of its own, 3 MB, cuts at 3,000,000 bytes and becomes the setting.
    size->setText(QStringLiteral("3"));
    OnlineProbe::acqButton(*w)->click();
    ASSERT_TRUE(OnlineProbe::acqButton(*w)->isChecked()) << ui.messages.join('\n').toStdString();
    EXPECT_EQ(OnlineProbe::can(*w)->traceLogger().sizeLimit(), 3000000);
    EXPECT_EQ(OnlineProbe::fileSize(*w), 3);
    OnlineProbe::acqButton(*w)->click();
}
