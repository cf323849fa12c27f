// The averaging and functions dialogs, the name dialogs, temporary curves and
// math-tool results on a recording written by our own raw-log import.
#include "derived_fixture.h"

#include "common/refusingfolder.h"
#include "common/languagetexts.h"
#include "common/settingscopies.h"

#include "analysis/averagehandler.h"
#include "app/mainwindow_form.h"
#include "mathtool/mathtool.h"
#include "plot/graphicconfig.h"
#include "recording/format/latin1text.h"
#include "recording/format/rawlog.h"
#include "recording/format/rawlogwriter.h"
#include "recording/output/recordinghold.h"
#include "core/language.h"
#include "core/numberfield.h"
#include "core/translation.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

#include <unistd.h>

namespace {

using P = PlotViewProbe;
using D = DerivedProbe;
using V = QVector<double>;

// Imports the same six-channel raw log into a fresh recording for every test, and drives the
// dialogs by finding their buttons through translated texts.
class DerivedTest : public PlotViewTest
{
protected:
    // Channels: 0 V, 1 A, 2 mA, 3 mV, 4 V, 5 degC; a sample every second.
    QString importRecording(int samples = 40)
    {
        // With a scale of 1 to 1000, channel 0's raw (i + 1) * 1000 reads as 1 to 40 V, and
        // channel 1's 2000 reads as 2 A.
        recording::RawLogWriter log;
        log.time(2013, 7, 4, 9, 0, 0);
        const char *units[] = {"V", "A", "mA", "mV", "V", "C"};
        for (int c = 0; c < 6; ++c)
            log.scale(c, 1, 1000, units[c]);
        for (int i = 0; i < samples; ++i) {
            // One tick count per second, so sample i is i seconds after the start time.
            const std::uint32_t tick = std::uint32_t(i) * recording::kTicksPerSecond;
            log.sample(0, (i + 1) * 1000, 0, tick);
            log.sample(1, 2000, 0, tick);
            log.sample(2, 500, 0, tick);
            log.sample(3, 3000, 0, tick);
            log.sample(4, 12000, 0, tick);
            log.sample(5, 21000, 0, tick);
        }
        // Imports through the program's own raw-log import and returns the new index path.
        return importRawLog(log, QStringLiteral("derived"));
    }

    // Imports and opens the recording and checks the curve count. The pauses are set to 0 after
    // opening, so later jobs end at once.
    std::unique_ptr<MainWindow> openRecording(int expectedCurves = 6)
    {
        auto w = startWithView();
        recordPath = importRecording();
        w->plotView()->openRecordInPlot(recordPath);
        settle();
        EXPECT_EQ(P::curveCount(*w), expectedCurves);
        D::setPauses(*w, 0);
        return w;
    }

    // Clicks every push button whose text is the translated start label, so the loaded language
    // must match the one the dialog was built with.
    static void clickStart(QDialog *d)
    {
        for (QPushButton *b : d->findChildren<QPushButton *>())
            if (b->text() == tk("Tk:Evrin-Viewer:FUNCTIONS_START_BUTTON"))
                b->click();
    }
    // Unchecks every result first, so only the listed indexes remain checked.
    static void checkItems(MainWindow &w, std::initializer_list<int> items)
    {
        for (int k = 0; k < D::results(w)->count(); ++k)
            D::results(w)->item(k)->setCheckState(Qt::Unchecked);
        for (int k : items)
            D::results(w)->item(k)->setCheckState(Qt::Checked);
    }
    // Power of 2 A (channel 1) and 1..40 V (channel 0), read from the files.
    static void startPowerFromFiles(MainWindow &w, QDialog *d)
    {
        // Power with results 0 and 2 checked, 2 A from the first list and 1 to 40 V from the
        // second, both scales 1, read from the files; the tests expect a total of 2 to 80.
        D::power(w)->click();
        checkItems(w, {0, 2});
        D::combo1(w)->setCurrentIndex(1);
        D::combo2(w)->setCurrentIndex(0);
        D::scale1(w)->setText(QStringLiteral("1"));
        D::scale2(w)->setText(QStringLiteral("1"));
        D::filesRadio(w)->setChecked(true);
        clickStart(d);
    }
    // Accepts a name dialog through its translated choose-name button.
    static void confirm(QDialog *d)
    {
        for (QPushButton *b : d->findChildren<QPushButton *>())
            if (b->text() == tk("Tk:Evrin-Viewer:CHOOSE_NAME"))
                b->click();
    }

    // Set by openRecording; the tests read the index file at this path before and after each job.
    QString recordPath;
};

} // namespace

// Every result of every function is shown whole in each language ("Power
// positive" was cut to "Power p"), and choosing another function does not
// resize the dialog under the mouse.
TEST_F(DerivedTest, TheResultListShowsEveryResultWhole)
{
    auto w = openRecording();
    // Puts the original translation table back at the end of the scope, even when an assertion
    // returns early.
    struct Restore
    {
        TranslationTable saved = TranslationDictionary;
        ~Restore() { TranslationDictionary = saved; }
    } restore;
    // Each of the three languages is loaded in turn into a cleared table.
    for (const char *code : {"ENG", "GER", "PTB"}) {
        SCOPED_TRACE(code);
        TranslationDictionary.clear();
        // 0 means the language file was loaded.
        ASSERT_EQ(loadLanguageFile(QStringLiteral(EVRIN_DIST_DIR "/Lang/LANG_%1.txt").arg(QLatin1String(code))), 0);
        ModalDriver driver;
        int checked = 0;
        // Called for each dialog the driver sees; only the functions dialog is handled.
        driver.onDialog = [&](QDialog *d) {
            if (d != D::functionsDialog(*w))
                return;
            QListWidget *list = D::results(*w);
            // Saved so that choosing another function can be checked not to resize the dialog.
            const QSize size = d->size();
            for (QRadioButton *function : {D::charge(*w), D::power(*w), D::energy(*w)}) {
                function->click();
                QApplication::processEvents();
                // Each function offers exactly 3 results.
                ASSERT_EQ(list->count(), 3);
                // The room is the list's viewport width, the part the items are drawn in.
                const int room = list->viewport()->width();
                for (int k = 0; k < list->count(); ++k) {
                    const QString text = list->item(k)->text();
                    EXPECT_LE(list->fontMetrics().horizontalAdvance(text), room) << text.toStdString();
                    // With its check box: the item as it is drawn.
                    EXPECT_LE(list->sizeHintForIndex(list->model()->index(k, 0)).width(), room)
                        << text.toStdString();
                    // Reaches 3 functions times 3 results, 9, for each language.
                    ++checked;
                }
                EXPECT_EQ(d->size(), size);
            }
            // Rejecting closes the dialog, so openCalculate returns.
            d->reject();
        };
        D::openCalculate(*w);
        EXPECT_EQ(checked, 9);
    }
}

