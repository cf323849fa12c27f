// The mean and functions workers on recordings written by our own import.
#include "analysisfixture.h"

#include "analysis/functionscalc.h"
#include "analysis/functionsrawdata.h"
#include "analysis/meanhandler.h"
#include "plot/framework/plotcurve.h"

#include <QFile>

#include <cmath>

using analysistest::ImportedRecording;
using V = QVector<double>;

namespace {

// Starts the worker thread and fails if it has not finished within 60 s. An ASSERT inside a void
// helper only leaves the helper, so the calling test carries on.
void runToEnd(QThread &worker)
{
    worker.start();
    ASSERT_TRUE(worker.wait(60000));
}

} // namespace

TEST(MeanHandler, TwoCurrentChannelsOfAnImportedRecording)
{
    // Each step uses the current of the line that ends it. Channel A: 1.5 A over 3600 s gives 1.5
    // Ah. Channel B: 0.25 A over two 1800 s steps gives 900 As, or 0.25 Ah; its −1 is never used,
    // which is why discharge is 0.
    ImportedRecording rec("Time;Current;Current\n0;1.5;-1\n1800;1.5;0.25\n3600;1.5;0.25\n");
    const QStringList a = rec.files(0, "A", 0, 3600, true);
    const QStringList b = rec.files(1, "A", 0, 3600, true);
    ASSERT_EQ(a.size(), 1);
    ASSERT_EQ(b.size(), 1);
    MeanHandler handler(true);
    handler.setFinishPause(0);
    // One value per job in every text, each followed by "!".
    handler.addJob(a, 0, 3600);
    handler.addJob(b, 0, 3600);
    QSignalSpy finished(&handler, &MeanHandler::finishedMeanFunc);
    QSignalSpy started(&handler, &MeanHandler::startMeanFunc);
    runToEnd(handler);
    EXPECT_EQ(started.count(), 1);
    EXPECT_EQ(finished.count(), 1);
    // jobParts splits the text back into the job values, and joinAmpereHours joins them with " / "
    // and adds the unit.
    EXPECT_EQ(handler.chargeText(), QStringLiteral("1.5!0.25!"));
    EXPECT_EQ(analysis::joinAmpereHours(MeanHandler::jobParts(handler.chargeText())),
              QStringLiteral("1.5 / 0.25 Ah"));
    // Never negative: nothing discharged, which is 0 Ah, not "could not be computed".
    EXPECT_EQ(handler.dischargeText(), QStringLiteral("0!0!"));
    EXPECT_EQ(analysis::joinAmpereHours(MeanHandler::jobParts(handler.dischargeText())), QStringLiteral("0 / 0 Ah"));
    EXPECT_EQ(handler.balanceText(), QStringLiteral("1.5!0.25!"));
    // Ampere seconds over the duration; the current of the first line opens no step.
    EXPECT_EQ(MeanHandler::jobParts(handler.currentText()), QStringList({"1.5", "0.25"}));
    EXPECT_EQ(handler.jobsDone(), 2);
}

TEST(MeanHandler, OneSecondStepsAndUndefinedWindows)
{
    QByteArray table = "Time;Current\n";
    // Eleven lines at 0..10 s, 1 A each: ten 1 s steps give 10 As, and 10/3600 is about 0.00277778
    // Ah.
    for (int i = 0; i <= 10; ++i)
        table += QByteArray::number(i) + ";1\n";
    ImportedRecording rec(table);
    MeanHandler handler(true);
    handler.setFinishPause(0);
    handler.addJob(rec.files(0, "A", 0, 10, true), 0, 10);
    // With the start equal to the end, only one line is picked, no step exists, and the job shows
    // "-".
    handler.addJob(rec.files(0, "A", 10, 10, true), 10, 10); // one line
    handler.addJob(QStringList(), 0, 10);                    // no part file: skipped
    runToEnd(handler);
    EXPECT_EQ(MeanHandler::jobParts(handler.chargeText()), QStringList({"0.00277778", "-", "-"}));
    // One line and no file: nothing computed, so no 0 either.
    EXPECT_EQ(MeanHandler::jobParts(handler.dischargeText()), QStringList({"0", "-", "-"}));
    EXPECT_EQ(MeanHandler::jobParts(handler.currentText()), QStringList({"1", "-", "-"}));
    // The numbers behind the texts, for the dialog to write as it writes every mean.
    const QVector<double> means = handler.meanCurrents();
    // One mean per job, NaN where nothing was computed; meanValueText writes eight decimals and
    // the unit, or "-" for NaN.
    ASSERT_EQ(means.size(), 3);
    EXPECT_DOUBLE_EQ(means[0], 1.0);
    EXPECT_TRUE(std::isnan(means[1]) && std::isnan(means[2]));
    QStringList shown;
    for (double mean : means)
        shown << analysis::meanValueText(mean, QStringLiteral("A"));
    EXPECT_EQ(shown, QStringList({"1.00000000 A", "-", "-"}));
}

