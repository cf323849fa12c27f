#include "recording/importdestination.h"

#include "common/testutil.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace recording;

TEST(ImportDestination, RecordingFilesAreToldByTheTextAfterTheLastDot)
{
    struct Case { const char *name; bool recording; };
    const Case cases[] = {
        {"CHANNEL_0.0_0", true}, {"CHANNEL_3_V.2_17", true}, {"Record.dat", true}, {"Dict.lib", true},
        {"Config.ini", true},    {"CONFIG.INI", true},       {"RECORD.REG", true}, {"x.data", true},
        {"notes.txt", false},    {"table.csv", false},       {"a_b", false},       {"my_file.txt", false},
        {"archive.dat.gz", false}, {"noext", false},         {".hidden_", true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(isRecordingFileName(QString::fromLatin1(c.name)), c.recording) << c.name;
}

TEST(ImportDestination, OnlyPlainVisibleFilesDirectlyInTheFolderAreRemoved)
{
    QTemporaryDir dir;
    for (const char *n : {"Record.dat", "Dict.lib", "CHANNEL_1.0_0", "notes.txt", ".Config.ini", "sub/Record.dat"}) {
        QDir(dir.path()).mkpath(QFileInfo(dir.filePath(QString::fromLatin1(n))).path());
        ASSERT_TRUE(testutil::writeFile(dir.filePath(QString::fromLatin1(n)), "x"));
    }
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("CHANNEL_2.0_0"))); // a folder, not a file

    EXPECT_EQ(recordingFilesIn(dir.path()), QStringList({"CHANNEL_1.0_0", "Dict.lib", "Record.dat"}));
    EXPECT_TRUE(removeRecordingFiles(dir.path()).isEmpty());
    for (const char *n : {"notes.txt", ".Config.ini", "sub/Record.dat", "CHANNEL_2.0_0"})
        EXPECT_TRUE(QFileInfo::exists(dir.filePath(QString::fromLatin1(n)))) << n;
    EXPECT_TRUE(recordingFilesIn(dir.path()).isEmpty());
    EXPECT_TRUE(recordingFilesIn(QString()).isEmpty());
}

TEST(ImportDestination, FilesThatStayAreNamed)
{
    QTemporaryDir dir;
    for (const char *n : {"Record.dat", "Dict.lib", "CHANNEL_1.0_0"})
        ASSERT_TRUE(testutil::writeFile(dir.filePath(QString::fromLatin1(n)), "x"));
    const QStringList failed = removeRecordingFiles(dir.path(), [](const QString &path) {
        return !path.endsWith(QLatin1String("Dict.lib")) && QFile::remove(path);
    });
    EXPECT_EQ(failed, QStringList{"Dict.lib"});
    EXPECT_EQ(recordingFilesIn(dir.path()), QStringList{"Dict.lib"});
}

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