TEST_F(DerivedTest, TheNineStartChecksOfTheFunctionsDialog)
{
    auto w = openRecording();
    ModalDriver driver;
    // One entry per start press: the boxes seen joined by '|', or "-" when none came.
    QStringList refused;
    bool tempAdded = false;
    driver.onDialog = [&](QDialog *d) {
        // Name dialogs are accepted at once, so the last, accepted step can finish.
        if (d == D::nameDialog(*w) || d == D::namesDialog(*w)) {
            confirm(d);
            return;
        }
        if (d != D::functionsDialog(*w))
            return;
        // Temporary curves and the second list's state are not offered.
        EXPECT_EQ(D::combo1(*w)->count(), 6);
        EXPECT_FALSE(D::charge(*w)->isChecked() || D::power(*w)->isChecked() || D::energy(*w)->isChecked());
        EXPECT_EQ(D::results(*w)->count(), 0);
        // Clears the boxes seen so far, presses start and keeps only the boxes this press
        // produced.
        auto step = [&](const std::function<void()> &setUp) {
            setUp();
            driver.take();
            clickStart(d);
            const QStringList seen = driver.take();
            refused << (seen.isEmpty() ? QStringLiteral("-") : seen.join(QLatin1Char('|')));
        };
        // In order, the presses meet CALC_INFO_1 to CALC_INFO_6, then the diagram errors 28, 29
        // twice and 30, and finally none.
        step([] {});                                                        // 1
        step([&] { D::charge(*w)->click(); });                              // 2
        // Charge takes one channel, so the second list and its scale are disabled.
        EXPECT_FALSE(D::combo2(*w)->isEnabled());
        EXPECT_FALSE(D::scale2(*w)->isEnabled());
        step([&] { checkItems(*w, {0}); D::scale1(*w)->clear(); });         // 3
        step([&] {                                                          // 4
            D::scale1(*w)->setText(QStringLiteral("1"));
            D::power(*w)->click();
            checkItems(*w, {0, 2});
            D::scale2(*w)->clear();
        });
        step([&] {                                                          // 5
            D::scale2(*w)->setText(QStringLiteral("0.001"));
            // An auto-exclusive radio button cannot be unchecked by itself; turning that off
            // leaves neither source chosen.
            D::filesRadio(*w)->setAutoExclusive(false);
            D::filesRadio(*w)->setChecked(false);
        });
        step([&] {                                                          // 6: 6 curves + 3 parts
            D::curveRadio(*w)->setChecked(true);
            checkItems(*w, {0, 1, 2});
        });
        step([&] {                                                          // 7: charge of a voltage
            D::charge(*w)->click();
            checkItems(*w, {0});
            D::combo1(*w)->setCurrentIndex(0);
        });
        step([&] {                                                          // 8: two currents
            D::power(*w)->click();
            checkItems(*w, {2});
            D::combo1(*w)->setCurrentIndex(1);
            D::combo2(*w)->setCurrentIndex(2);
        });
        // Same setup as the step before, but with the same channel in both lists; it is refused
        // with the same error.
        step([&] { D::combo2(*w)->setCurrentIndex(1); });                   // 8: the same channel twice
        step([&] {                                                          // 9: two voltages
            D::energy(*w)->click();
            checkItems(*w, {2});
            D::combo1(*w)->setCurrentIndex(0);
            D::combo2(*w)->setCurrentIndex(4);
        });
        // Voltage in the first list, current in the second: accepted, from
        // the curves, as a temporary curve named in the multi-name dialog.
        step([&] {
            D::power(*w)->click();
            checkItems(*w, {0, 2});
            D::combo1(*w)->setCurrentIndex(0);
            D::combo2(*w)->setCurrentIndex(1);
            D::scale2(*w)->setText(QStringLiteral("1"));
        });
        // Set only after every step ran, so the assertion below proves the functions dialog was
        // driven.
        tempAdded = true;
    };
    D::openCalculate(*w);
    ASSERT_TRUE(tempAdded);
    const QStringList expected = {tk("Tk:Evrin-Viewer:CALC_INFO_1"), tk("Tk:Evrin-Viewer:CALC_INFO_2"),
                                  tk("Tk:Evrin-Viewer:CALC_INFO_3"), tk("Tk:Evrin-Viewer:CALC_INFO_4"),
                                  tk("Tk:Evrin-Viewer:CALC_INFO_5"), tk("Tk:Evrin-Viewer:CALC_INFO_6"),
                                  tk("Tk:Evrin-Viewer:MATH_TOOL_DIAGRAM_ERROR_28"),
                                  tk("Tk:Evrin-Viewer:MATH_TOOL_DIAGRAM_ERROR_29"),
                                  tk("Tk:Evrin-Viewer:MATH_TOOL_DIAGRAM_ERROR_29"),
                                  tk("Tk:Evrin-Viewer:MATH_TOOL_DIAGRAM_ERROR_30"),
                                  QStringLiteral("-")};
    EXPECT_EQ(refused, expected);
    // Power of 2 A and 1..40 V: positive and total as temporary curves.
    ASSERT_EQ(P::curveCount(*w), 8);
    EXPECT_EQ(D::temporary(*w).mid(6), QList<int>({1, 1}));
    // Temporary curves have no channel in the recording, shown as -1.
    EXPECT_EQ(P::channels(*w).mid(6), QList<int>({-1, -1}));
    EXPECT_EQ(titles(*w).mid(6), QStringList({tk("Tk:Evrin-Viewer:POWER_POS"), tk("Tk:Evrin-Viewer:POWER_TOT")}));
    const auto *total = P::curves(*w).at(7);
    ASSERT_EQ(int(total->dataSize()), 40);
    // 2 A times 1 V at the first sample, and 2 A times 40 V at the last.
    EXPECT_DOUBLE_EQ(total->sample(0).y(), 2.0);
    EXPECT_DOUBLE_EQ(total->sample(39).y(), 80.0);
}