TEST(MeanHandler, AnUnreadableFirstPartEndsTheCalculation)
{
    ImportedRecording rec("Time;Current\n0;1\n3600;1\n");
    MeanHandler handler(true);
    handler.setFinishPause(0);
    // The job with the missing part comes first, so the run stops there. The valid second job is
    // never done, and jobsDone stays 0.
    handler.addJob({rec.path(QStringLiteral("CHANNEL_0.0_7"))}, 0, 3600);
    handler.addJob(rec.files(0, "A", 0, 3600, true), 0, 3600);
    QSignalSpy finished(&handler, &MeanHandler::finishedMeanFunc);
    runToEnd(handler);
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(handler.jobsDone(), 0);
    EXPECT_TRUE(handler.failedPath().endsWith(QLatin1String("CHANNEL_0.0_7")));
    EXPECT_EQ(analysis::joinAmpereHours(MeanHandler::jobParts(handler.chargeText())), QStringLiteral("-"));
}

TEST(FunctionsRawData, ChargeOfAnImportedCurrentWithAbsoluteStamps)
{
    // Steps end at 1, 2 and 3 s with −3600, 0 and 3600 A; 3600 As is 1 Ah, so the total runs −1,
    // −1, 0.
    ImportedRecording rec("Time;Current\n0;3600\n1;-3600\n2;0\n3;3600\n");
    const QStringList files = rec.files(0, "A", 0, 3, true);
    FunctionsRawData worker(0, 1.0f, 1.0f, true, false, false);
    worker.setFiles(files, QStringList(), 0, 3, 0, 0);
    QSignalSpy finished(&worker, &FunctionsRawData::finishedCalcFunc);
    runToEnd(worker);
    ASSERT_EQ(finished.count(), 1);
    EXPECT_EQ(finished.at(0).at(0).toInt(), int(FunctionsRawData::Done));
    // The times start at 1 because the first line opens no step.
    EXPECT_EQ(worker.totalTimes(), V({1, 2, 3}));
    EXPECT_EQ(worker.totalValues(), V({-1, -1, 0}));
    EXPECT_EQ(worker.positiveValues(), V({1}));
    EXPECT_EQ(worker.negativeValues(), V({-1, -1}));
    EXPECT_EQ(worker.totalMinimum(), -1);
    EXPECT_EQ(worker.totalMaximum(), 0);
    EXPECT_EQ(worker.positiveMinimum(), 1);
    // In seconds mode the derived channel still gets seconds since 1970.
    const V absolute = worker.totalAbsoluteTimes();
    ASSERT_EQ(absolute.size(), 3);
    EXPECT_GT(absolute[0], 1.5e9);
    EXPECT_DOUBLE_EQ(absolute[2] - absolute[0], 2.0);
}

TEST(FunctionsRawData, PowerAndEnergyWithScaledInvertedInputs)
{
    // Current at 0..4 s, voltage at 1.5 s and 3 s (a separate import: other times).
    ImportedRecording current("Time;Current\n0;1\n1;1\n2;1\n3;1\n4;1\n");
    ImportedRecording voltage("Time;Voltage\n1.5;10\n3;20\n");
    const QStringList c = current.files(0, "A", 0, 4, true);
    const QStringList v = voltage.files(0, "V", 0, 4, true);

    FunctionsRawData power(1, 0.1f, 1.0f, true, true, false);
    power.setFiles(c, v, 0, 4, 0, 4);
    QSignalSpy finished(&power, &FunctionsRawData::finishedCalcFunc);
    runToEnd(power);
    ASSERT_EQ(finished.count(), 1);
    EXPECT_EQ(finished.at(0).at(0).toInt(), int(FunctionsRawData::Done));
    // 0.1 as a float, every sample (the first too) inverted.
    const double s = double(0.1f);
    EXPECT_EQ(s, 0.10000000149011612);
    // Current at 0..4 s against voltage 10 at 1.5 s and 20 at 3 s: the times before 1.5 s and at 2
    // s use 10, and the times from 3 s on use 20.
    EXPECT_EQ(power.totalValues(), V({-s * 10, -s * 10, -s * 10, -s * 20, -s * 20}));
    EXPECT_TRUE(power.positiveValues().isEmpty());
    EXPECT_EQ(power.positiveMinimum(), 0); // empty series
    EXPECT_EQ(power.negativeMinimum(), -s * 20);

    FunctionsRawData energy(2, 3600.0f, 1.0f, true, false, false);
    energy.setFiles(c, v, 0, 4, 0, 4);
    runToEnd(energy);
    // With the 3600 factor, each 1 s step adds its volts times 1 A: 10, 10, 20, 20 accumulate to
    // 10, 20, 40, 60.
    EXPECT_EQ(energy.totalValues(), V({10, 20, 40, 60}));
}

