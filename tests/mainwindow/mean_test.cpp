// The mean and delta dialog on a recording written by our own raw-log import.
#include "derived_fixture.h"
#include "plotview_fixture.h"
#include "analysis_probes.h"

#include "analysis/markerallmean.h"
#include "analysis/meanhandler.h"
#include "plot/curvetable.h"
#include "plot/openrecording.h"
#include "recording/loading/recorddata.h"
#include "recording/format/rawlog.h"
#include "recording/format/rawlogwriter.h"

#include "analysis/elidednames.h"
#include "plot/framework/plotmarker.h"

#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QScreen>
#include <QRegularExpression>
#include <QScrollArea>
#include <QElapsedTimer>
#include <QPointer>

namespace {

using P = PlotViewProbe;

// Fixture for the Mean/Delta dialog tests. Its helpers write small recordings, open one in the
// plot view, open the dialog with the worker pause set to 0, and click the canvas at a sample's x,
// so each test drives the dialog as a user would.
class MeanDialogTest : public PlotViewTest
{
protected:
    // Channels in V, Ah and A; samples every second: V 1, 2, 3, 4, 5, the
    // current 1 A, the charge 0.
    QString importRecording()
    {
        recording::RawLogWriter log;
        log.time(2013, 7, 4, 9, 0, 0);
        const char *units[] = {"V", "Ah", "A"};
        // Scale 1 to 1000 for each channel, so the raw sample values below are thousandths of the
        // unit: (i + 1) * 1000 gives the voltages 1 to 5, and 1000 gives the 1 A current.
        for (int c = 0; c < 3; ++c)
            log.scale(c, 1, 1000, units[c]);
        for (int i = 0; i < 5; ++i) {
            // Samples are exactly one second apart, and all three channels share each tick, so
            // sample i of every curve sits at i seconds.
            const std::uint32_t tick = std::uint32_t(i) * recording::kTicksPerSecond;
            log.sample(0, (i + 1) * 1000, 0, tick);
            log.sample(1, 0, 0, tick);
            log.sample(2, 1000, 0, tick);
        }
        // The import writes its part files into the folder named "mean" under recordings.path().
        // AnUnreadablePartShowsDashesAndSaysWhich looks for those files there.
        return importRawLog(log, QStringLiteral("mean"));
    }

    // Every dialog test starts from here. The three curves of importRecording are loaded before
    // the action fires, so the dialog is built over V, Ah and A.
    std::unique_ptr<MainWindow> openMeanDialog()
    {
        auto w = startWithView();
        w->plotView()->openRecordInPlot(importRecording());
        settle();
        EXPECT_EQ(P::curveCount(*w), 3);
        // A pause of 0 lets the worker finish right after its job, so waitFor(handler == nullptr)
        // returns quickly. ClosingTheWindowDuringACalculationEndsAndFreesTheWorker sets a long
        // pause to keep it alive.
        MeanProbe::setPause(*w, 0);
        MainWindowProbe::ui(*w)->actionMean->setEnabled(true);
        MainWindowProbe::ui(*w)->actionMean->trigger();
        settle();
        return w;
    }

    // Maps the plot coordinate x to a canvas pixel through the plot's transform, 2 pixels to its
    // right, at mid height. It sends a move, a press and a release there, so the cursor is at the
    // point before the button goes down, as with a real click.
    void click(MainWindow &w, double x)
    {
        QWidget *canvas = P::plot(w)->canvas();
        const QPoint pos(int(P::plot(w)->transform(20, x)) + 2, canvas->height() / 2);
        mouse(canvas, QEvent::MouseMove, pos, Qt::NoButton, Qt::NoButton);
        mouse(canvas, QEvent::MouseButtonPress, pos, Qt::LeftButton, Qt::LeftButton);
        mouse(canvas, QEvent::MouseButtonRelease, pos, Qt::LeftButton, Qt::NoButton);
    }
    // X value of sample i of a curve. In importRecording this is i seconds, so tests can click
    // exactly on samples.
    double sampleX(MainWindow &w, int curve, int i) { return P::curves(w).at(curve)->sample(i).x(); }