TEST_F(DerivedTest, NameDialogsRefuseEmptyClashingAndControlNamesAndAFrameCloseIsACancel)
{
    auto w = openRecording();
    // A name the recording already has, used for the clash checks.
    const QString existing = titles(*w).at(0);
    ModalDriver driver;
    QStringList single;
    driver.onDialog = [&](QDialog *d) {
        // Empty, taken and containing a tab: each is refused with its own box, and the dialog
        // stays open.
        for (const QString &name : {QString(), existing, QStringLiteral("a\tb")}) {
            D::nameEdit(*w)->setText(name);
            confirm(d);
            single << driver.take().join(QLatin1Char('|'));
            EXPECT_TRUE(d->isVisible());
        }
        // Letter case makes another name.
        D::nameEdit(*w)->setText(existing.toUpper() == existing ? existing.toLower() : existing.toUpper());
        confirm(d);
    };
    EXPECT_TRUE(w->analysisTools()->showNewChannelNameDialog(QStringLiteral("x")));
    EXPECT_EQ(single, QStringList({tk("Tk:Evrin-Viewer:CONFIRM_FUNC_NAME_3"),
                                   tk("Tk:Evrin-Viewer:NEW_CHAN_NAME_WARNING"),
                                   tk("Tk:Evrin-Viewer:NAME_CONTROL_CHARS")}));

    // Closing by the frame counts as a cancel, so the call returns false.
    driver.onDialog = [&](QDialog *d) { d->close(); };
    EXPECT_FALSE(w->analysisTools()->showNewChannelNameDialog(QStringLiteral("x")));

    // Multi-name: part 2 clashes; an empty disabled field is refused too.
    QStringList multi;
    // Parts 1 and 2 are checked; part 3 is not, so its field is disabled.
    D::checkedParts(*w) = {true, true, false};
    driver.onDialog = [&](QDialog *d) {
        const auto edits = D::nameEdits(*w);
        EXPECT_TRUE(edits.at(0)->isEnabled());
        EXPECT_FALSE(edits.at(2)->isEnabled());
        // A clash in the second field gives the box with " 2 " between the two texts.
        edits.at(1)->setText(existing);
        confirm(d);
        multi << driver.take().join(QLatin1Char('|'));
        edits.at(1)->setText(QStringLiteral("fine"));
        // An empty disabled field is refused with the same box as an empty name.
        edits.at(2)->clear();
        confirm(d);
        multi << driver.take().join(QLatin1Char('|'));
        // A clashing name in a disabled field does not stop the accept.
        edits.at(2)->setText(existing); // disabled: not compared
        // Two fields may carry the same name.
        edits.at(0)->setText(QStringLiteral("fine"));
        confirm(d);
    };
    EXPECT_TRUE(w->analysisTools()->askNewChannelName({"a", "b", "c"}, 1));
    EXPECT_EQ(multi, QStringList({tk("Tk:Evrin-Viewer:CONFIRM_FUNC_NAME_1") + QStringLiteral(" 2 ")
                                      + tk("Tk:Evrin-Viewer:CONFIRM_FUNC_NAME_2"),
                                  tk("Tk:Evrin-Viewer:CONFIRM_FUNC_NAME_3")}));
    driver.onDialog = [&](QDialog *d) { d->close(); };
    EXPECT_FALSE(w->analysisTools()->askNewChannelName({"a"}, 0));

    // A long proposed name is shown whole, in either dialog.
    const QString longName = tk("Tk:Evrin-Viewer:ROLL_MEAN_FUNC_NAME_1") + QStringLiteral(" 9000000 - Temperature ")
                             + tk("Tk:Evrin-Viewer:ROLL_MEAN_FUNC_NAME_2");
    int seen = 0;
    // The whole text fits into the edit's contents, and the edit's right edge lies within its
    // window.
    auto wholeNameShown = [&](QLineEdit *edit) {
        ++seen;
        EXPECT_EQ(edit->text(), longName);
        EXPECT_GE(edit->contentsRect().width(), edit->fontMetrics().horizontalAdvance(longName));
        EXPECT_LE(edit->mapTo(edit->window(), edit->rect().topRight()).x(), edit->window()->width());
    };
    driver.onDialog = [&](QDialog *d) {
        wholeNameShown(D::nameEdit(*w));
        d->close();
    };
    // Closed by the frame after the check, so both calls return false.
    EXPECT_FALSE(w->analysisTools()->showNewChannelNameDialog(longName));
    driver.onDialog = [&](QDialog *d) {
        wholeNameShown(D::nameEdits(*w).at(0));
        d->close();
    };
    EXPECT_FALSE(w->analysisTools()->askNewChannelName({longName}, 0));
    EXPECT_EQ(seen, 2);
}

TEST_F(DerivedTest, TemporaryCurvesTakeTheirOwnAxisAndAFlatOneGetsPlusMinusFive)
{
    auto w = openRecording();
    // The flat curve's values are all 7, so its axis gets 7 minus 5 to 7 plus 5.
    w->plotView()->addCalculatedCurve(V({100, 200, 300}), V({7, 7, 7}), QStringLiteral("W"), QStringLiteral("flat"));
    ASSERT_EQ(P::curveCount(*w), 7);
    EXPECT_DOUBLE_EQ(axisLower(*w, 6), 2.0);
    EXPECT_DOUBLE_EQ(axisUpper(*w, 6), 12.0);
    // Axis 20 follows the x values of the newest calculated curve: 100 to 300 here, then 400 to
    // 500 after the second one.
    EXPECT_DOUBLE_EQ(axisLower(*w, 20), 100.0);
    EXPECT_DOUBLE_EQ(axisUpper(*w, 20), 300.0);
    EXPECT_EQ(P::titles(*w).at(6), QStringLiteral("flat [W]"));
    w->plotView()->addCalculatedCurve(V({400, 500}), V({1, 3}), QStringLiteral("W"), QStringLiteral("second"));
    EXPECT_DOUBLE_EQ(axisLower(*w, 20), 400.0);
    EXPECT_DOUBLE_EQ(axisUpper(*w, 20), 500.0);
    // The second curve's own axis starts at its lowest value, 1.
    EXPECT_DOUBLE_EQ(axisLower(*w, 7), 1.0);
    EXPECT_EQ(D::temporary(*w), QList<int>({0, 0, 0, 0, 0, 0, 1, 1}));
    // The averaging dialog has no room left.
    ModalDriver driver;
    // With the extra curves, opening the averaging brings only the warning box.
    D::openAveraging(*w);
    waitUntil([&] { return !driver.boxes.isEmpty(); });
    EXPECT_EQ(driver.take(), QStringList({tk("Tk:Evrin-Viewer:ROLL_MEAN_WARNING_1")}));
}

TEST_F(DerivedTest, BlockAverageFromFilesIsWrittenAndTheRecordingReopens)
{
    auto w = openRecording();
    ModalDriver driver;
    bool named = false;
    driver.onDialog = [&](QDialog *d) {
        if (d == D::averageDialog(*w)) {
            // Depth 4 over channel 0, the 1 to 40 V ramp, as a block mean from the files.
            D::depth(*w)->setValue(4);
            D::averageCombo(*w)->setCurrentIndex(0);
            for (QPushButton *b : d->findChildren<QPushButton *>())
                if (b->text() == tk("Tk:Evrin-Viewer:MEAN_VALUE_CALC_BUTTON"))
                    b->click();
        } else if (d == D::nameDialog(*w)) {
            // The proposed name carries the depth and the unit.
            EXPECT_EQ(D::nameEdit(*w)->text(), tk("Tk:Evrin-Viewer:ROLL_MEAN_FUNC_NAME_2") + QStringLiteral(" 4 - V"));
            D::nameEdit(*w)->setText(QStringLiteral("Avg4"));
            named = true;
            confirm(d);
        }
    };
    D::openAveraging(*w);
    // Done once the name was given, the job has ended and the new curve is shown.
    waitUntil([&] { return named && !D::job(*w) && titles(*w).contains(QStringLiteral("Avg4")); });
    ASSERT_TRUE(named);
    EXPECT_TRUE(titles(*w).contains(QStringLiteral("Avg4"))) << titles(*w).join('|').toStdString();
    EXPECT_TRUE(driver.boxes.contains(tk("Tk:Evrin-Viewer:EXPORT_INFO_FUNC_MSG")));
    const QByteArray record = testutil::readFile(recordPath);
    // Written as channel 6, the next number after the six recorded ones.
    EXPECT_TRUE(record.contains("[CHANNEL_6]"));
    GraphicConfig config(QFileInfo(recordPath).path());
    bool found = false;
    for (int p = 0; p < config.recordCount(); ++p)
        if (config.channelName(p) == QStringLiteral("Avg4")) {
            found = true;
            EXPECT_EQ(config.channelIndex(p), 6);
            EXPECT_DOUBLE_EQ(config.channelYMin(p), 2.5); // mean of 1..4
            // Nine block means step by 4, from 2.5 (samples 1 to 4) to 34.5 (samples 33 to 36).
            EXPECT_DOUBLE_EQ(config.channelYMax(p), 34.5);
        }
    EXPECT_TRUE(found);
    // The new curve: 39 / 4 = 9 points, the first at the fifth sample.
    const int c = titles(*w).indexOf(QStringLiteral("Avg4"));
    ASSERT_GE(c, 0);
    EXPECT_EQ(int(P::curves(*w).at(c)->dataSize()), 9);
    EXPECT_DOUBLE_EQ(P::curves(*w).at(c)->sample(0).y(), 2.5);
    // The first mean sits at the time of the fifth sample.
    EXPECT_DOUBLE_EQ(P::curves(*w).at(c)->sample(0).x(), P::curves(*w).at(0)->sample(4).x());
    // A picture of the window for a look by eye.
    if (qEnvironmentVariableIsSet("EVRIN_DERIVED_SHOT"))
        w->grab().save(qEnvironmentVariable("EVRIN_DERIVED_SHOT"));
}

