// Another program changing a recording that a test's window shows:
//   recordingchanger import <folder> <channel> <samples> <first value>
//     imports a logger file of one channel in V (sample i: first value +
//     (i % 5) / 2, one sample per 10 ms from 2013-07-04 09:05:00) into the
//     folder, over the recording there;
//   recordingchanger import-paused <folder> <channel> <samples> <first value>
//     the same; as it starts writing the new recording's index it writes
//     "holding" and goes on once a line comes on its input;
//   recordingchanger invert <folder> <part-file stem>
//     inverts the channel's part files;
//   recordingchanger invert-paused <folder> <part-file stem>
//     the same, holding the folder; half way through it writes "holding" and
//     goes on once a line comes on its input;
//   recordingchanger delete <folder> <part-file stem> <channel>
//     deletes the channel, its part files and its index entries;
//   recordingchanger add <folder>
//     adds a derived channel of 100 samples in W after every channel there;
//   recordingchanger open <folder>
//     does what opening the recording does to its folder: settles a change
//     stopped half way and counts what stopped jobs left.
// Exit code 0 when the change was made.
#include "../common/qtthreads.h"
#include "../common/rawlogfile.h"
#include "recording/format/rawlogwriter.h"
#include "recording/import/clogobj.h"
#include "recording/import/derivedchannels.h"
#include "recording/loading/recordingfolder.h"
#include "recording/output/deletefileshandler.h"
#include "recording/output/polarityinversion.h"
#include "recording/output/recordinghold.h"

#include <QCoreApplication>
#include <QDir>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdio>
#include <string>

namespace {

// Writes "holding" and waits for a line on the input.
void holdUntilGoAhead()
{
    std::printf("holding\n");
    std::fflush(stdout);
    char line[16];
    if (!std::fgets(line, sizeof line, stdin))
        std::printf("no go-ahead\n");
}

int import(const QString &folder, int channel, int samples, double firstValue, bool paused)
{
    recording::RawLogWriter log;
    log.time(2013, 7, 4, 9, 5, 0);
    log.scale(channel, 1, 100, "V");
    for (int i = 0; i < samples; ++i)
        log.sample(channel, std::int32_t(firstValue * 100 + (i % 5) * 50), 0, std::uint32_t(std::uint64_t(i) * 32768 / 100));
    QTemporaryDir dir;
    const QString logPath = dir.filePath(QStringLiteral("EVREC.LOG"));
    if (!dir.isValid() || !testutil::saveRawLog(log, logPath))
        return 2;
    CLogObj job;
    job.setFinishPause(0);
    job.setColumnNames({QStringLiteral("Current"), QStringLiteral("Voltage"), QStringLiteral("Temperature"),
                        QStringLiteral("Charge"), QStringLiteral("Discharge"), QStringLiteral("Total"),
                        QStringLiteral("Effective"), QStringLiteral("Phase"), QStringLiteral("Frequency"),
                        QStringLiteral("Type")});
    job.setLanguage(QStringLiteral("ENG"));
    job.setDestination(folder);
    job.setJob(0, logPath, CLogObj::RawLogJob);
    bool held = false;
    if (paused) {
        QObject::connect(&job, &CLogObj::saveReg, &job, [&held] {
            if (!held) {
                held = true;
                holdUntilGoAhead();
            }
        }, Qt::DirectConnection);
    }
    job.runJob();
    std::printf("import: result %d, earlier recording %d, busy %d\n", job.importResult(),
                int(job.earlierRecording()), int(job.recordingBusy()));
    const bool done = job.importResult() == 0 && job.earlierRecording() == CLogObj::EarlierReplaced
        && !job.jobResult().writerFailed && !job.jobResult().readError && held == paused;
    return done ? 0 : 1;
}

int invert(const QString &folder, const QString &stem)
{
    const polarity::Outcome outcome = polarity::invertChannel(folder, {stem.toStdString()});
    std::printf("invert: result %d %s\n", int(outcome.result), qPrintable(outcome.error));
    return outcome.result == polarity::Result::Inverted ? 0 : 1;
}

int invertPaused(const QString &folder, const QString &stem)
{
    bool paused = false;
    const polarity::Outcome outcome = polarity::invertChannel(
        folder, {stem.toStdString()}, [&](int maximum, int current, int) {
            if (paused || current < maximum / 2)
                return;
            paused = true;
            holdUntilGoAhead();
        });
    std::printf("invert: result %d %s\n", int(outcome.result), qPrintable(outcome.error));
    return outcome.result == polarity::Result::Inverted && paused ? 0 : 1;
}

int deleteChannel(const QString &folder, const QString &stem, const QString &channel)
{
    const QStringList files = QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name | QDir::IgnoreCase);
    const ChannelDeletionResult result = deleteChannelFiles(
        folder, files, {{stem, QStringLiteral("CHANNEL_") + channel, channel}}, [](int, int, int) {});
    std::printf("delete: result %d, index changed %d\n", result.error, int(result.indexChanged));
    return result.error == DeleteFilesHandler::NoError && result.indexChanged ? 0 : 1;
}

