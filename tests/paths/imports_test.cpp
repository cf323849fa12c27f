// The CAN trace import (with its raw-log copy) and the measurement-file
// series import, read from and written into folders named as users and
// archives name them.
#include "recording/import/clogobj.h"
#include "recording/import/rawlogimport.h"
#include "recording/output/recordingoutput.h"
#include "common/dbcsignals.h"
#include "common/pathnamecases.h"
#include "common/testutil.h"
#include "common/vmfbytes.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace pathcases;
using recording::RawLogImport;
using recording::RawLogImportResult;

namespace {

// Three frames: two on id 123 and one on id 124. Each signal from traceSignals therefore has at
// least one sample to decode.
const QByteArray kTrace = "date Mon Mar 5 10:20:30 2012\n"
                          "0.100000 1 123 Rx d 8 01 02 03 04 05 06 07 08\n"
                          "0.200000 1 123 Rx d 8 05 06 07 08 01 02 03 04\n"
                          "1.500000 1 124 Rx d 8 00 00 00 01 00 00 00 00\n";

// One signal on each id in the trace. "Volt" (on 123) is the name later looked for in the
// Record.dat read back from the raw-log copy.
DbcSignalList traceSignals()
{
    return {testsignals::plainSignal("123", "0", "16", "0.1", "V", "Volt", false),
            testsignals::plainSignal("124", "0", "32", "50", "A", "Big", false)};
}

// A trace import into <folder>/<name>, from <folder>/in/<name>.asc; the
// finish's code.
int importTrace(const QString &folder, const QString &name)
{
    CLogObj job;
    job.setFinishPause(0);
    job.setDestination(folder + QLatin1Char('/') + name);
    const QString trace = folder + QStringLiteral("/in/") + name + QStringLiteral(".asc");
    job.setJob(0, trace, CLogObj::CanTraceJob);
    job.setAscJob(traceSignals(), {trace}, true);
    job.setAscStartFlag(1);
    // The spy is connected before runJob, so a finish emitted inside runJob is still counted.
    QSignalSpy finished(&job, &CLogObj::finishedCSV);
    job.runJob();
    EXPECT_EQ(finished.count(), 1);
    // The code is the finish signal's second argument. When no finish arrived, -1 is returned so
    // the callers' comparison with 0 fails, rather than reading a missing argument.
    return finished.isEmpty() ? -1 : finished.at(0).at(1).toInt();
}

// The logger's measurement files <name>0.vmf and <name>1.vmf: two channels,
// the second file going on where the first stopped.
void writeSeries(const QString &folder, const QString &name)
{
    testbytes::Vmf f0;
    f0.date(2013, 7, 4, 9, 5, 0);
    f0.reference('s', 1, 1, 1, 100, "V").name(1, "Voltage");
    f0.channel('S', 2, 1, 2, "A").name(2, "Current");
    // Voltage gets 1000 and 2000 and current gets 10 in the first file. The second file adds
    // current 20 and voltage 3000, so voltage reaches three samples only if both files are read.
    f0.marker().value(1, 1000).value(2, 10).value(1, 2000);
    testbytes::Vmf f1;
    f1.value(2, 20).value(1, 3000).end();
    // The pair's first member is the file's number, giving <name>0.vmf and <name>1.vmf under the
    // in folder.
    for (const auto &file : {std::make_pair(0, f0.b), std::make_pair(1, f1.b)}) {
        const QString path = folder + QStringLiteral("/in/%1%2.vmf").arg(name).arg(file.first);
        ASSERT_TRUE(testutil::writeFile(path, QByteArray::fromStdString(file.second)));
    }
}

using PathImports = NamedFolderTest;

TEST_P(PathImports, TheCanTraceImportAndItsRawLogCopyGoIntoTheFolderNamed)
{
    // Each folder gets an in folder holding <leaf>.asc and an empty destination folder named by
    // the leaf.
    prepare([](const QString &folder, const QString &name) {
        ASSERT_TRUE(makeFolder(folder + QStringLiteral("/in")));
        ASSERT_TRUE(makeFolder(folder + QLatin1Char('/') + name));
        ASSERT_TRUE(testutil::writeFile(folder + QStringLiteral("/in/") + name + QStringLiteral(".asc"), kTrace));
    });
    // The same import runs into the plain folder and the named folder. The two resulting trees
    // must then compare equal.
    ASSERT_EQ(importTrace(plain(), leaf()), 0);
    ASSERT_EQ(importTrace(named(), leaf()), 0);
    const auto made = tree(named());
    EXPECT_EQ(made, tree(plain()));
    // The copy keeps the trace's own name, and reads back as a recording.
    const QString copy = named() + QLatin1Char('/') + leaf() + QLatin1Char('/') + leaf() + QStringLiteral("d.log");
    ASSERT_TRUE(QFile::exists(copy));
    // The copy is imported again into a fresh folder, so the check below sees only what came from
    // the copy.
    const QString again = named() + QStringLiteral("/again");
    ASSERT_TRUE(makeFolder(again));
    recording::RecordingOutput out;
    ASSERT_TRUE(out.setDestination(again));
    RawLogImport import(out);
    const RawLogImportResult result = import.run(copy);
    EXPECT_FALSE(result.writerFailed);
    // Finding the signal's name in the new index shows the copy decoded as a recording with the
    // same signals.
    EXPECT_TRUE(testutil::readFile(again + QStringLiteral("/Record.dat")).contains("Name=Volt\r\n"));
}

TEST_P(PathImports, TheMeasurementFileSeriesIsReadFromTheFolderNamed)
{
    prepare([](const QString &folder, const QString &name) {
        ASSERT_TRUE(makeFolder(folder + QStringLiteral("/in")));
        ASSERT_TRUE(makeFolder(folder + QLatin1Char('/') + name));
        writeSeries(folder, name);
    });
    for (const QString &folder : {plain(), named()}) {
        CLogObj job;
        job.setFinishPause(0);
        job.setDestination(folder + QLatin1Char('/') + leaf());
        // Only the series' first file is named. Reaching the second file is left to the job, which
        // the sample count below checks.
        job.setJob(0, folder + QStringLiteral("/in/") + leaf() + QStringLiteral("0.vmf"), CLogObj::MeasurementFilesJob);
        job.setColumnNames(testutil::columnWords());
        job.setLanguage("ENG");
        QSignalSpy finished(&job, &CLogObj::finished);
        job.runJob();
        ASSERT_EQ(finished.count(), 1);
        EXPECT_FALSE(finished.at(0).at(0).toBool());
    }
    const auto made = tree(named());
    EXPECT_EQ(made, tree(plain()));
    // Both files read: the voltage's third sample is in the second one.
    const QByteArray voltage = made.value(QFile::encodeName(QLatin1Char('/') + leaf()) + "/CHANNEL_0.0_0");
    // Voltage samples 1000 and 2000 come from file 0 and 3000 from file 1, giving 3 lines. Reading
    // the first file alone would give 2.
    EXPECT_EQ(voltage.count('\n'), 3) << voltage.constData();
}

INSTANTIATE_TEST_SUITE_P(Folders, PathImports, allCases(), caseName);

} // namespace