TEST_F(DerivedTest, AnEmptyResultOrACancelledNameWritesNothing)
{
    auto w = openRecording();
    const QByteArray before = testutil::readFile(recordPath);
    ModalDriver driver;
    int names = 0;
    driver.onDialog = [&](QDialog *d) {
        if (d == D::averageDialog(*w)) {
            // A block of 100 from the curve, over 40 samples, yields no value.
            D::depth(*w)->setValue(100); // more than the 40 samples
            D::fromCurve(*w)->setChecked(true);
            for (QPushButton *b : d->findChildren<QPushButton *>())
                if (b->text() == tk("Tk:Evrin-Viewer:MEAN_VALUE_CALC_BUTTON"))
                    b->click();
        } else if (d == D::nameDialog(*w)) {
            // The name comes first: the mean is written while it is computed.
            ++names;
            // Accepting the name lets the computation run; it then finds the empty result.
            confirm(d);
        }
    };
    D::openAveraging(*w);
    waitUntil([&] { return !driver.boxes.isEmpty(); });
    // The empty result gives a single box, after the name was asked once.
    EXPECT_EQ(driver.take(), QStringList({tk("Tk:Evrin-Viewer:DERIVED_EMPTY_RESULT")}));
    EXPECT_EQ(names, 1);
    settle();
    // An empty result leaves the index as it was.
    EXPECT_EQ(testutil::readFile(recordPath), before);

    // Rolling from the curve, the name dialog closed by its frame.
    driver.forget(D::averageDialog(*w));
    driver.onDialog = [&](QDialog *d) {
        if (d == D::averageDialog(*w)) {
            // A rolling mean of depth 3 from the curve, this time with the name dialog closed by
            // its frame.
            D::depth(*w)->setValue(3);
            D::fromCurve(*w)->setChecked(true);
            for (QPushButton *b : d->findChildren<QPushButton *>())
                if (b->text() == tk("Tk:Evrin-Viewer:ROLL_MEAN_CALC_BUTTON"))
                    b->click();
        } else if (d == D::nameDialog(*w)) {
            ++names;
            d->close();
            QDialog *averaging = D::averageDialog(*w);
            // Queued so it runs once the averaging dialog is shown again after the cancelled name;
            // it checks the dialog is visible and closes it.
            QTimer::singleShot(0, averaging, [averaging] {
                EXPECT_TRUE(averaging->isVisible());
                averaging->close();
            });
        }
    };
    D::openAveraging(*w);
    // The cancelled name leads back to the averaging dialog, which still
    // takes another try or a close; the call returns when it is closed.
    EXPECT_EQ(names, 2);
    settle();
    // A cancelled name computes nothing.
    EXPECT_EQ(D::tools(*w).rollingAverageHandler(), nullptr);
    EXPECT_TRUE(driver.take().isEmpty());
    EXPECT_EQ(D::job(*w), nullptr);
    EXPECT_EQ(testutil::readFile(recordPath), before);
}

// A rolling average deeper than the channel's samples is said so before the
// name is asked or anything computed; No computes nothing.
TEST_F(DerivedTest, ARollingAverageDeeperThanTheChannelAsksFirst)
{
    auto w = openRecording();
    const QByteArray before = testutil::readFile(recordPath);
    // asked tells whether the deeper-than-channel question must appear, and named whether the name
    // dialog must open after the answer.
    struct Case { bool fromCurve; int depth; QMessageBox::StandardButton answer; bool asked; bool named; };
    const Case cases[] = {
        {false, 100, QMessageBox::No, true, false},
        {true, 100, QMessageBox::No, true, false},
        {true, 100, QMessageBox::Yes, true, true},
        {false, 40, QMessageBox::No, false, true}, // as deep as the 40 samples
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.depth);
        SCOPED_TRACE(c.fromCurve);
        ModalDriver driver;
        // The driver answers the question box with this button.
        driver.answer = c.answer;
        bool named = false;
        driver.onDialog = [&](QDialog *d) {
            if (d == D::averageDialog(*w)) {
                D::depth(*w)->setValue(c.depth);
                if (c.fromCurve)
                    D::fromCurve(*w)->setChecked(true);
                for (QPushButton *b : d->findChildren<QPushButton *>())
                    if (b->text() == tk("Tk:Evrin-Viewer:ROLL_MEAN_CALC_BUTTON"))
                        b->click();
                // Queued after the click, so the averaging dialog closes and openAveraging returns
                // once the question and the name are dealt with.
                QTimer::singleShot(0, d, [d] { d->close(); });
            } else if (d == D::nameDialog(*w)) {
                named = true;
                // Closing the name dialog cancels it, so even an answered Yes computes nothing.
                d->close(); // a cancelled name computes nothing
            }
        };
        D::openAveraging(*w);
        settle();
        // The question names the depth asked and the channel's 40 samples.
        const QString question = tk("Tk:Evrin-Viewer:ROLL_MEAN_DEEPER_THAN_CHANNEL").arg(c.depth).arg(40);
        EXPECT_EQ(driver.take(), c.asked ? QStringList{question} : QStringList());
        EXPECT_EQ(named, c.named);
        // In every case nothing is computed and the index stays the same.
        EXPECT_EQ(D::tools(*w).rollingAverageHandler(), nullptr);
        EXPECT_EQ(testutil::readFile(recordPath), before);
    }
}

