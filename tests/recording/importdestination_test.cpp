/*
 * These tests cover the helpers that prepare an import's destination folder. They check which file
 * names count as a recording's, whether a raw log is the CAN-trace import's copy, how the removal
 * question is worded, which files removal takes or leaves, which job a source path picks, and
 * whether a path can be written into. Each test builds its files in a QTemporaryDir, and most are
 * case tables that stream the failing case into the message.
 */
#include "recording/import/importdestination.h"
#include "common/rawlogfile.h"
#include "recording/format/rawlogwriter.h"

#include "common/testutil.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace recording;

// Only the names a recording gives its files; a user's own files stay,
// whatever their suffix.
TEST(ImportDestination, RecordingFilesAreToldByTheirWholeName)
{
    // Each name is paired with what isRecordingFileName must answer. The upper- and lower-case
    // pairs show case is ignored for the fixed names. The false rows show that a matching suffix,
    // prefix or extra ending alone does not count.
    struct Case { const char *name; bool recording; };
    const Case cases[] = {
        {"CHANNEL_0.0_0", true},    {"CHANNEL_3_V.2_17", true}, {"CHANNEL_12_\xB0" "C.0_3", true},
        {"CHANNEL_4_m.s.1_0", true}, {"Record.dat", true},      {"Dict.lib", true},
        {"Config.ini", true},       {"CONFIG.INI", true},       {"RECORD.REG", true},
        {"record.dat", true},
        {"notes.ini", false},       {"data.dat", false},        {"x.data", false},
        {"my.lib", false},          {"old.reg", false},         {"notes.txt", false},
        {"table.csv", false},       {"a_b", false},             {"my_file.txt", false},
        {"archive.dat.gz", false},  {"noext", false},           {".hidden_", false},
        {"x.0_0", false},           {"CHANNEL_.0_0", false},    {"CHANNEL_1.0", false},
        {"CHANNEL_1.0_0.bak", false}, {"CHANNEL_x.0_0", false}, {"Record.dat.bak", false},
        {"EVREC.LOG", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(isRecordingFileName(QString::fromLatin1(c.name)), c.recording) << c.name;
}

// The CAN-trace import's copy starts with the time, then its first signal's
// scale with the divisor 1e8 (or its 'B' record); a logger's log with the
// same start but its own scales is a user's file.
TEST(ImportDestination, RawLogCopyIsToldByNameAndFirstRecords)
{
    // Builds a raw log in memory. Between cases only the divisor and whether signal 0 gets a scale
    // and name change; the time, break record and sample stay fixed.
    const auto log = [](std::int32_t divisor, bool withSignal) {
        RawLogWriter w;
        w.time(2019, 6, 2, 13, 38, 47);
        if (withSignal) {
            w.scale(0, 5000000, divisor, "V");
            w.name(0, "Speed");
        }
        w.breakRecord(1);
        w.sample(0, 7, 0, 32768);
        return QByteArray::fromStdString(w.bytes());
    };
    QTemporaryDir dir;
    struct Case { const char *name; QByteArray bytes; bool copy; };
    // "run1.log" holds the same bytes as "run1d.log" yet is rejected, so the name decides there.
    // The text, empty and 20-byte cut-off files fail on their content.
    const Case cases[] = {
        {"run1d.log", log(100000000, true), true},
        {"RUN1D.LOG", log(100000000, false), true},
        {"fieldd.log", log(1000, true), false},          // a logger's log, renamed
        {"run1.log", log(100000000, true), false},       // not a copy's name
        {"oldd.log", "just a text log", false},
        {"emptyd.log", QByteArray(), false},
        {"shortd.log", log(100000000, true).left(20), false},
    };
    for (const Case &c : cases) {
        const QString path = dir.filePath(QLatin1String(c.name));
        ASSERT_TRUE(testutil::writeFile(path, c.bytes));
        EXPECT_EQ(isRawLogCopy(path), c.copy) << c.name;
    }
    // A path that does not exist gives false rather than failing.
    EXPECT_FALSE(isRawLogCopy(dir.filePath(QStringLiteral("goned.log"))));
}

TEST(ImportDestination, TheQuestionNamesTheFilesAndCountsTheRest)
{
    // With no names only the question comes back. With names, a blank line follows, then one name
    // per line. With a limit of 2 of 4 names, the rest are counted into %1: 4 - 2 = 2.
    const QString more = QStringLiteral("and %1 more");
    EXPECT_EQ(recordingFilesQuestion(QStringLiteral("Q?"), {}, more), QStringLiteral("Q?"));
    EXPECT_EQ(recordingFilesQuestion(QStringLiteral("Q?"), {"Dict.lib", "Record.dat"}, more),
              QStringLiteral("Q?\n\nDict.lib\nRecord.dat"));
    EXPECT_EQ(recordingFilesQuestion(QStringLiteral("Q?"), {"a", "b", "c", "d"}, more, 2),
              QStringLiteral("Q?\n\na\nb\nand 2 more"));
}

TEST(ImportDestination, TheFileToBeImportedIsNeverRemoved)
{
    QTemporaryDir dir;
    const QString copy = dir.filePath(QStringLiteral("rund.log"));
    RawLogWriter w;
    w.time(2019, 6, 2, 13, 38, 47);
    w.breakRecord(1);
    ASSERT_TRUE(testutil::saveRawLog(w, copy));
    // Checked first so that the file's survival below proves the exclusion, not a failed
    // recognition.
    ASSERT_TRUE(isRawLogCopy(copy));
    ASSERT_TRUE(testutil::writeFile(dir.filePath(QStringLiteral("Record.dat")), "x"));
    EXPECT_TRUE(removeRecordingFiles(dir.path(), nullptr, copy).isEmpty());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"rund.log"});
}