int addChannel(const QString &folder)
{
    recording::DerivedChannelsWriter writer;
    writer.setThreaded(false);
    const RecordingFolder recording = RecordingFolder::ofIndexFile(folder + QStringLiteral("/Record.dat"));
    if (!writer.begin(recording, {{QStringLiteral("W"), QStringLiteral("Power")}}, false)) {
        std::printf("add: %s\n", qPrintable(writer.error()));
        return 1;
    }
    // 2013-07-04 09:05:00 UTC, one sample per 10 ms.
    for (int i = 0; i < 100; ++i)
        writer.add(0, 1372928700.0 + i * 0.01, 1.0 + i);
    const recording::DerivedChannelsResult result = writer.commit();
    std::printf("add: ok %d, %s\n", int(result.ok), qPrintable(result.error));
    return result.ok && result.numbers.size() == 1 ? 0 : 1;
}

int openRecording(const QString &folder)
{
    const recording::RecordingCheck check = recording::checkRecording(folder);
    std::printf("open: busy %d, replacement %d, inversion %d, leftovers %d\n", int(check.busy),
                int(check.settled.replacement.result), int(check.settled.polarity.what),
                int(check.leftovers.names.size()));
    return check.busy || check.settled.replacement.result == recording::SwapSettlement::Stuck
                   || check.settled.polarity.what == polarity::Settled::CouldNotFinish
               ? 1
               : 0;
}

// Carries out the change the arguments name; its exit code.
int change(const QStringList &args)
{
    if (args.size() == 6 && (args.at(1) == QLatin1String("import") || args.at(1) == QLatin1String("import-paused")))
        return import(args.at(2), args.at(3).toInt(), args.at(4).toInt(), args.at(5).toDouble(),
                      args.at(1) == QLatin1String("import-paused"));
    if (args.size() == 4 && args.at(1) == QLatin1String("invert"))
        return invert(args.at(2), args.at(3));
    if (args.size() == 4 && args.at(1) == QLatin1String("invert-paused"))
        return invertPaused(args.at(2), args.at(3));
    if (args.size() == 5 && args.at(1) == QLatin1String("delete"))
        return deleteChannel(args.at(2), args.at(3), args.at(4));
    if (args.size() == 3 && args.at(1) == QLatin1String("add"))
        return addChannel(args.at(2));
    if (args.size() == 3 && args.at(1) == QLatin1String("open"))
        return openRecording(args.at(2));
    std::fprintf(stderr, "usage: recordingchanger import|import-paused <folder> <channel> <samples> <first value>\n"
                         "       recordingchanger invert <folder> <part-file stem>\n"
                         "       recordingchanger invert-paused <folder> <part-file stem>\n"
                         "       recordingchanger delete <folder> <part-file stem> <channel>\n"
                         "       recordingchanger add <folder>\n"
                         "       recordingchanger open <folder>\n");
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    int rc = 0;
    {
        QCoreApplication app(argc, argv);
        rc = change(app.arguments());
    }
    testutil::waitForQtThreadsToEnd();
    return rc;
}