    // The plot items the markers drew: vertical lines.
    static int lineItems(MainWindow &w)
    {
        // Counts only the items whose rtti is Rtti_PlotMarker, so the curves themselves are not
        // counted; tests compare this count with the clicks made.
        int n = 0;
        for (const evplot::QwtPlotItem *item : P::plot(w)->itemList())
            n += item->rtti() == evplot::QwtPlotItem::Rtti_PlotMarker ? 1 : 0;
        return n;
    }
    // Eight channels with names of 300 characters, every other one a current.
    QString eightLongChannels()
    {
        // Builds a recording by hand: a dictionary file, then the part files of eight channels,
        // then Record.dat with a section per channel. Its returned path is what openRecordInPlot
        // takes.
        const QString folder = recordings.path() + QStringLiteral("/eight");
        EXPECT_TRUE(QDir().mkpath(folder));
        const QString f = folder;
        recording::OutputFile dict;
        EXPECT_TRUE(dict.open(recording::joinFolder(f, recording::kDictFileName), true));
        std::string record = "[Language]\r\nLang=ENG\r\n\r\n[Channel]\r\n";
        for (int c = 0; c < 8; ++c)
            record += "CH" + std::to_string(c) + "=CHANNEL_" + std::to_string(c) + "\r\n";
        record += "\r\n";
        for (int c = 0; c < 8; ++c) {
            // c % 2 is non-zero for odd channels, so channels 1, 3, 5 and 7 are voltages and 0, 2,
            // 4 and 6 are the four currents.
            const std::string unit = c % 2 ? "V" : "A";
            recording::ChannelWriter writer(c, f, unit, &dict, false);
            for (int i = 0; i < 300; ++i)
                EXPECT_EQ(writer.addSample(i * 0.01, WrittenRecording::kBase + i * 0.01, c - 4 + i % 7 * 0.37, -1, false),
                          0);
            EXPECT_TRUE(writer.close());
            // Every channel gets the 300-character name from longName, which the layout tests then
            // check for eliding.
            recording::appendChannelSections(record, recording::sectionName(c), longName(c).toStdString(), unit,
                                             writer.levelLines());
        }
        EXPECT_TRUE(dict.close());
        // Record.dat holds the section text gathered above; its path is returned for
        // openRecordInPlot.
        EXPECT_TRUE(testutil::writeFile(folder + "/Record.dat", QByteArray(record.data(), int(record.size()))));
        return folder + QStringLiteral("/Record.dat");
    }
    // A current (1 A) and a voltage in plain part files, a power added by
    // another program in unit-named ones, which the open loads last; 100
    // samples a second for 3 s.
    QString bothNameForms()
    {
        // Same layout as eightLongChannels with three channels: the current is a constant 1.0, the
        // voltage 11 and the power 12 (10 + c), so their means are known exactly.
        const QString folder = recordings.path() + QStringLiteral("/forms");
        EXPECT_TRUE(QDir().mkpath(folder));
        recording::OutputFile dict;
        EXPECT_TRUE(dict.open(recording::joinFolder(folder, recording::kDictFileName), true));
        std::string record = "[Language]\r\nLang=ENG\r\n\r\n[Channel]\r\n"
                             "CH0=CHANNEL_0\r\nCH1=CHANNEL_1\r\nCH2=CHANNEL_2\r\n\r\n";
        const char *units[] = {"A", "V", "W"};
        const char *titles[] = {"Current", "Voltage", "Power"};
        for (int c = 0; c < 3; ++c) {
            // The last argument is true only for the power.
            // ChannelsOfBothNameFormsAreEachReadUnderTheirOwn checks that its part stem comes out
            // as CHANNEL_2_W, against CHANNEL_0 and CHANNEL_1 for the others.
            recording::ChannelWriter writer(c, folder, units[c], &dict, c == 2);
            for (int i = 0; i < 300; ++i)
                EXPECT_EQ(writer.addSample(i * 0.01, WrittenRecording::kBase + i * 0.01, c == 0 ? 1.0 : 10.0 + c, -1,
                                           false),
                          0);
            EXPECT_TRUE(writer.close());
            recording::appendChannelSections(record, recording::sectionName(c), titles[c], units[c],
                                             writer.levelLines());
        }
        EXPECT_TRUE(dict.close());
        EXPECT_TRUE(testutil::writeFile(folder + "/Record.dat", QByteArray(record.data(), int(record.size()))));
        return folder + QStringLiteral("/Record.dat");
    }
    // Always 300 characters long. "Start<c>_" is padded with "middle_" and cut to 294, then
    // "_End<c>" is left-justified to 6; for channel 3 that is "_End3x". Tests check for the start
    // and that end in the elided text.
    static QString longName(int channel)
    {
        QString name = QStringLiteral("Start%1_").arg(channel);
        while (name.size() < 294)
            name += QStringLiteral("middle_");
        name.truncate(294);
        return name + QStringLiteral("_End%1").arg(channel).leftJustified(6, QLatin1Char('x'));
    }
};

} // namespace