TEST(ImportDestination, OnlyPlainVisibleFilesDirectlyInTheFolderAreRemoved)
{
    QTemporaryDir dir;
    // The hidden file, the one in "sub" and the folder made below are each recording names in the
    // wrong place. For the flat names mkpath gets the folder itself, which already exists.
    for (const char *n : {"Record.dat", "Dict.lib", "CHANNEL_1.0_0", "notes.txt", ".Config.ini", "sub/Record.dat"}) {
        QDir(dir.path()).mkpath(QFileInfo(dir.filePath(QString::fromLatin1(n))).path());
        ASSERT_TRUE(testutil::writeFile(dir.filePath(QString::fromLatin1(n)), "x"));
    }
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("CHANNEL_2.0_0"))); // a folder, not a file

    // Bare names, sorted, and only the three plain visible files.
    EXPECT_EQ(recordingFilesIn(dir.path()), QStringList({"CHANNEL_1.0_0", "Dict.lib", "Record.dat"}));
    EXPECT_TRUE(removeRecordingFiles(dir.path()).isEmpty());
    for (const char *n : {"notes.txt", ".Config.ini", "sub/Record.dat", "CHANNEL_2.0_0"})
        EXPECT_TRUE(QFileInfo::exists(dir.filePath(QString::fromLatin1(n)))) << n;
    EXPECT_TRUE(recordingFilesIn(dir.path()).isEmpty());
    // An empty folder path yields an empty list.
    EXPECT_TRUE(recordingFilesIn(QString()).isEmpty());
}

TEST(ImportDestination, FilesThatStayAreNamed)
{
    QTemporaryDir dir;
    for (const char *n : {"Record.dat", "Dict.lib", "CHANNEL_1.0_0"})
        ASSERT_TRUE(testutil::writeFile(dir.filePath(QString::fromLatin1(n)), "x"));
    // The remover reports success per path. Here it refuses Dict.lib, and the returned list
    // carries the names of the files that stayed.
    const QStringList failed = removeRecordingFiles(dir.path(), [](const QString &path) {
        return !path.endsWith(QLatin1String("Dict.lib")) && QFile::remove(path);
    });
    EXPECT_EQ(failed, QStringList{"Dict.lib"});
    EXPECT_EQ(recordingFilesIn(dir.path()), QStringList{"Dict.lib"});
}

// measN.vmf in any case and with any count of digits picks the series job. ".vmf" in a folder name
// or followed by another suffix falls back to RawLogJob.
TEST(ImportDestination, VmfSuffixChoosesTheSeriesJob)
{
    struct Case { const char *path; CLogObj::Job job; };
    const Case cases[] = {
        {"/card/meas0.vmf", CLogObj::MeasurementFilesJob}, {"/card/MEAS0.VMF", CLogObj::MeasurementFilesJob},
        {"/card/meas3.vmf", CLogObj::MeasurementFilesJob}, {"/card/meas10.vmf", CLogObj::MeasurementFilesJob},
        {"/x0.vmf/EVREC.LOG", CLogObj::RawLogJob},          {"/card/EVREC.LOG", CLogObj::RawLogJob},
        {"/card/meas0.vmf.bak", CLogObj::RawLogJob},
    };
    for (const Case &c : cases)
        EXPECT_EQ(logJobFor(QString::fromLatin1(c.path)), c.job) << c.path;
}

TEST(ImportDestination, WritabilityIsTriedAndLeavesNothingBehind)
{
    QTemporaryDir dir;
    ASSERT_TRUE(testutil::writeFile(dir.filePath(QStringLiteral("file")), "x"));
    struct Case { QString path; bool writable; };
    // A missing path counts as writable when an existing parent can take it. A file, or a path
    // below a file, cannot.
    const Case cases[] = {
        {dir.path(), true},
        {dir.filePath(QStringLiteral("new/deeper")), true}, // made later in its existing parent
        {dir.filePath(QStringLiteral("file")), false},
        {dir.filePath(QStringLiteral("file/below")), false},
        {QStringLiteral("/proc/1/nothing-here"), false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(recording::canWriteInto(c.path), c.writable) << c.path.toStdString();
    // Whatever canWriteInto creates to try a path is removed again, including the "new" folder.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{QStringLiteral("file")});
}