// The report after channels were written says what was left out: lines of
// the source files that were no sample ("nan"), values that were no number.
TEST_F(DerivedTest, TheReportOfWrittenChannelsCountsWhatWasLeftOut)
{
    auto w = openRecording();
    ModalDriver driver;
    // A successful result with nothing left out gives only the plain report.
    recording::DerivedChannelsResult written;
    written.ok = true;
    w->analysisTools()->addWrittenChannels(written);
    settle();
    EXPECT_EQ(driver.take(), QStringList{tk("Tk:Evrin-Viewer:EXPORT_INFO_FUNC_MSG")});
    written.skippedSamples = 2;
    // With skipped samples and the counts 3 and 1, the report gains a blank line and
    // DERIVED_LEFT_OUT with 3 in both places.
    w->analysisTools()->addWrittenChannels(written, 3, 1);
    settle();
    EXPECT_EQ(driver.take(), QStringList{tk("Tk:Evrin-Viewer:EXPORT_INFO_FUNC_MSG") + QStringLiteral("\n\n")
                                         + tk("Tk:Evrin-Viewer:DERIVED_LEFT_OUT").arg(3).arg(3)});
}

TEST_F(DerivedTest, MathToolResultsBecomeChannelsOfTheRecording)
{
    auto w = openRecording();
    MathTool *tool = D::mathTool(*w);
    ASSERT_NE(tool, nullptr);
    // The results are placed just after the first sample time.
    const double t0 = P::curves(*w).at(0)->sample(0).x();
    ModalDriver driver;
    QVector<bool> enabled;
    driver.onDialog = [&](QDialog *d) {
        if (d == D::namesDialog(*w)) {
            // Records which name fields are enabled when the names dialog opens.
            for (QLineEdit *e : D::nameEdits(*w))
                enabled << e->isEnabled();
            confirm(d);
        }
    };
    // A charge whose negative part was not chosen: emptied by the tool, so
    // the positive part and the total are written as channels 6 and 7.
    tool->setResultChosen(1, false);
    // Charge results in Ah: positive at t0 + 1 and t0 + 2, negative at t0 + 3, total at all three.
    tool->storeResults(2, QStringLiteral("Ah"), V({t0 + 1, t0 + 2}), V({1, 2}), V({t0 + 3}), V({-1}),
                       V({t0 + 1, t0 + 2, t0 + 3}), V({1, 2, 1}));
    // The unchosen negative part is emptied by the tool.
    EXPECT_TRUE(tool->negativeResultTimes().isEmpty());
    // The total's largest value among 1, 2 and 1.
    EXPECT_EQ(tool->totalResultMax(), 2.0);
    waitUntil([&] { return !D::job(*w) && titles(*w).contains(tk("Tk:Evrin-Viewer:TOTAL")); });
    // The negative part's field is disabled, since that result was not chosen.
    EXPECT_EQ(enabled, QVector<bool>({true, false, true}));
    const QByteArray record = testutil::readFile(recordPath);
    // Only the positive part and the total are written, as channels 6 and 7; no channel 8 appears.
    EXPECT_TRUE(record.contains("[CHANNEL_6]"));
    EXPECT_TRUE(record.contains("[CHANNEL_7]"));
    EXPECT_FALSE(record.contains("[CHANNEL_8]"));
    EXPECT_TRUE(titles(*w).contains(tk("Tk:Evrin-Viewer:CHARGE")));
}

TEST_F(DerivedTest, FunctionsFromFilesAskNamesFirstAndWriteChannelsWhileComputing)
{
    auto w = openRecording();
    ModalDriver driver;
    bool workerBeforeNames = false;
    bool namesBeforeCalculation = false;
    bool started = false;
    driver.onDialog = [&](QDialog *d) {
        if (d == D::namesDialog(*w)) {
            // No worker exists while the names are asked.
            workerBeforeNames = D::tools(*w).functionsWorker() != nullptr;
            // Asked from the start button: the calculation has not begun.
            namesBeforeCalculation = D::functionsDialog(*w)->isVisible();
            // Fields 0 and 2 are the checked results, positive and total.
            D::nameEdits(*w).at(0)->setText(QStringLiteral("Pplus"));
            D::nameEdits(*w).at(2)->setText(QStringLiteral("Ptotal"));
            confirm(d);
        } else if (d == D::functionsDialog(*w) && !started) {
            started = true;
            startPowerFromFiles(*w, d);
        }
    };
    D::openCalculate(*w);
    // The total, read back from its written files, appears as a curve.
    waitUntil([&] { return titles(*w).contains(QStringLiteral("Ptotal")); });
    EXPECT_FALSE(workerBeforeNames);
    EXPECT_TRUE(namesBeforeCalculation);
    EXPECT_TRUE(driver.boxes.contains(tk("Tk:Evrin-Viewer:EXPORT_INFO_FUNC_MSG")));
    const QByteArray record = testutil::readFile(recordPath);
    EXPECT_TRUE(record.contains("[CHANNEL_6]"));
    EXPECT_TRUE(record.contains("[CHANNEL_7]"));
    EXPECT_FALSE(record.contains("[CHANNEL_8]"));
    GraphicConfig config(QFileInfo(recordPath).path());
    QMap<QString, int> numbers;
    for (int p = 0; p < config.recordCount(); ++p)
        numbers.insert(config.channelName(p), config.channelIndex(p));
    // The names map to channel numbers in order: the positive part as 6 and the total as 7.
    EXPECT_EQ(numbers.value(QStringLiteral("Pplus")), 6);
    EXPECT_EQ(numbers.value(QStringLiteral("Ptotal")), 7);
    // Read back from the written files: 2 A times 1..40 V, at the source's times.
    const int c = titles(*w).indexOf(QStringLiteral("Ptotal"));
    ASSERT_GE(c, 0);
    const auto *total = P::curves(*w).at(c);
    ASSERT_EQ(int(total->dataSize()), 40);
    EXPECT_DOUBLE_EQ(total->sample(0).y(), 2.0);
    EXPECT_DOUBLE_EQ(total->sample(39).y(), 80.0);
    // The total takes its times from the source channel.
    EXPECT_DOUBLE_EQ(total->sample(39).x(), P::curves(*w).at(0)->sample(39).x());
    // Channels read back from files are not temporary.
    EXPECT_EQ(D::temporary(*w).value(c), 0);
}