TEST(FunctionsRawData, MissingPartsAndAnEmptyVoltageEndWithMinusOne)
{
    // The voltage column is empty, so the third case passes no voltage parts at all.
    ImportedRecording rec("Time;Current;Voltage\n0;1;\n1;1;\n");
    const QStringList c = rec.files(0, "A", 0, 1, true);
    ASSERT_FALSE(c.isEmpty());
    struct Case
    {
        const char *what;
        int mode;
        QStringList current, voltage;
    };
    const QString missing = rec.path(QStringLiteral("CHANNEL_0.0_5"));
    const Case cases[] = {
        {"missing first current part", 0, {missing}, {}},
        {"missing voltage part", 1, c, {missing}},
        {"voltage channel without samples", 2, c, {}},
    };
    for (const Case &k : cases) {
        FunctionsRawData worker(k.mode, 1.0f, 1.0f, true, false, false);
        worker.setFiles(k.current, k.voltage, 0, 1, 0, 1);
        QSignalSpy finished(&worker, &FunctionsRawData::finishedCalcFunc);
        runToEnd(worker);
        ASSERT_EQ(finished.count(), 1) << k.what;
        // Every failure here reports −1 as the finished signal's first argument and leaves no
        // totals.
        EXPECT_EQ(finished.at(0).at(0).toInt(), -1) << k.what;
        EXPECT_TRUE(worker.totalValues().isEmpty()) << k.what;
    }
}

// A voltage part that cannot be read fails the job only where the current
// needs its samples: the voltage is not read further than the current asks.
TEST(FunctionsRawData, AnUnreadableVoltagePartFailsOnlyWhereItIsNeeded)
{
    ImportedRecording current("Time;Current\n0;1\n1;1\n2;1\n3;1\n4;1\n");
    ImportedRecording voltage("Time;Voltage\n0;10\n1;10\n2;10\n3;10\n4;10\n5;10\n6;10\n7;10\n");
    ImportedRecording early("Time;Voltage\n0;10\n1;10\n2;10\n");
    const QStringList c = current.files(0, "A", 0, 4, true);
    const QString missing = voltage.path(QStringLiteral("CHANNEL_0.0_5"));
    struct Case
    {
        const char *what;
        QStringList voltage;
        int code;
        V totals;
    };
    // In the first case the voltage reaches 7 s, past the current's last time of 4 s, so the
    // missing part is never opened. In the second the voltage ends at 2 s, so reading goes on to
    // the missing part and the job fails.
    const Case cases[] = {
        {"voltage beyond the current, then a missing part", voltage.files(0, "V", 0, 7, true) << missing,
         FunctionsRawData::Done, V({10, 20, 30, 40})},
        {"voltage ending before the current, then a missing part", early.files(0, "V", 0, 2, true) << missing,
         FunctionsRawData::Failed, V()},
    };
    for (const Case &k : cases) {
        // Each list is one real part followed by the missing one.
        ASSERT_EQ(k.voltage.size(), 2) << k.what;
        FunctionsRawData energy(2, 3600.0f, 1.0f, true, false, false);
        energy.setFiles(c, k.voltage, 0, 4, 0, 7);
        QSignalSpy finished(&energy, &FunctionsRawData::finishedCalcFunc);
        runToEnd(energy);
        ASSERT_EQ(finished.count(), 1) << k.what;
        EXPECT_EQ(finished.at(0).at(0).toInt(), k.code) << k.what;
        EXPECT_EQ(energy.totalValues(), k.totals) << k.what;
    }
}

TEST(FunctionsCalc, FromCurvesWithFloatFactors)
{
    evplot::QwtPlotCurve current, voltage;
    current.setSamples(V{0, 1, 2, 3}, V{36000, -36000, 0, 36000});
    voltage.setSamples(V{0, 2}, V{1, 2});
    FunctionsCalc charge(&current, nullptr, 0.1f, 1.0f, 0);
    charge.loadFromCurves();
    charge.computeCharge();
    // 0.1f × 36000 / 3600 is just over 1 per step. The steps ending at 1, 2 and 3 s carry −36000,
    // 0 and 36000, giving −s, −s, 0.
    const double s = double(0.1f) * 36000 / 3600;
    EXPECT_EQ(charge.totalValues(), V({-s, -s, 0}));
    EXPECT_EQ(charge.positiveTimes(), V({3}));
    charge.setAbsoluteOffset(100);
    // Absolute times are the step times plus the offset.
    EXPECT_EQ(charge.totalAbsoluteTimes(), V({101, 102, 103}));

    FunctionsCalc power(&current, &voltage, 1.0f, 0.5f, 1);
    power.loadFromCurves();
    power.computePower();
    // Both factors multiply in. At 0 s: 36000 × 1 × 0.5 = 18000. At 3 s: 36000 × 2 × 0.5 = 36000,
    // since the voltage of 2 s holds from then on.
    EXPECT_EQ(power.totalValues(), V({18000, -18000, 0, 36000}));
    EXPECT_EQ(power.negativeValues(), V({-18000, 0}));

    FunctionsCalc energy(&current, &voltage, 1.0f, 1.0f, 1);
    energy.loadFromCurves();
    energy.computeEnergy();
    // Per step, current × voltage / 3600: −36000 × 1 gives −10, 0 adds nothing, and 36000 × 2 adds
    // 20, ending at 10.
    EXPECT_EQ(energy.totalValues(), V({-10, -10, 10}));
}