// The Ah curve (index 1) gets no row, so the mean rows are curves 0 and 2. The five dashed results
// are the two means plus charge, discharge and balance.
TEST_F(MeanDialogTest, RowsForTheCurvesNotInAmpereHours)
{
    writeIni(withSetting(shippedIni(), "Language", "GER"));
    auto w = openMeanDialog();
    ASSERT_TRUE(MeanProbe::open(*w));
    QDialog *dialog = MeanProbe::dialog(*w);
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(dialog->windowFlags() & Qt::Tool);
    EXPECT_EQ(MeanProbe::rows(*w), QVector<int>({0, 2}));
    ASSERT_EQ(MeanProbe::markers(*w).size(), 2);
    EXPECT_TRUE(MeanProbe::markers(*w).at(0)->isPrimary());
    EXPECT_FALSE(MeanProbe::markers(*w).at(1)->isPrimary());
    // Nothing is measured before the first click, so every result shows a dash.
    EXPECT_EQ(MeanProbe::results(*w), QStringList({"-", "-", "-", "-", "-"}));
    QStringList labels;
    for (QLabel *l : dialog->findChildren<QLabel *>())
        labels << l->text();
    for (const char *name : {"Laden", "Entladen", "Bilanz"})
        EXPECT_TRUE(labels.contains(QLatin1String(name))) << name;
    EXPECT_FALSE(labels.contains(QStringLiteral("Charge")));
    // The name column lists the mean rows only: two swatches, no Ah curve.
    EXPECT_EQ(labels.count(QStringLiteral("   ")), 2) << labels.join(QLatin1Char('|')).toStdString();
    // The A curve's own title is shown as a label in the name column.
    EXPECT_TRUE(labels.contains(P::curves(*w).at(2)->title().text()));

    // Closing removes the markers.
    dialog->close();
    EXPECT_FALSE(MeanProbe::open(*w));
    EXPECT_TRUE(MeanProbe::markers(*w).isEmpty());
}

