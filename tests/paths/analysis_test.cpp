// The averages and the functions dialog's job, reading the part files of a
// recording in a folder named as users and archives name them and writing
// their channels into it.
#include "analysis/averagehandler.h"
#include "analysis/functionsrawdata.h"
#include "recording/smallrecording.h"
#include "common/pathnamecases.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace pathcases;

namespace {

// Builds one recording under a plain base folder and under one named the case's way, runs a block
// average, a rolling average and a two-channel function over its voltage and current files in
// each, and writes every result back into that recording. runToEnd collects each worker's finish
// codes, so one success code per run is checked. Comparing tree(named()) with tree(plain()) then
// shows the naming changed nothing, and Record.dat must list all four new channels.
const double kStart = 1372928700.0;

using PathAnalysis = NamedFolderTest;

// ASSERT_TRUE returns only from this helper, so a folder that cannot be made skips the recording's
// files rather than ending the test.
void makeRecording(const QString &folder, const QString &name)
{
    const QString rec = folder + QLatin1Char('/') + name;
    ASSERT_TRUE(makeFolder(rec));
    rectest::makeTwoChannelRecording(rec, "Current", "Voltage", 60, kStart, 2, 3);
}

// The finish codes of a worker run to its end.
template <class Worker, class Signal> QList<int> runToEnd(Worker &worker, Signal finishSignal)
{
    // The spy is attached before start() so that a finish signal sent at once is still caught.
    QSignalSpy finished(&worker, finishSignal);
    worker.start();
    EXPECT_TRUE(worker.wait(60000));
    QList<int> codes;
    // There is one code per emission, so comparing with QList<int>{0} also checks that the worker
    // finished exactly once.
    for (const QList<QVariant> &signal : finished)
        codes << signal.at(0).toInt();
    return codes;
}

TEST_P(PathAnalysis, TheAveragesAndTheFunctionsWriteIntoTheRecordingNamed)
{
    prepare(makeRecording);
    // The same work runs in both bases so that their trees can be compared afterwards.
    for (const QString &folder : {plain(), named()}) {
        const QString rec = folder + QLatin1Char('/') + leaf();
        const QStringList current{rec + QStringLiteral("/CHANNEL_0.0_0")};
        const QStringList voltage{rec + QStringLiteral("/CHANNEL_5.0_0")};

        AverageHandler block(7, nullptr, 0, true, false);
        block.setFiles(voltage, 10, 69);
        block.setPauses(0, 0);
        block.setDestination(rec, false, QStringLiteral("V"), QStringLiteral("Block"));
        EXPECT_EQ(runToEnd(block, &AverageHandler::finishedAverage), QList<int>{0})
            << block.failureText().toStdString();

        RollingAverageHandler rolling(5, nullptr, 0, true, true);
        rolling.setFiles(voltage, 10, 69);
        rolling.setPauses(0, 0);
        rolling.setDestination(rec, false, QStringLiteral("V"), QStringLiteral("Rolling"));
        EXPECT_EQ(runToEnd(rolling, &AverageHandler::finishedAverage), QList<int>{0});

        FunctionsRawData energy(2, 1.0, 1.0, true, false, false);
        energy.setFiles(current, voltage, 10, 69, 10, 69);
        recording::DerivedTarget target;
        target.folder = rec;
        target.channels = {{1, QStringLiteral("E-")}, {2, QStringLiteral("E")}};
        energy.setDestination(target);
        EXPECT_EQ(runToEnd(energy, &FunctionsRawData::finishedCalcFunc), QList<int>{int(FunctionsRawData::Done)});
        EXPECT_EQ(energy.written().channels.size(), 2u);
    }
    const auto made = tree(named());
    EXPECT_EQ(made, tree(plain()));
    const QByteArray index = made.value(QFile::encodeName(QLatin1Char('/') + leaf()) + "/Record.dat");
    for (const char *name : {"Name=Block\r\n", "Name=Rolling\r\n", "Name=E-\r\n", "Name=E\r\n"})
        EXPECT_TRUE(index.contains(name)) << name << index.constData();
}

INSTANTIATE_TEST_SUITE_P(Folders, PathAnalysis, allCases(), caseName);

} // namespace
