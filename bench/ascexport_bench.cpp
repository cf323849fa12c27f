// ASC/DBC export speed: 8 channels of 1,000,000 samples each (plain part
// files, one sample per millisecond, the same clock), the whole span merged
// into one trace. Reports lines per second; the goal is 1,000,000 or more.
#include "can/ascexport.h"
#include "recording/output/channelwriter.h"
#include "recording/output/outputfile.h"
#include "recording/loading/partfilelookup.h"
#include "recording/format/recordingformat.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <clocale>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Numbers formatted through the C library then use a point as the decimal separator, whatever
    // the user's locale.
    std::setlocale(LC_NUMERIC, "C");
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::tempPath() + "/evrin-ascexport-bench";
    const int samples = argc > 2 ? std::atoi(argv[2]) : 1000000;
    const int channels = 8;
    QDir().mkpath(folder);
    // The marker's name carries the sample count, so generated files are reused only by runs with
    // the same count; any other count rebuilds the folder.
    const QString marker = folder + QStringLiteral("/done-%1").arg(samples);
    if (!QFile::exists(marker)) {
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        recording::OutputFile dict;
        dict.open(recording::joinFolder(folder, recording::kDictFileName), true);
        for (int c = 0; c < channels; ++c) {
            recording::ChannelWriter writer(c, folder, "A", &dict, false);
            for (int i = 0; i < samples; ++i)
                writer.addSample(i * 0.001, 1.6e9 + i * 0.001, c + (i % 1000) * 0.001, -1, false);
            writer.close();
        }
        dict.close();
        QFile f(marker);
        // Only the marker's existence is checked. It is written after every channel and the
        // dictionary are closed, so an interrupted generation is redone.
        f.open(QIODevice::WriteOnly);
    }
    const auto entries = loadPartFileDictionary(folder + QStringLiteral("/Dict.lib"));
    can::AscExportJob job;
    job.dbcPath = folder + QStringLiteral("/out.dbc");
    job.ascPath = folder + QStringLiteral("/out.asc");
    job.useTime1 = true;
    job.windowStart = 0;
    // For 1,000,000 samples the window is 0 to 1000 s, past the last sample at 999.999 s.
    job.windowEnd = samples * 0.001;
    job.dateSeconds = 1.6e9;
    for (int c = 0; c < channels; ++c) {
        can::AscExportChannel ch;
        ch.name = QStringLiteral("Ch%1").arg(c);
        ch.unit = QStringLiteral("A");
        ch.files = selectChannelPartFiles(*entries, folder, c, "A", false, job.windowStart, job.windowEnd, true);
        job.channels.push_back(ch);
    }
    QElapsedTimer timer;
    timer.start();
    qint64 lines = 0;
    // The progress callback is ignored; only the line count and the result are used.
    const auto result = can::runAscExport(job, [](int) {}, nullptr, &lines);
    const double s = timer.elapsed() / 1000.0;
    std::printf("export: %s, %lld lines in %.2f s = %.0f lines/s, %.0f MB written\n",
                result == can::AscExportResult::Done ? "done" : "FAILED", static_cast<long long>(lines), s,
                lines / s, QFile(job.ascPath).size() / 1e6);
    // Only the large trace is removed; the DBC file and the generated recording stay for the next
    // run.
    QFile::remove(job.ascPath);
    return result == can::AscExportResult::Done ? 0 : 1;
}