// Reopens the dialog once per language and gathers the texts of every label and group-box title.
// The row names must be translated, and no language other than English may show any of the English
// words.
TEST_F(MeanDialogTest, EveryTextOfTheDialogReadsInTheWindowsLanguage)
{
    struct Case
    {
        const char *code;
        QStringList rows; // charge, discharge, balance
    };
    const Case cases[] = {
        {"ENG", {"Charge", "Discharge", "Balance"}},
        {"GER", {"Laden", "Entladen", "Bilanz"}},
        {"PTB", {"Carga", "Descarga", QString::fromLatin1("Balan\xE7o")}},
    };
    // The English texts of the dialog that another language says otherwise.
    const QStringList english = {"Charge", "Discharge", "Balance", "Start time", "End time",
                                 "Duration", "Result", "Mean", "Channel"};
    for (const Case &c : cases) {
        writeIni(withSetting(shippedIni(), "Language", c.code));
        auto w = openMeanDialog();
        ASSERT_TRUE(MeanProbe::open(*w)) << c.code;
        QDialog *dialog = MeanProbe::dialog(*w);
        QStringList texts;
        for (QLabel *l : dialog->findChildren<QLabel *>())
            texts << l->text();
        for (QGroupBox *b : dialog->findChildren<QGroupBox *>())
            texts << b->title();
        for (const QString &row : c.rows)
            EXPECT_TRUE(texts.contains(row)) << c.code << ": " << row.toStdString();
        // Comparing as QByteArray compares the contents of the two strings; comparing the const
        // char * values would compare addresses.
        if (QByteArray(c.code) != "ENG") {
            for (const QString &word : english)
                EXPECT_FALSE(texts.contains(word)) << c.code << ": " << word.toStdString();
        }
        dialog->close();
    }
}

// First click sets only the start. The second click sets the end: the voltage mean is there at
// once, while the current and the charges come from the worker.
TEST_F(MeanDialogTest, TwoClicksGiveTheMeansAndTheChargeOnce)
{
    auto w = openMeanDialog();
    ASSERT_EQ(MeanProbe::markers(*w).size(), 2);
    // These are 1 s and 2 s, the samples with the voltages 2 and 3.
    const double x1 = sampleX(*w, 0, 1), x2 = sampleX(*w, 0, 2);
    click(*w, x1);
    EXPECT_EQ(MeanProbe::calculations(*w), 0);
    EXPECT_NE(MeanProbe::starts(*w).at(0), QStringLiteral("-"));
    // The current channel's start also goes to the three charge rows.
    EXPECT_EQ(MeanProbe::starts(*w).at(4), MeanProbe::starts(*w).at(1));

    click(*w, x2);
    EXPECT_EQ(MeanProbe::calculations(*w), 1);
    // Samples at 1 s and 2 s: (2 + 3) / 2.
    EXPECT_EQ(MeanProbe::results(*w).at(0), QStringLiteral("2.50000000 V"));
    // The handler is cleared when the worker is done. Only after that are the current mean and
    // charges filled in, unlike the voltage mean checked just above.
    ASSERT_TRUE(waitFor([&] { return MeanProbe::handler(*w) == nullptr; }));
    // 1 A over one step of one second, every increment counted; the mean
    // current written as the voltage's mean is.
    EXPECT_EQ(MeanProbe::results(*w).at(1), QStringLiteral("1.00000000 A"));
    // Charge is 1 A for 1 s = 1 As = 1/3600 Ah ≈ 0.000277778 Ah. Discharge is 0, so the balance
    // equals the charge.
    EXPECT_EQ(MeanProbe::results(*w).mid(2), QStringList({"0.000277778 Ah", "0 Ah", "0.000277778 Ah"}));
    // Still 1: the worker's finish does not count as a second calculation.
    EXPECT_EQ(MeanProbe::calculations(*w), 1);

    // A third click starts a new interval.
    click(*w, sampleX(*w, 0, 3));
    // The third click only sets a new start, so the count stays 1 and the old end and results are
    // cleared.
    EXPECT_EQ(MeanProbe::calculations(*w), 1);
    EXPECT_EQ(MeanProbe::ends(*w).at(0), QStringLiteral("-"));
    EXPECT_EQ(MeanProbe::results(*w), QStringList({"-", "-", "-", "-", "-"}));
    EXPECT_EQ(MeanProbe::markers(*w).at(0)->timeMarkerCount(), 1);
}

