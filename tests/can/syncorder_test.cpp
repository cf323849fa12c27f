// Every job that changes files, run under the sync-order tool (strace): each
// file it puts in place by a rename was synced before, each folder it renames
// into or removes from is synced after, and no new file is left unsynced; a
// power cut then leaves the earlier state or the new one. The folder of each
// job is laid out by this process, which is not traced; the job runs in a
// child process of this program, traced. Skipped where strace or the tool is
// missing (EVRIN_SYNC_ORDER names the tool; otherwise shared/tools beside
// the source tree).
#include "can/ascexport.h"
#include "core/inisettings.h"
#include "export/channelexport.h"
#include "plot/graphicconfig.h"
#include "recording/format/rawlogwriter.h"
#include "recording/format/recordingformat.h"
#include "recording/import/clogobj.h"
#include "recording/import/derivedchannels.h"
#include "recording/loading/partfilelookup.h"
#include "recording/loading/recordingfolder.h"
#include "recording/output/deletefileshandler.h"
#include "recording/output/polarityinversion.h"
#include "recording/output/recordingoutput.h"

#include "common/diskfaults.h"
#include "common/rawlogfile.h"
#include "common/testutil.h"
#include "exportsources.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <map>

namespace {

using exportsources::kStart;

// A recording of a current (channel 0, A) and a voltage (channel 5, V).
void makeRecording(const QString &folder)
{
    recording::RecordingOutput out;
    out.setThreadCount(1);
    ASSERT_TRUE(out.setDestination(folder));
    out.names[0] = "Current";
    out.units[0] = "A";
    out.names[5] = "Voltage";
    out.units[5] = "V";
    out.sections[5] = "CHANNEL_5";
    for (int k = 0; k < 300; ++k) {
        ASSERT_EQ(out.addSample(0, 10 + k, kStart + k, k, 1), 0);
        ASSERT_EQ(out.addSample(5, 10 + k, kStart + k, -2 * k, 1), 0);
    }
    ASSERT_TRUE(out.closeChannelWriters());
    ASSERT_EQ(out.writeRecordDat("ENG"), 0);
}

// The part-file stem of a channel ("CHANNEL_5_V").
QString stemOf(const QString &folder, const QString &section)
{
    for (const QString &name : QDir(folder).entryList(QDir::Files))
        if (name.startsWith(section + QLatin1Char('_')) || name.startsWith(section + QLatin1Char('.')))
            return name.left(name.indexOf(QLatin1Char('.')));
    return QString();
}

void importTable(const QString &table, const QString &folder)
{
    CLogObj job;
    job.setFinishPause(0);
    job.setCsvImportTime(1700000000);
    job.setColumnNames(testutil::columnWords());
    job.setLanguage("ENG");
    job.setDestination(folder);
    job.setJob(0, table, CLogObj::CsvJob);
    job.runJob();
    EXPECT_EQ(job.finishCode(), 0);
}

// The logger's raw log of two channels, saved beside the recording folder.
void saveLog(const QString &path)
{
    recording::RawLogWriter log;
    log.time(2013, 7, 4, 9, 5, 0);
    for (int i = 0; i < 2000; ++i) {
        log.sample(0, i, 0, std::uint32_t(i));
        log.sample(1, -i, 0, std::uint32_t(i));
    }
    ASSERT_TRUE(testutil::saveRawLog(log, path));
}

bool importLog(const QString &log, const QString &folder)
{
    CLogObj job;
    job.setJob(0, log, CLogObj::RawLogJob);
    job.setDestination(folder);
    job.setColumnNames(testutil::columnWords());
    job.setLanguage("ENG");
    job.setFinishPause(0);
    bool failed = true;
    QObject::connect(&job, &CLogObj::finished, [&failed](bool writerFailed, bool readError) {
        failed = writerFailed || readError;
    });
    job.runJob();
    return !failed && QFile::exists(folder + "/Record.dat");
}

bool exportChannels(const QString &folder, bool diadem, double base)
{
    channelexport::Progress progress;
    const channelexport::Job job = exportsources::twoCurves(folder + "/out", base);
    const auto r = diadem ? channelexport::exportDiadem(job, progress) : channelexport::exportText(job, progress);
    return r.status == channelexport::Result::Status::Done && r.diskError.isEmpty();
}

bool exportTrace(const QString &folder)
{
    const auto entries = loadPartFileDictionary(QDir(folder).filePath(QStringLiteral("Dict.lib")));
    if (!entries)
        return false;
    can::AscExportJob job;
    job.dbcPath = folder + "/out/pair.dbc";
    job.ascPath = folder + "/out/pair.asc";
    job.useTime1 = true;
    job.windowEnd = 1e9;
    job.dateSeconds = kStart;
    can::AscExportChannel c;
    c.name = QStringLiteral("Current");
    c.unit = QStringLiteral("A");
    c.files = selectChannelPartFiles(*entries, folder, 0, "A", true, 0, 1e9, true);
    job.channels.push_back(c);
    return can::runAscExport(job) == can::AscExportResult::Done;
}

struct Job
{
    // Lays out the folder (not traced).
    std::function<void(const QString &folder)> prepare;
    // The job itself, in the traced child; false when it failed.
    std::function<bool(const QString &folder)> run;
    // The folder the check looks at for files it made (default: all of it).
    const char *under = "";
};

const std::map<std::string, Job> &jobs()
{
    static const std::map<std::string, Job> all = {
        {"import",
         {[](const QString &f) {
              testutil::writeFile(f + "/table.csv", "Time;Current;Voltage\n0;1;2\n0.5;2;3\n1;3;4\n");
              QDir().mkpath(f + "/rec");
          },
          [](const QString &f) {
              importTable(f + "/table.csv", f + "/rec");
              return QFile::exists(f + "/rec/Record.dat");
          },
          "rec"}},
        // Over an earlier recording: written aside and swapped in.
        {"import_over_earlier",
         {[](const QString &f) {
              testutil::writeFile(f + "/table.csv", "Time;Current;Voltage\n0;1;2\n0.5;2;3\n1;3;4\n");
              QDir().mkpath(f + "/rec");
              makeRecording(f + "/rec");
          },
          [](const QString &f) {
              importTable(f + "/table.csv", f + "/rec");
              return QFile::exists(f + "/rec/Record.dat");
          },
          "rec"}},
        {"import_log",
         {[](const QString &f) {
              saveLog(f + "/EVREC.LOG");
              QDir().mkpath(f + "/rec");
          },
          [](const QString &f) { return importLog(f + "/EVREC.LOG", f + "/rec"); }, "rec"}},
        {"import_log_over_earlier",
         {[](const QString &f) {
              saveLog(f + "/EVREC.LOG");
              QDir().mkpath(f + "/rec");
              makeRecording(f + "/rec");
          },
          [](const QString &f) { return importLog(f + "/EVREC.LOG", f + "/rec"); }, "rec"}},
        {"derived",
         {makeRecording,
          [](const QString &f) {
              recording::DerivedChannelsWriter writer;
              if (!writer.begin(RecordingFolder::ofFolder(f), {{"V", "Mean"}}, true))
                  return false;
              for (int k = 0; k < 500; ++k)
                  writer.add(0, kStart + 0.5 * k, 0.25 * k);
              const recording::DerivedChannelsResult r = writer.commit();
              return r.ok && r.diskError.isEmpty();
          }}},
        {"deletion",
         {makeRecording,
          [](const QString &f) {
              const QStringList files = QDir(f).entryList(QDir::Files, QDir::Name | QDir::IgnoreCase);
              const std::vector<ChannelToDelete> channels = {
                  {stemOf(f, QStringLiteral("CHANNEL_5")), QStringLiteral("CHANNEL_5"), QStringLiteral("5")}};
              return deleteChannelFiles(f, files, channels, [](int, int, int) {}).error == 0;
          }}},
        {"inversion",
         {makeRecording,
          [](const QString &f) {
              const std::string stem = stemOf(f, QStringLiteral("CHANNEL_5")).toStdString();
              return polarity::invertChannel(f, {stem}).result == polarity::Result::Inverted;
          }}},
        // The stored view, over an earlier one.
        {"stored_view",
         {[](const QString &f) {
              makeRecording(f);
              GraphicConfig config(f);
              config.addChannel(0, 300, 0, 299, QStringLiteral("Current"), QStringLiteral("#00ff00"));
              ASSERT_TRUE(config.write());
          },
          [](const QString &f) {
              GraphicConfig config(f);
              config.addChannel(5, 300, -598, 0, QStringLiteral("Voltage"), QStringLiteral("#0000ff"));
              return config.write();
          }}},
        // The exports, over an earlier export's files.
        {"export_text",
         {[](const QString &f) {
              QDir().mkpath(f + "/out");
              ASSERT_TRUE(exportChannels(f, false, 7));
          },
          [](const QString &f) { return exportChannels(f, false, 1); }, "out"}},
        {"export_diadem",
         {[](const QString &f) {
              QDir().mkpath(f + "/out");
              ASSERT_TRUE(exportChannels(f, true, 7));
          },
          [](const QString &f) { return exportChannels(f, true, 1); }, "out"}},
        // The next export settles what one whose folder sync failed after
        // its renames left (its journal and the earlier files moved aside).
        {"export_after_disk_error",
         {[](const QString &f) {
              QDir().mkpath(f + "/out");
              ASSERT_TRUE(exportChannels(f, false, 7));
              testutil::FailingCall failing(testutil::DiskCall::FolderSync, 2);
              channelexport::Progress progress;
              const auto r = channelexport::exportText(exportsources::twoCurves(f + "/out", 3), progress);
              ASSERT_TRUE(failing.hit());
              ASSERT_FALSE(r.diskError.isEmpty());
          },
          [](const QString &f) { return exportChannels(f, false, 1); }, "out"}},
        // One whose last rename fails puts the earlier files back.
        {"export_taken_back",
         {[](const QString &f) {
              QDir().mkpath(f + "/out");
              ASSERT_TRUE(exportChannels(f, false, 7));
              // The renames of an export over the earlier files, counted
              // on a copy; the child fails the last one.
              QDir().mkpath(f + "/probe/out");
              ASSERT_TRUE(exportChannels(f + "/probe", false, 7));
              testutil::FailingCall watch(testutil::DiskCall::Create, 1 << 30);
              ASSERT_TRUE(exportChannels(f + "/probe", false, 1));
              int renames = 0;
              for (const std::string &call : watch.log())
                  renames += call.rfind("rename ", 0) == 0 ? 1 : 0;
              testutil::writeFile(f + "/renames", QByteArray::number(renames));
          },
          [](const QString &f) {
              const int renames = testutil::readFile(f + "/renames").toInt();
              testutil::FailingCall failing(testutil::DiskCall::Rename, renames - 1);
              channelexport::Progress progress;
              const auto r = channelexport::exportText(exportsources::twoCurves(f + "/out", 1), progress);
              return failing.hit() && r.status == channelexport::Result::Status::WriteFailed && !r.unsettled;
          },
          "out"}},
        {"export_asc",
         {[](const QString &f) {
              makeRecording(f);
              QDir().mkpath(f + "/out");
              testutil::writeFile(f + "/out/pair.asc", "an earlier trace");
              testutil::writeFile(f + "/out/pair.dbc", "an earlier dbc");
          },
          exportTrace, "out"}},
        {"settings_save",
         {[](const QString &f) {
              QDir().mkpath(f + "/app/Ini");
              testutil::writeFile(f + "/app/Ini/EvrinViewer.ini", "Language=ENG\nExplorerPath=/data\n");
          },
          [](const QString &f) {
              IniSettings ini(QString(), f + "/app");
              ini.setValue(QStringLiteral("ExplorerPath"), QStringLiteral("/elsewhere"));
              return ini.save();
          },
          "app"}},
    };
    return all;
}

QString syncOrderTool()
{
    const QString named = qEnvironmentVariable("EVRIN_SYNC_ORDER");
    if (!named.isEmpty())
        return named;
    for (const QString &candidate :
         {QStringLiteral(EVRIN_SOURCE_DIR "/../shared/tools/sync-order"), QStringLiteral("/work/shared/tools/sync-order")})
        if (QFileInfo(candidate).isExecutable())
            return candidate;
    return QString();
}

} // namespace

