// The channel exports (text/CSV, DIAdem), the ASC export with its DBC file
// and the DBC reader, on recordings and into folders named as users and
// archives name them.
#include "can/ascexport.h"
#include "can/dbcreader.h"
#include "export/channelexport.h"
#include "export/markreport.h"
#include "platform/wordprocessor.h"
#include "recording/loading/partfilelookup.h"
#include "recording/smallrecording.h"
#include "common/pathnamecases.h"
#include "common/testutil.h"

#include <QFileInfo>
#include <QTimeZone>
#include <gtest/gtest.h>

using namespace pathcases;

namespace {

// Builds a two-channel recording with an empty " out" folder beside it, under a plain base and
// under one named the case's way. It runs the text, DIAdem and ASC exports over both and checks
// that the two trees hold the same names and bytes. exportJob and ascJob build each job from
// folder and leaf, so only the base differs between runs. The DBC file is read back by its named
// path, and a report is written with TMPDIR pointed at a sibling folder.
const double kStart = 1372928700.0;
// The ASC window ends at kStart + kSamples, one step past the last sample at kStart + 49.
const int kSamples = 50;

// A recording <folder>/<name> and an empty folder for the export's files,
// <folder>/<name> out.
void makeRecording(const QString &folder, const QString &name)
{
    const QString rec = folder + QLatin1Char('/') + name;
    ASSERT_TRUE(makeFolder(rec));
    ASSERT_TRUE(makeFolder(rec + QStringLiteral(" out")));
    rectest::makeTwoChannelRecording(rec, "Current", "Voltage", kSamples, kStart, 2, 3);
}

// Both channels become curves of kSamples points: x runs from kStart to kStart + 49, and y is 2k
// for channel 0 and -3k for channel 5, so sample k = 3 gives 6 and -9.
channelexport::Job exportJob(const QString &folder, const QString &name)
{
    const QString rec = folder + QLatin1Char('/') + name;
    channelexport::Job job;
    job.recordFolder = rec;
    job.dictionary = readPartFileDictionary(rec);
    job.namedChannelFiles = false;
    job.destFolder = rec + QStringLiteral(" out");
    // A fixed zone and a fixed clock let both runs write the same bytes, which the tree comparison
    // needs.
    job.zone = QTimeZone("Europe/Berlin");
    job.now = QDateTime(QDate(2026, 12, 12), QTime(23, 45, 6));
    for (int channel : {0, 5}) {
        channelexport::Curve c;
        c.index = int(job.curves.size());
        // The curve's title names its file: the folder's name again.
        c.title = channel == 0 ? name : QStringLiteral("Voltage");
        c.channel = channel;
        for (int k = 0; k < kSamples; ++k) {
            c.x.push_back(kStart + k);
            c.y.push_back(channel == 0 ? 2.0 * k : -3.0 * k);
        }
        job.curves.push_back(std::move(c));
    }
    return job;
}

can::AscExportJob ascJob(const QString &folder, const QString &name)
{
    const QString rec = folder + QLatin1Char('/') + name;
    can::AscExportJob job;
    // Both output files take the recording's name, so the case's naming reaches the file names as
    // well as the folder.
    job.dbcPath = rec + QStringLiteral(" out/") + name + QStringLiteral(".dbc");
    job.ascPath = rec + QStringLiteral(" out/") + name + QStringLiteral(".asc");
    job.windowStart = kStart;
    job.windowEnd = kStart + kSamples;
    job.dateSeconds = kStart;
    job.channels.push_back({QStringLiteral("Current"), QString(), QStringLiteral("A"),
                            {rec + QStringLiteral("/CHANNEL_0.0_0")}, false});
    job.channels.push_back({QStringLiteral("Voltage"), QString(), QStringLiteral("V"),
                            {rec + QStringLiteral("/CHANNEL_5.0_0")}, true});
    return job;
}

using PathExports = NamedFolderTest;

TEST_P(PathExports, TextAndDiademExportsReadTheRecordingNamedAndWriteIntoTheFolderNamed)
{
    prepare(makeRecording);
    for (const bool diadem : {false, true}) {
        SCOPED_TRACE(diadem ? "DIAdem" : "text");
        for (const QString &folder : {plain(), named()}) {
            channelexport::Progress progress;
            const channelexport::Job job = exportJob(folder, leaf());
            const channelexport::Result result = diadem ? channelexport::exportDiadem(job, progress)
                                                        : channelexport::exportText(job, progress);
            ASSERT_EQ(result.status, channelexport::Result::Status::Done) << result.error.toStdString();
            ASSERT_FALSE(result.files.isEmpty());
            // Each reported file must lie inside destFolder, not in a sibling whose name merely
            // begins the same way.
            for (const QString &file : result.files)
                EXPECT_TRUE(file.startsWith(job.destFolder + QLatin1Char('/'))) << file.toStdString();
        }
        const auto made = tree(named());
        EXPECT_EQ(made, tree(plain()));
        // Every sample of both channels.
        int lines = 0;
        // Newlines are counted in every file under an " out" folder of the named base; with 50
        // samples for each of two channels they must reach at least 100, with headers allowed.
        for (auto it = made.begin(); it != made.end(); ++it) {
            if (it.key().contains(" out/"))
                lines += it.value().count('\n');
        }
        EXPECT_GE(lines, 2 * kSamples);
    }
}

TEST_P(PathExports, TheAscExportWritesTraceAndDbcThatReadBack)
{
    prepare(makeRecording);
    for (const QString &folder : {plain(), named()}) {
        const can::AscExportJob job = ascJob(folder, leaf());
        can::AscExportProblem problem;
        qint64 lines = 0;
        ASSERT_EQ(can::runAscExport(job, {}, nullptr, &lines, &problem), can::AscExportResult::Done)
            << problem.reason.toStdString() << problem.path.toStdString();
        // One line per sample of both channels: 2 × 50 = 100.
        EXPECT_EQ(lines, 2 * kSamples);
    }
    EXPECT_EQ(tree(named()), tree(plain()));

    // The DBC reader reads the file written, by its name.
    DbcSignalList list;
    // The path is rebuilt with ascJob so that it is exactly the one the export wrote.
    ASSERT_TRUE(can::readDbcFile(ascJob(named(), leaf()).dbcPath, list));
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0]->name, QStringLiteral("Current"));
    EXPECT_EQ(list[1]->unit(), QStringLiteral("V"));
}