// Renaming away the current channel's only part file breaks the worker's read, but not the voltage
// mean. The failure must show one box naming the file that went missing.
TEST_F(MeanDialogTest, AnUnreadablePartShowsDashesAndSaysWhich)
{
    auto w = openMeanDialog();
    const QString folder = recordings.path() + QStringLiteral("/mean/");
    // The pattern matches the part files of channel 2, the current; the import is expected to have
    // written exactly one.
    const QStringList parts = QDir(folder).entryList({QStringLiteral("CHANNEL_2.0_*")}, QDir::Files);
    ASSERT_EQ(parts.size(), 1);
    ASSERT_TRUE(QFile::rename(folder + parts.first(), folder + QStringLiteral("away")));
    MessageBoxCloser boxes;
    click(*w, sampleX(*w, 0, 1));
    click(*w, sampleX(*w, 0, 2));
    EXPECT_EQ(MeanProbe::results(*w).at(0), QStringLiteral("2.50000000 V"));
    ASSERT_TRUE(waitFor([&] { return MeanProbe::handler(*w) == nullptr && !boxes.seen.isEmpty(); }));
    EXPECT_EQ(MeanProbe::results(*w).mid(1), QStringList({"-", "-", "-", "-"}));
    ASSERT_EQ(boxes.seen.size(), 1);
    EXPECT_TRUE(boxes.seen.first().endsWith(folder + parts.first())) << boxes.seen.first().toStdString();
}

// With a 120 s pause the worker outlives its job. Destroying the window must still delete it,
// which the QPointer shows, in well under that pause.
TEST_F(MeanDialogTest, ClosingTheWindowDuringACalculationEndsAndFreesTheWorker)
{
    auto w = openMeanDialog();
    // The worker lingers after its job, so the window goes before the finish
    // arrives; closing does not wait out the pause.
    MeanProbe::setPause(*w, 120000);
    click(*w, sampleX(*w, 0, 1));
    click(*w, sampleX(*w, 0, 2));
    QPointer<MeanHandler> handler = MeanProbe::handler(*w);
    ASSERT_FALSE(handler.isNull());
    ASSERT_TRUE(waitFor([&] { return handler->isRunning(); }));
    QElapsedTimer closing;
    closing.start();
    // The MainWindow is destroyed here, with the worker still running.
    w.reset();
    EXPECT_TRUE(handler.isNull());
    EXPECT_LT(closing.elapsed(), 60000);
}

TEST_F(MeanDialogTest, EscapeTakesTheMarkersAwayAndDeleteCurvesDoesNotBringTheDialogBack)
{
    auto w = openMeanDialog();
    QDialog *dialog = MeanProbe::dialog(*w);
    ASSERT_NE(dialog, nullptr);
    click(*w, sampleX(*w, 0, 1));
    click(*w, sampleX(*w, 0, 3));
    // One vertical line per click: the start and the end of the interval.
    ASSERT_EQ(lineItems(*w), 2);

    QTest::keyClick(dialog, Qt::Key_Escape);
    settle();
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_FALSE(MeanProbe::open(*w));
    EXPECT_TRUE(MeanProbe::markers(*w).isEmpty());
    EXPECT_EQ(lineItems(*w), 0);
    // Clicks on the plot now measure nothing.
    click(*w, sampleX(*w, 0, 2));
    EXPECT_EQ(lineItems(*w), 0);

    // Removing a curve leaves the dialog closed.
    MessageBoxCloser boxes;
    // Only curve 0 is checked, so the deletion leaves two curves.
    PlotViewProbe::setCheckedAxes(*w, {0});
    MainWindowProbe::ui(*w)->actionDeleteCurves->trigger();
    settle();
    ASSERT_EQ(P::curveCount(*w), 2);
    EXPECT_FALSE(MeanProbe::open(*w));
    for (QDialog *d : w->findChildren<QDialog *>())
        EXPECT_FALSE(d->isVisible() && d->windowTitle() == dialog->windowTitle());
    EXPECT_EQ(lineItems(*w), 0);
}