TEST(SyncOrder, EveryJobPublishesItsFilesDurably)
{
    // The traced child: the one job named, on its folder.
    const std::string childJob = qEnvironmentVariable("EVRIN_SYNC_ORDER_JOB").toStdString();
    if (!childJob.empty()) {
        ASSERT_TRUE(jobs().count(childJob)) << childJob;
        EXPECT_TRUE(jobs().at(childJob).run(qEnvironmentVariable("EVRIN_SYNC_ORDER_FOLDER"))) << childJob;
        return;
    }
    const QString tool = syncOrderTool();
    if (tool.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("strace")).isEmpty())
        GTEST_SKIP() << "needs strace and the sync-order tool (EVRIN_SYNC_ORDER)";
    for (const auto &job : jobs()) {
        SCOPED_TRACE(job.first);
        QTemporaryDir dir;
        const QString folder = QFileInfo(dir.path()).canonicalFilePath();
        job.second.prepare(folder);
        const QString under = *job.second.under ? folder + QLatin1Char('/') + QLatin1String(job.second.under) : folder;

        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("EVRIN_SYNC_ORDER_JOB"), QString::fromStdString(job.first));
        env.insert(QStringLiteral("EVRIN_SYNC_ORDER_FOLDER"), folder);
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(tool, {QStringLiteral("--under"), under, QCoreApplication::applicationFilePath(),
                           QStringLiteral("--gtest_filter=SyncOrder.EveryJobPublishesItsFilesDurably")});
        ASSERT_TRUE(child.waitForFinished(240000)) << "the traced job did not end";
        const QString output = QString::fromLocal8Bit(child.readAll());
        // The tool's lines alone: one per rename, removal and unsynced file,
        // then its summary.
        QStringList told;
        for (const QString &line : output.split(QLatin1Char('\n')))
            if (line.startsWith(QLatin1String("ok ")) || line.startsWith(QLatin1String("NOT ")) || line.contains(QLatin1String(" not durable ")))
                told << line;
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
        EXPECT_TRUE(output.contains(QLatin1String("[  PASSED  ] 1 test"))) << output.toStdString();
        std::cout << "[ sync-order ] " << job.first << ": " << told.join(QLatin1String("\n    ")).toStdString() << "\n";
        // The tool keeps its trace; only a failed run's is worth keeping.
        const QRegularExpressionMatch trace =
            QRegularExpression(QStringLiteral("\\(trace: ([^)]+)\\)")).match(output);
        if (trace.hasMatch() && child.exitCode() == 0)
            QFile::remove(trace.captured(1));
    }
}