// Calculate Channels and the block average refused by the recording: another
// job holds it, or a file the job rewrites is a link (here the view's
// configuration; a linked dictionary is refused earlier, by the part lookup).
// The message says so in the imports' words, naming the holder or the file,
// before any name is asked, and the recording is as it was.
TEST_F(DerivedTest, ARefusingRecordingIsToldInTheImportsWords)
{
    auto w = openRecording();
    const QString folder = QFileInfo(recordPath).path();
    const QString config = QDir(folder).filePath(QStringLiteral("Config.ini"));
    QTemporaryDir outside;
    const QString away = outside.filePath(QStringLiteral("Config.ini"));
    // This process's command name from /proc, which the held-by text must carry.
    QString ownCommand = QString::fromLocal8Bit(testutil::readFile(QStringLiteral("/proc/self/comm"))).trimmed();
    struct Case
    {
        const char *what;
        bool held; // else Config.ini is a link out of the folder
        bool functions;
    };
    const Case cases[] = {
        {"functions, held", true, true},
        {"functions, Config.ini a link", false, true},
        {"average, held", true, false},
        {"average, Config.ini a link", false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh hold per case, taken on the folder only in the held cases.
        recording::RecordingHold hold;
        if (c.held) {
            ASSERT_EQ(hold.take(folder), recording::RecordingHold::Held);
        } else {
            // The real Config.ini is moved out, or an empty one is created outside, and a symbolic
            // link to it is put in its place.
            if (QFile::exists(config))
                ASSERT_TRUE(QFile::rename(config, away));
            else
                ASSERT_TRUE(testutil::writeFile(away, QByteArray()));
            ASSERT_TRUE(QFile::link(away, config));
        }
        // Snapshots of the index, the dictionary and the curve count, which a refused job must
        // leave unchanged.
        const QByteArray record = testutil::readFile(recordPath);
        const QByteArray dictionary = testutil::readFile(QDir(folder).filePath(QStringLiteral("Dict.lib")));
        const int curves = P::curveCount(*w);
        ModalDriver driver;
        bool started = false;
        int names = 0;
        driver.onDialog = [&](QDialog *d) {
            if (d == D::namesDialog(*w) || d == D::nameDialog(*w)) {
                ++names;
                confirm(d);
            } else if (d == D::functionsDialog(*w) && !started) {
                started = true;
                startPowerFromFiles(*w, d);
                // The dialog is closed after the start, since a refusal leaves it open for another
                // try.
                d->close();
            } else if (d == D::averageDialog(*w) && !started) {
                started = true;
                D::depth(*w)->setValue(4);
                D::averageCombo(*w)->setCurrentIndex(0);
                for (QPushButton *b : d->findChildren<QPushButton *>())
                    if (b->text() == tk("Tk:Evrin-Viewer:MEAN_VALUE_CALC_BUTTON"))
                        b->click();
                d->close();
            }
        };
        if (c.functions)
            D::openCalculate(*w);
        else
            D::openAveraging(*w);
        // Waits for the refusal box, then lets the events settle.
        waitUntil([&] { return !driver.boxes.isEmpty(); });
        settle();
        EXPECT_TRUE(started);
        // Said before the names are asked; the holder is this process.
        const QString expected = c.held ? tk("Tk:Evrin-Viewer:RECORDING_BUSY") + QLatin1Char('\n')
                                              + tk("Tk:Evrin-Viewer:RECORDING_HELD_BY")
                                                    .arg(ownCommand, QString::number(::getpid()))
                                        : tk("Tk:Evrin-Viewer:RECORDING_NOT_PLAIN") + QStringLiteral("\nConfig.ini");
        EXPECT_EQ(driver.take(), QStringList{expected});
        // The refusal came before any name was asked.
        EXPECT_EQ(names, 0);
        EXPECT_EQ(testutil::readFile(recordPath), record);
        EXPECT_EQ(testutil::readFile(QDir(folder).filePath(QStringLiteral("Dict.lib"))), dictionary);
        EXPECT_EQ(P::curveCount(*w), curves);
        // Releases the hold, or removes the link and moves the file back, so the next case starts
        // from a plain folder.
        if (c.held) {
            hold.release();
        } else {
            ASSERT_TRUE(QFile::remove(config));
            ASSERT_TRUE(QFile::rename(away, config));
        }
    }
}

// A recording the user may not write (a colleague's share, a read-only
// medium): every way of adding channels says so at once, naming the folder
// and the system's reason, before a name is asked or anything computed.
TEST_F(DerivedTest, AnUnwritableRecordingIsRefusedBeforeNamesOrComputing)
{
    auto w = openRecording();
    const QString folder = QFileInfo(recordPath).path();
    const double t0 = P::curves(*w).at(0)->sample(0).x();
    struct Folder
    {
        const char *what;
        // Returns a guard that keeps the folder unwritable while it is held; shared_ptr<void> lets
        // both guard types share one slot.
        std::function<std::shared_ptr<void>()> make;
        // The system's text for the refusal, which the box must quote after the folder.
        const char *reason;
    };
    const Folder folders[] = {
        {"no permission", [&] { return std::make_shared<testutil::ReadOnlyFolder>(folder); }, "Permission denied"},
        {"read-only medium", [&] { return std::make_shared<testutil::RefusingFolder>(folder, EROFS); },
         "Read-only file system"},
    };
    enum Tool { Functions, AverageFromFiles, AverageFromCurve, MathTool };
    for (const Folder &f : folders) {
        for (Tool tool : {Functions, AverageFromFiles, AverageFromCurve, MathTool}) {
            SCOPED_TRACE(std::string(f.what) + ", tool " + std::to_string(int(tool)));
            // Held for this round only; the folder becomes writable again when the guard goes at
            // the end of the round.
            const std::shared_ptr<void> readOnly = f.make();
            const QByteArray record = testutil::readFile(recordPath);
            const QByteArray dictionary = testutil::readFile(QDir(folder).filePath(QStringLiteral("Dict.lib")));
            ModalDriver driver;
            int names = 0;
            driver.onDialog = [&](QDialog *d) {
                if (d == D::namesDialog(*w) || d == D::nameDialog(*w)) {
                    ++names;
                    confirm(d);
                } else if (d == D::functionsDialog(*w)) {
                    startPowerFromFiles(*w, d);
                    d->close(); // the refusal leaves the dialog for another try
                } else if (d == D::averageDialog(*w)) {
                    D::depth(*w)->setValue(4);
                    D::averageCombo(*w)->setCurrentIndex(0);
                    if (tool == AverageFromCurve)
                        D::fromCurve(*w)->setChecked(true);
                    for (QPushButton *b : d->findChildren<QPushButton *>())
                        if (b->text() == tk("Tk:Evrin-Viewer:ROLL_MEAN_CALC_BUTTON"))
                            b->click();
                    d->close();
                }
            };
            // The math tool is put in front first, so the test can check it is active again after
            // the box.
            if (tool == MathTool) {
                D::mathTool(*w)->show();
                D::mathTool(*w)->activateWindow();
                settle();
            }
            if (tool == Functions)
                D::openCalculate(*w);
            else if (tool == MathTool)
                D::mathTool(*w)->storeResults(2, QStringLiteral("Ah"), V({t0 + 1}), V({1}), V({t0 + 2}), V({-1}),
                                              V({t0 + 1, t0 + 2}), V({1, 0}));
            else
                D::openAveraging(*w);
            waitUntil([&] { return !driver.boxes.isEmpty(); });
            settle();
            // The box gives the not-writable text, a blank line, then the folder and the system's
            // reason.
            EXPECT_EQ(driver.take(), QStringList{tk("Tk:Evrin-Viewer:RECORDING_NOT_WRITABLE") + QStringLiteral("\n\n")
                                                 + folder + QStringLiteral(": ") + QLatin1String(f.reason)});
            EXPECT_EQ(names, 0);
            // No job, worker or averaging handler was started.
            EXPECT_EQ(D::job(*w), nullptr);
            EXPECT_EQ(D::tools(*w).functionsWorker(), nullptr);
            EXPECT_EQ(D::tools(*w).rollingAverageHandler(), nullptr);
            EXPECT_EQ(testutil::readFile(recordPath), record);
            EXPECT_EQ(testutil::readFile(QDir(folder).filePath(QStringLiteral("Dict.lib"))), dictionary);
            // Still only the six recorded curves.
            EXPECT_EQ(P::curveCount(*w), 6);
            if (tool == MathTool) {
                // The refusal's box belonged to the main window: the tool is in front again.
                EXPECT_TRUE(D::mathTool(*w)->isVisible());
                // The math tool is the active window again once the box is gone.
                EXPECT_EQ(QApplication::activeWindow(), D::mathTool(*w));
                D::mathTool(*w)->hide();
            }
        }
    }
}

// The functions' scale fields and the averages' depth take numbers as the
// window writes them; what they cannot take is refused with the field named,
// before anything is computed.
TEST_F(DerivedTest, ScalesAndDepthAreReadInTheWindowsLanguage)
{
    auto w = openRecording();
    // Puts back the translation table and the C locale at the end, even after an early return.
    struct Restore
    {
        TranslationTable saved = TranslationDictionary;
        ~Restore()
        {
            TranslationDictionary = saved;
            QLocale::setDefault(QLocale::c());
        }
    } restore;
    // Typed key by key, as the user types: a spin box's own validation once
    // dropped what it could not take ("1e3" became 13).
    enum Scale { Taken, Refused, BeyondRange, Asked };
    // scale is how the functions dialog treats the text; depth is what the averaging proposes in
    // the name.
    struct Case
    {
        const char *language;
        const char *typed;
        const char *depth; // the depth as the name proposes it; "" for a refusal
        Scale scale;
    };
    // Example: in GER, "1.000" is one thousand, so the scale is refused as above 999,99 while the
    // depth 1000 is taken; in ENG, "0,001" is refused as a scale and as a depth.
    const Case cases[] = {
        {"GER", "1.000", "1000", Refused}, // a scale above 999,99 is refused, a depth of 1.000 taken
        {"GER", "0,001", "", Taken},
        {"PTB", "0,001", "", Taken},
        {"ENG", "0.001", "", Taken},
        {"ENG", "1,000", "1000", Refused},
        {"ENG", "0,001", "", Refused},
        {"GER", "0.001", "", Refused},
        {"GER", "12x", "", Refused},
        {"GER", "1", "", Taken}, // a depth of 1 is below the least of 2
        {"ENG", "1e3", "1000", Refused},
        {"GER", "1e3", "1000", Refused},
        {"PTB", "1e3", "1000", Refused},
        {"GER", "0.5", "", Refused},
        {"GER", "0,5", "", Taken},
        {"ENG", "0.5", "", Taken},
        {"GER", "1.000,5", "", Refused},
        {"PTB", "2.500", "2500", Refused},
        {"GER", "abc", "", Refused},
        {"ENG", "", "", Asked}, // an empty scale is asked for
        {"GER", "1e7", "", Refused},
        {"GER", "1e400", "", BeyondRange},
        {"ENG", "-1e400", "", BeyondRange},
    };
    // Selects the whole field, deletes it with Backspace and types each key, so the field's
    // validators see the text as typed.
    const auto typeInto = [](QWidget *field, const char *text) {
        field->setFocus();
        if (auto *box = qobject_cast<QAbstractSpinBox *>(field))
            box->selectAll();
        else
            static_cast<QLineEdit *>(field)->selectAll();
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, QString::fromLatin1(text));
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.language) + " " + c.typed);
        TranslationDictionary.clear();
        ASSERT_EQ(loadLanguageFile(QStringLiteral(EVRIN_DIST_DIR "/Lang/LANG_%1.txt").arg(QLatin1String(c.language))), 0);
        // The default locale follows the loaded language, so numbers are read as that language
        // writes them.
        QLocale::setDefault(displayLocaleOf(QLatin1String(c.language)));
        // Refusal boxes start with this field name followed by ": ".
        const QString scaleName = tk("Tk:Evrin-Viewer:CALC_GROUP_BOX_4") + QLatin1Char(' ')
                                  + numberfield::nameOfLabel(tk("Tk:Evrin-Viewer:CALC_SCALE_LABEL_1"));
        const QString depthName = numberfield::nameOfLabel(tk("Tk:Evrin-Viewer:MAX_DEEP_LABEL"));

        // Functions: a scale that is taken goes on to the next check (no source chosen).
        {
            ModalDriver functions;
            functions.onDialog = [&](QDialog *d) {
                if (d != D::functionsDialog(*w))
                    return;
                D::charge(*w)->click();
                checkItems(*w, {0});
                typeInto(D::scale1(*w), c.typed);
                // With no source chosen, a scale that is taken leads on to the missing-source box,
                // CALC_INFO_5.
                D::filesRadio(*w)->setAutoExclusive(false);
                D::filesRadio(*w)->setChecked(false);
                // Clears the boxes seen before the press.
                functions.take();
                clickStart(d);
                const QStringList seen = functions.take();
                // Every press gives exactly one box.
                ASSERT_EQ(seen.size(), 1);
                if (c.scale == Taken)
                    EXPECT_EQ(seen.first(), tk("Tk:Evrin-Viewer:CALC_INFO_5"));
                else if (c.scale == Asked)
                    EXPECT_EQ(seen.first(), tk("Tk:Evrin-Viewer:CALC_INFO_3"));
                else
                    EXPECT_TRUE(seen.first().startsWith(scaleName + QStringLiteral(": "))) << seen.first().toStdString();
                // A number beyond any a double holds is out of range, not no number.
                if (c.scale == BeyondRange)
                    EXPECT_EQ(seen.first(), tk("Tk:Evrin-Viewer:FIELD_OUT_OF_RANGE")
                                                .arg(scaleName, QLatin1String(c.typed),
                                                     numberfield::significant(-999.99, 6),
                                                     numberfield::significant(999.99, 6)));
                d->reject();
            };
            D::openCalculate(*w);
        } // its driver answers no box of the averages

        // Averages: the depth taken is the one the proposed name carries.
        ModalDriver averages;
        QString proposed;
        averages.onDialog = [&](QDialog *d) {
            if (d == D::averageDialog(*w)) {
                D::averageCombo(*w)->setCurrentIndex(0);
                typeInto(D::depth(*w), c.typed);
                for (QPushButton *b : d->findChildren<QPushButton *>())
                    if (b->text() == tk("Tk:Evrin-Viewer:MEAN_VALUE_CALC_BUTTON"))
                        b->click();
                // Lets the averaging react to the click before the dialog is rejected.
                QApplication::processEvents();
                d->reject();
            } else if (d == D::nameDialog(*w)) {
                proposed = D::nameEdit(*w)->text();
                d->reject();
            }
        };
        D::openAveraging(*w);
        // A depth that is taken leads to the name dialog with that depth and no box; otherwise no
        // name is proposed and one box names the depth field.
        if (*c.depth) {
            EXPECT_EQ(proposed, tk("Tk:Evrin-Viewer:ROLL_MEAN_FUNC_NAME_2") + QLatin1Char(' ') + QLatin1String(c.depth)
                                    + QStringLiteral(" - V"));
            EXPECT_TRUE(averages.boxes.isEmpty()) << averages.boxes.join('|').toStdString();
        } else {
            EXPECT_TRUE(proposed.isEmpty()) << proposed.toStdString();
            ASSERT_EQ(averages.boxes.size(), 1);
            EXPECT_TRUE(averages.boxes.first().startsWith(depthName + QStringLiteral(": ")))
                << averages.boxes.first().toStdString();
        }
    }
}