// One click leaves a half-set interval, then the voltage curve is deleted. The dialog is rebuilt
// for the curves left, and the start line is gone with it.
TEST_F(MeanDialogTest, DeleteCurvesRebuildsAnOpenDialogAndClosesItWithTheLastCurve)
{
    auto w = openMeanDialog();
    MessageBoxCloser boxes;
    click(*w, sampleX(*w, 0, 1));
    PlotViewProbe::setCheckedAxes(*w, {0});
    MainWindowProbe::ui(*w)->actionDeleteCurves->trigger();
    settle();
    // The curves left are in Ah and A: one row, one marker, no line left over.
    ASSERT_TRUE(MeanProbe::open(*w));
    ASSERT_NE(MeanProbe::dialog(*w), nullptr);
    EXPECT_TRUE(MeanProbe::dialog(*w)->isVisible());
    // Index 1 is the A curve, moved from index 2 after curve 0 went; the Ah curve at index 0 still
    // gets no row.
    EXPECT_EQ(MeanProbe::rows(*w), QVector<int>({1}));
    EXPECT_EQ(MeanProbe::markers(*w).size(), 1);
    EXPECT_EQ(lineItems(*w), 0);

    PlotViewProbe::setCheckedAxes(*w, {0, 1});
    MainWindowProbe::ui(*w)->actionDeleteCurves->trigger();
    settle();
    ASSERT_EQ(P::curveCount(*w), 0);
    EXPECT_FALSE(MeanProbe::open(*w));
    EXPECT_FALSE(MeanProbe::dialog(*w) && MeanProbe::dialog(*w)->isVisible());
    EXPECT_TRUE(MeanProbe::markers(*w).isEmpty());
}

TEST_F(MeanDialogTest, EightChannelsWithLongNamesFitTheScreenWithEveryResult)
{
    auto w = startWithView();
    w->plotView()->openRecordInPlot(eightLongChannels());
    settle();
    ASSERT_EQ(P::curveCount(*w), 8);
    MeanProbe::setPause(*w, 0);
    // A place saved near the screen's right edge.
    const QRect screen = w->screen()->availableGeometry();
    // Set before the action fires, so the dialog opens at this saved place near the right edge and
    // must still end up fully on the screen.
    MeanProbe::savedPos(*w) = QPoint(screen.right() - 100, screen.top() + 50);
    MainWindowProbe::ui(*w)->actionMean->setEnabled(true);
    MainWindowProbe::ui(*w)->actionMean->trigger();
    settle();
    QDialog *dialog = MeanProbe::dialog(*w);
    ASSERT_NE(dialog, nullptr);
    // Samples 20 and 250 are 0.2 s and 2.5 s, an interval over which all eight channels have data.
    click(*w, sampleX(*w, 0, 20));
    click(*w, sampleX(*w, 0, 250));
    ASSERT_TRUE(waitFor([&] { return MeanProbe::handler(*w) == nullptr; }));
    settle();

    // Every mean has the same precision, currents and voltages alike.
    const QStringList results = MeanProbe::results(*w);
    ASSERT_EQ(results.size(), 8 + 3);
    // Exactly eight decimals, then a space and A or V. The currents, computed by the worker, must
    // match the voltages' format.
    const QRegularExpression mean(QStringLiteral("^-?[0-9]+\\.[0-9]{8} [AV]$"));
    for (int r = 0; r < 8; ++r)
        EXPECT_TRUE(mean.match(results[r]).hasMatch()) << r << " " << results[r].toStdString();
    // Four current channels: four parts in each delta row.
    EXPECT_EQ(results[8].count(QStringLiteral(" / ")), 3) << results[8].toStdString();

    // The dialog keeps to the screen, and what its table holds can be
    // reached there: shown whole or scrolled to.
    const QRect frame = dialog->frameGeometry();
    EXPECT_TRUE(screen.contains(frame)) << frame.x() << "," << frame.y() << " " << frame.width() << "x"
                                        << frame.height();
    auto *scroll = dialog->findChild<QScrollArea *>();
    ASSERT_NE(scroll, nullptr);
    QWidget *table = scroll->widget();
    // The table is at least as wide as its minimum size hint, so its columns are never squeezed
    // below what they need.
    EXPECT_GE(table->width(), table->minimumSizeHint().width());
    for (QLabel *label : table->findChildren<QLabel *>()) {
        if (!label->isVisible())
            continue;
        if (auto *name = qobject_cast<ElidedLabel *>(label)) {
            // A name shows its start and end; the whole name is its tooltip.
            EXPECT_EQ(name->text().size(), 300);
            EXPECT_TRUE(name->shownText().startsWith(QStringLiteral("Start"))) << name->shownText().toStdString();
            EXPECT_TRUE(name->shownText().contains(QStringLiteral("_End"))) << name->shownText().toStdString();
            EXPECT_FALSE(name->toolTip().isEmpty());
            continue;
        }
        // Every other text is there whole.
        EXPECT_GE(label->width(), label->sizeHint().width()) << label->text().toStdString();
    }
}