// A converter that writes "converted:<format>" where the office suite would.
class FakeWordProcessor : public platform::WordProcessor
{
public:
    // Each conversion is recorded as "<odt> <folder>", which is checked below to see where the
    // pieces were made.
    QStringList calls;
    bool isAvailable() const override { return true; }
    bool convert(const QString &odt, const QString &format, const QString &folder, QString *error) override
    {
        calls << odt + QLatin1Char(' ') + folder;
        // Writes <folder>/<base>.<format>. On failure, the right side sets *error and yields false
        // because that text is not empty, so error is written only when the write fails.
        return testutil::writeFile(folder + QLatin1Char('/') + QFileInfo(odt).completeBaseName() + QLatin1Char('.')
                                       + format,
                                   "converted:" + format.toLatin1())
            || !(*error = QStringLiteral("not written")).isEmpty();
    }
};

// The report, as OpenDocument and through the converter, into the folder
// named; its pieces made in a temporary folder so named too (a user's
// TMPDIR under a home named in Cyrillic).
TEST_P(PathExports, TheReportIsWrittenIntoTheFolderNamed)
{
    prepare([](const QString &folder, const QString &name) {
        ASSERT_TRUE(makeFolder(folder + QLatin1Char('/') + name));
        ASSERT_TRUE(makeFolder(folder + QLatin1Char('/') + name + QStringLiteral(" tmp")));
    });
    MarkReportInput input;
    input.title = QStringLiteral("Evrin-Viewer v3.64");
    input.graphicTitle = QStringLiteral("Title:");
    input.recordName = leaf();
    input.dateTimeHeading = QStringLiteral("Date / time");
    input.curveHeadings = QStringList{QStringLiteral("Current [A]")};
    input.indexes = {0};
    input.clicks = {0};
    input.times = {QStringLiteral("10.000000000 s")};
    input.values = {QStringLiteral("0.5")};
    input.picture = QImage(64, 48, QImage::Format_RGB32);
    input.picture.fill(Qt::darkCyan);

    const QString folder = named() + QLatin1Char('/') + leaf();
    // TMPDIR points at the " tmp" folder for both writes and is restored before the assertions, so
    // a failing ASSERT leaves the variable as it was.
    const QByteArray oldTemp = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(folder + QStringLiteral(" tmp")));
    FakeWordProcessor word;
    QString detail;
    const MarkReportResult odt =
        writeMarkReport(markReportTarget(folder + QStringLiteral("/report.odt")), input, word, &detail);
    const MarkReportResult docx =
        writeMarkReport(markReportTarget(folder + QStringLiteral("/report.docx")), input, word, &detail);
    qputenv("TMPDIR", oldTemp);
    ASSERT_EQ(odt, MarkReportResult::Written) << detail.toStdString();
    ASSERT_EQ(docx, MarkReportResult::Written) << detail.toStdString();
    EXPECT_TRUE(testutil::readFile(folder + QStringLiteral("/report.odt")).startsWith("PK"));
    EXPECT_EQ(testutil::readFile(folder + QStringLiteral("/report.docx")), QByteArray("converted:docx"));
    // Only the .docx goes through the converter; the .odt is written directly and must start with
    // the zip signature "PK".
    ASSERT_EQ(word.calls.size(), 1);
    // The converter was handed an .odt made inside the temporary folder, so the pieces followed
    // TMPDIR.
    EXPECT_TRUE(word.calls[0].startsWith(folder + QStringLiteral(" tmp/"))) << word.calls[0].toStdString();
    EXPECT_TRUE(QDir(folder + QStringLiteral(" tmp")).isEmpty()) << "nothing left in the temporary folder";
}

INSTANTIATE_TEST_SUITE_P(Folders, PathExports, allCases(), caseName);

} // namespace