// A name the recording's index cannot hold is refused where it is typed, the
// character named, in the one-name dialog (averages, the math tool) and the
// several-names dialog (Calculate Channels, the math tool's three results).
TEST_F(DerivedTest, NameDialogsRefuseANameLatin1CannotHoldAndNameTheCharacter)
{
    testutil::LanguageTexts texts;
    ASSERT_TRUE(texts.loaded());
    auto w = openRecording();
    struct Case { QString name; QString outside; };
    // An empty outside means the name is Latin-1 and may be stored; otherwise it is the first
    // character Latin-1 cannot hold.
    const Case cases[] = {
        {QStringLiteral("\u0141\u00f3d\u017a"), QStringLiteral("\u0141")},
        {QStringLiteral("Kosten \u20ac"), QStringLiteral("\u20ac")},
        {QStringLiteral("\u201cStrom\u201d"), QStringLiteral("\u201c")},
        {QStringLiteral("\u6e29\u5ea6"), QStringLiteral("\u6e29")},
        {QStringLiteral("Temp \U0001F321"), QStringLiteral("\U0001F321")},
        {QStringLiteral("Temp \u00b0C"), QString()},
        {QStringLiteral("M\u00fcller"), QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        // A storable name is accepted and the dialog closes; otherwise the box appears and the
        // dialog stays open.
        const bool storable = c.outside.isEmpty();
        const QString expected = QStringLiteral("The name \"%1\" holds \"%2\", which a recording cannot store. "
                                                "Please use letters, digits and signs of Western European "
                                                "languages (Latin-1) only.")
                                     .arg(c.name, c.outside);
        ModalDriver driver;
        QStringList seen;
        bool stillOpen = false;
        // Types the name, confirms, keeps the boxes and closes the dialog if it stayed open, so
        // the call always returns.
        driver.onDialog = [&](QDialog *d) {
            D::nameEdit(*w)->setText(c.name);
            confirm(d);
            seen = driver.take();
            stillOpen = d->isVisible();
            if (stillOpen)
                d->close();
        };
        // Returns true only for a storable name.
        EXPECT_EQ(w->analysisTools()->showNewChannelNameDialog(QStringLiteral("x")), storable);
        if (storable) {
            EXPECT_TRUE(seen.isEmpty()) << seen.join('|').toStdString();
            // The accepted name is kept exactly as typed.
            EXPECT_EQ(w->analysisTools()->chosenNames(), QStringList({c.name}));
        } else {
            EXPECT_TRUE(stillOpen);
            EXPECT_EQ(seen, QStringList({expected}));
            // The dialog's text is the same one latin1RefusalText builds.
            EXPECT_EQ(recording::latin1RefusalText(c.name), expected);
        }

        // The second of three fields: the message names the field too.
        D::checkedParts(*w) = {true, true, true};
        driver.onDialog = [&](QDialog *d) {
            D::nameEdits(*w).at(1)->setText(c.name);
            confirm(d);
            seen = driver.take();
            stillOpen = d->isVisible();
            if (stillOpen)
                d->close();
        };
        EXPECT_EQ(w->analysisTools()->askNewChannelName({"a", "b", "c"}, 1), storable);
        if (storable) {
            EXPECT_TRUE(seen.isEmpty()) << seen.join('|').toStdString();
            // The other fields keep their proposed names.
            EXPECT_EQ(w->analysisTools()->chosenNames(), QStringList({"a", c.name, "c"}));
        } else {
            EXPECT_TRUE(stillOpen);
            // In the several-names dialog the text is prefixed with the field: NEW_CHAN, " 2: ".
            EXPECT_EQ(seen, QStringList({tk("Tk:Evrin-Viewer:NEW_CHAN") + QStringLiteral(" 2: ") + expected}));
        }
    }
}

// Through the averaging: the refused name starts no job and leaves the
// recording as it was; the Latin-1 name typed next is written as its bytes.
TEST_F(DerivedTest, AnAverageNamedOutsideLatin1IsRefusedBeforeTheJobAndNoQuestionMarkIsWritten)
{
    testutil::LanguageTexts texts;
    auto w = openRecording();
    const QByteArray before = testutil::readFile(recordPath);
    // Holds characters outside Latin-1, so it must be refused.
    const QString refused = QStringLiteral("\u0141\u00f3d\u017a \u20ac");
    // Holds only Latin-1 characters, so it must be written.
    const QString stored = QStringLiteral("M\u00fcller \u00b0C");
    ModalDriver driver;
    QStringList seen;
    bool unchangedWhileAsked = false;
    bool named = false;
    driver.onDialog = [&](QDialog *d) {
        if (d == D::averageDialog(*w)) {
            D::depth(*w)->setValue(4);
            D::averageCombo(*w)->setCurrentIndex(0);
            for (QPushButton *b : d->findChildren<QPushButton *>())
                if (b->text() == tk("Tk:Evrin-Viewer:MEAN_VALUE_CALC_BUTTON"))
                    b->click();
        } else if (d == D::nameDialog(*w)) {
            D::nameEdit(*w)->setText(refused);
            confirm(d);
            seen = driver.take();
            // While the name dialog is still open after the refusal, no job runs and the index is
            // unchanged.
            unchangedWhileAsked = !D::job(*w) && testutil::readFile(recordPath) == before;
            D::nameEdit(*w)->setText(stored);
            named = true;
            confirm(d);
        }
    };
    D::openAveraging(*w);
    // Done once the stored name was given, the job has ended and its curve is shown.
    waitUntil([&] { return named && !D::job(*w) && titles(*w).contains(stored); });
    EXPECT_EQ(seen, QStringList({recording::latin1RefusalText(refused)}));
    EXPECT_TRUE(seen.value(0).contains(QStringLiteral("\u0141")));
    EXPECT_TRUE(unchangedWhileAsked);
    const QByteArray record = testutil::readFile(recordPath);
    // The name is in the index as its Latin-1 bytes.
    EXPECT_TRUE(record.contains(stored.toLatin1())) << record.toStdString();
    // Nor its "?" form.
    EXPECT_FALSE(record.contains(refused.toLatin1())) << record.toStdString();
    // No '?' was added anywhere in the index.
    EXPECT_EQ(record.count('?'), before.count('?'));
}