using LongNamesTest = MeanDialogTest;

// Whichever form the open read last, each channel's files are found under
// its own: the mean current and the charge are computed, and every channel's
// parts are named in its own form.
TEST_F(MeanDialogTest, ChannelsOfBothNameFormsAreEachReadUnderTheirOwn)
{
    // The power's part files carry the unit in their names, the others do not. Each channel's
    // files must be found under its own stem, whichever form was loaded last.
    auto w = startWithView();
    w->plotView()->openRecordInPlot(bothNameForms());
    settle();
    ASSERT_EQ(P::curveCount(*w), 3);
    const RecordData &index = w->openRecording()->index();
    EXPECT_EQ(index.partStem(0), "CHANNEL_0");
    EXPECT_EQ(index.partStem(1), "CHANNEL_1");
    EXPECT_EQ(index.partStem(2), "CHANNEL_2_W");
    const CurveTable *curves = w->plotView()->readCurves();
    ASSERT_NE(curves, nullptr);
    for (int c = 0; c < 3; ++c) {
        const std::optional<QStringList> files = w->openRecording()->channelFiles(*curves, c);
        ASSERT_TRUE(files && files->size() == 1) << c;
        // channel(c) maps a curve to its recording channel, so the expected name follows the index
        // rather than the curve order.
        EXPECT_EQ(QFileInfo(files->first()).fileName(),
                  QString::fromStdString(index.partStem(curves->channel(c))) + QStringLiteral(".0_0"));
    }

    MeanProbe::setPause(*w, 0);
    MainWindowProbe::ui(*w)->actionMean->setEnabled(true);
    MainWindowProbe::ui(*w)->actionMean->trigger();
    settle();
    // Samples 50 and 150 are 0.5 s and 1.5 s, so the charge is 1 A for one second, as for the
    // raw-log recording.
    click(*w, sampleX(*w, 0, 50));
    click(*w, sampleX(*w, 0, 150));
    ASSERT_TRUE(waitFor([&] { return MeanProbe::handler(*w) == nullptr; }));
    const QStringList results = MeanProbe::results(*w);
    ASSERT_EQ(results.size(), 3 + 3);
    EXPECT_EQ(results.at(0), QStringLiteral("1.00000000 A"));
    EXPECT_EQ(results.at(1), QStringLiteral("11.00000000 V"));
    EXPECT_EQ(results.at(2), QStringLiteral("12.00000000 W"));
    // 1 A for one second.
    EXPECT_EQ(results.mid(3), QStringList({"0.000277778 Ah", "0 Ah", "0.000277778 Ah"}));
}

// The functions dialog is modal, so its checks run inside the ModalDriver's callback while it is
// open, and that callback rejects it to end the test.
TEST_F(LongNamesTest, TheFunctionsDialogsListsAreNotWidenedAndShowEachNamesStartAndEnd)
{
    auto w = startWithView();
    w->plotView()->openRecordInPlot(eightLongChannels());
    settle();
    ASSERT_EQ(P::curveCount(*w), 8);
    ModalDriver driver;
    bool seen = false;
    driver.onDialog = [&](QDialog *dialog) {
        // The driver hands over every modal dialog that is not a message box; only the functions
        // dialog is checked.
        if (dialog != DerivedProbe::functionsDialog(*w))
            return;
        seen = true;
        auto *combo = qobject_cast<ElidedComboBox *>(DerivedProbe::combo2(*w));
        ASSERT_NE(combo, nullptr);
        // The lists take the room of a short name, not of the long ones: the
        // dialog is no wider than with names of 32 characters.
        const int whole = combo->fontMetrics().horizontalAdvance(longName(3));
        // A third of the full name's width is about 100 characters' worth, so the combo is not
        // sized to its long items.
        EXPECT_LT(combo->width(), whole / 3);
        EXPECT_LT(dialog->width(), whole);
        combo->setCurrentIndex(3);
        const QString shown = combo->shownText();
        EXPECT_TRUE(shown.startsWith(QStringLiteral("Start3_"))) << shown.toStdString();
        EXPECT_TRUE(shown.endsWith(QStringLiteral("_End3x"))) << shown.toStdString();
        EXPECT_EQ(combo->currentText(), longName(3));
        EXPECT_EQ(combo->itemData(3, Qt::ToolTipRole).toString(), evplot::toolTipLines(longName(3)));
        dialog->reject();
    };
    DerivedProbe::openCalculate(*w);
    EXPECT_TRUE(seen);
}

// A dictionary that is missing, or that is no file, is named once per
// opening by Mean/Delta over every interval and current, the way the open
// named it.
TEST_F(MeanDialogTest, WithoutADictionaryEveryIntervalOverEveryCurrentSaysItOnce)
{
    // Runs once with the dictionary deleted and once with a folder in its place. Each run opens
    // the recording freshly, so each collects its own boxes.
    for (const bool asFolder : {false, true}) {
        SCOPED_TRACE(asFolder ? "Dict.lib is a folder" : "Dict.lib is missing");
        const QString record = eightLongChannels();
        const QString dictionary = QFileInfo(record).absolutePath() + QStringLiteral("/Dict.lib");
        // The removal must succeed, so the dictionary eightLongChannels wrote is this Dict.lib.
        ASSERT_TRUE(QFile::remove(dictionary));
        if (asFolder)
            ASSERT_TRUE(QDir().mkdir(dictionary));
        auto w = startWithView();
        MessageBoxCloser boxes;
        w->plotView()->openRecordInPlot(record);
        settle();
        ASSERT_EQ(P::curveCount(*w), 8);
        MeanProbe::setPause(*w, 0);
        MainWindowProbe::ui(*w)->actionMean->setEnabled(true);
        MainWindowProbe::ui(*w)->actionMean->trigger();
        settle();
        ASSERT_NE(MeanProbe::dialog(*w), nullptr);
        // Two intervals, each over four current channels read from their files.
        for (int first : {20, 100}) {
            click(*w, sampleX(*w, 0, first));
            click(*w, sampleX(*w, 0, first + 50));
            ASSERT_TRUE(waitFor([&] { return MeanProbe::handler(*w) == nullptr; }));
            settle();
        }
        EXPECT_EQ(MeanProbe::calculations(*w), 2);
        const QString reason = asFolder ? dictionary + QStringLiteral(": is a folder, not a file")
                                        : QStringLiteral("The file dictionary (Dict.lib) of the recording was not found.");
        // The open's warning and Mean/Delta's error name it alike.
        QStringList expected{QStringLiteral("Error | ") + reason};
        // Only the folder case makes the open warn; a missing dictionary is reported only by
        // Mean/Delta's error.
        if (asFolder)
            expected.prepend(QStringLiteral("Warning | ") + reason);
        EXPECT_EQ(boxes.seen, expected);
    }
}
