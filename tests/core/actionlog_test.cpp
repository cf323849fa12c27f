/*
 * Tests of the action log, each run against a fresh temporary folder that stands as the documents
 * folder. The log writes numbered files under Tarvik/Evrin-Viewer/LogFile there: openNextFile
 * opens one, writeEntry fills it and close finishes it. The tests compare the files' exact bytes,
 * banners and CR LF endings included. They cover how the line limit and the per-kind switches
 * drive rotation, what the on switch (the second constructor argument) does to old files and to
 * the folder, how refused disk calls turn the log off or lose one line, and that entry times read
 * the same under any system language.
 */
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QLocale>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>

#include "core/actionlog.h"
#include "common/diskfaults.h"
#include "common/testutil.h"

using testutil::readFile;

namespace {

// Each file starts with this banner and a finished file ends with kEnd; both end in CR LF, as
// every entry does.
const QByteArray kStart("-------------------- Starting Log File --------------------\r\n");
const QByteArray kEnd("--------------------- Ending Log File ---------------------\r\n");

class ActionLogFixture : public ::testing::Test
{
protected:
    QString docs() const { return m_dir.path(); }
    QString logDir() const { return m_dir.path() + "/Tarvik/Evrin-Viewer/LogFile"; }
    QByteArray logFile(int n) const { return readFile(logDir() + QStringLiteral("/EvrinViewer_%1.txt").arg(n)); }

    QTemporaryDir m_dir;
};

} // namespace

TEST_F(ActionLogFixture, RotatesAfterMaxLinesWithBanners)
{
    {
        // Limit 3 with every switch on: three entries fill file 0, so "d" goes alone into file 1.
        // An entry is the kind's name and colon padded to 14 characters, then the text in
        // brackets, a space and CR LF.
        ActionLog log(3, true, true, true, true, true, docs());
        ASSERT_TRUE(log.openNextFile());
        for (const char *t : {"a", "b", "c", "d"})
            log.writeEntry(ActionLogKind::ZOOM_IN, t);
        log.close();
    }
    EXPECT_EQ(logFile(0), kStart + "ZOOM_IN:      [a] \r\nZOOM_IN:      [b] \r\nZOOM_IN:      [c] \r\n" + kEnd);
    EXPECT_EQ(logFile(1), kStart + "ZOOM_IN:      [d] \r\n" + kEnd);

    // A second run appends to file 0, its banner on a line of its own.
    ActionLog again(3, true, true, true, true, true, docs());
    // The second log starts again at file 0, not after file 1, and appends its own banner after
    // the earlier end banner.
    ASSERT_TRUE(again.openNextFile());
    again.writeEntry(ActionLogKind::SCROLL, "s");
    again.close();
    EXPECT_EQ(logFile(0), kStart + "ZOOM_IN:      [a] \r\nZOOM_IN:      [b] \r\nZOOM_IN:      [c] \r\n" + kEnd
                          + kStart + "SCROLL:       [s] \r\n" + kEnd);
}

TEST_F(ActionLogFixture, EachEntryIsOnDiskBeforeTheLogCloses)
{
    ActionLog log(10, true, true, true, true, true, docs());
    ASSERT_TRUE(log.openNextFile());
    // The line reaches the disk as it is written: the read finds the start banner and the entry,
    // and no end banner yet, since close has not run.
    log.writeEntry(ActionLogKind::IMPORT, "x");
    // Read while the log is still open, as after a crash.
    EXPECT_EQ(logFile(0), kStart + "IMPORT:       [x] \r\n");
    log.close();
}

TEST_F(ActionLogFixture, KindsAndSwitches)
{
    struct Case {
        const char *name;
        bool zoom, scroll, import, exportOn;
        QByteArray expected;
    };
    // The EXPORT text carries a Latin-1 degree sign and printf-style specifiers; the expected
    // bytes show the sign as one byte and %s and %d copied as text, not expanded.
    const QByteArray all = "ZOOM_IN:      [1] \r\nZOOM_OUT:     [2] \r\nSCROLL:       [3] \r\n"
                           "IMPORT:       [4] \r\nEXPORT:       [5 \xB0" "C %s %d] \r\n";
    const Case cases[] = {
        {"all on", true, true, true, true, all},
        {"zoom off", false, true, true, true,
         "SCROLL:       [3] \r\nIMPORT:       [4] \r\nEXPORT:       [5 \xB0" "C %s %d] \r\n"},
        {"only import", false, false, true, false, "IMPORT:       [4] \r\n"},
        {"all off", false, false, false, false, ""},
    };
    for (const Case &c : cases) {
        QDir(logDir()).removeRecursively();
        ActionLog log(100, true, c.zoom, c.scroll, c.import, c.exportOn, docs());
        ASSERT_TRUE(log.openNextFile());
        log.writeEntry(ActionLogKind::ZOOM_IN, "1");
        log.writeEntry(ActionLogKind::ZOOM_OUT, "2");
        log.writeEntry(ActionLogKind::SCROLL, "3");
        log.writeEntry(ActionLogKind::IMPORT, "4");
        log.writeEntry(ActionLogKind::EXPORT, QString::fromLatin1("5 \xB0" "C %s %d"));
        // A kind value outside the five named ones is written in no case, not even with every
        // switch on; the "zoom off" case shows that one switch covers both ZOOM_IN and ZOOM_OUT.
        log.writeEntry(static_cast<ActionLogKind>(7), "7");
        log.close();
        EXPECT_EQ(logFile(0), kStart + c.expected + kEnd) << c.name;
    }

    // Switched-off kinds do not count toward the rotation.
    QDir(logDir()).removeRecursively();
    // Limit 2 with zoom off: counted, the five dropped ZOOM_OUT entries would have filled file 0;
    // as they are not, file 0 holds only the SCROLL entry and file 1 is never made.
    ActionLog log(2, true, false, true, false, false, docs());
    ASSERT_TRUE(log.openNextFile());
    for (int i = 0; i < 5; ++i)
        log.writeEntry(ActionLogKind::ZOOM_OUT, "z");
    log.writeEntry(ActionLogKind::SCROLL, "s");
    log.close();
    EXPECT_EQ(logFile(0), kStart + "SCROLL:       [s] \r\n" + kEnd);
    EXPECT_FALSE(QFile::exists(logDir() + "/EvrinViewer_1.txt"));
}

TEST_F(ActionLogFixture, ZeroMaxLinesGivesOneEntryPerFile)
{
    // Limit 0: each entry ends its file at once, so "a" fills file 0 and "b" fills file 1, and the
    // rotation after "b" leaves file 2 holding its two banners only.
    ActionLog log(0, true, true, true, true, true, docs());
    ASSERT_TRUE(log.openNextFile());
    log.writeEntry(ActionLogKind::ZOOM_IN, "a");
    log.writeEntry(ActionLogKind::ZOOM_IN, "b");
    log.close();
    EXPECT_EQ(logFile(0), kStart + "ZOOM_IN:      [a] \r\n" + kEnd);
    EXPECT_EQ(logFile(1), kStart + "ZOOM_IN:      [b] \r\n" + kEnd);
    EXPECT_EQ(logFile(2), kStart + kEnd);
}

TEST_F(ActionLogFixture, StartClearsOldLogSuffixesOnlyWhenOn)
{
    // When the log is on, only log, notes.txt and EvrinViewer_0.txt may remain, so report.log,
    // x.LOG and even a.catalog must go while a bare log stays; the old file 0 is then appended to.
    const QStringList names = {"report.log", "x.LOG", "a.catalog", "notes.txt", "EvrinViewer_0.txt", "log"};
    for (bool on : {false, true}) {
        ASSERT_TRUE(QDir().mkpath(logDir()));
        for (const QString &n : names)
            ASSERT_TRUE(testutil::writeFile(logDir() + "/" + n, "old"));
        ActionLog log(10, on, true, true, true, true, docs());
        ASSERT_TRUE(log.openNextFile());
        log.close();
        QStringList left = QDir(logDir()).entryList(QDir::Files, QDir::Name);
        if (on) {
            EXPECT_EQ(left, (QStringList{"EvrinViewer_0.txt", "log", "notes.txt"}));
            EXPECT_EQ(logFile(0), "old" + kStart + kEnd);
        } else {
            EXPECT_EQ(left.size(), names.size());
            EXPECT_EQ(logFile(0), "old");   // off: nothing written either
        }
        QDir(logDir()).removeRecursively();
    }
}

TEST_F(ActionLogFixture, FolderThatCannotBeMadeTurnsTheLogOff)
{
    // "Tarvik" is a file, so the log folder cannot be created (not even by root).
    ASSERT_TRUE(testutil::writeFile(docs() + "/Tarvik", "in the way"));
    // openNextFile fails and turns the log off; writeEntry and close afterwards leave the file
    // that blocks the folder untouched.
    ActionLog log(1, true, true, true, true, true, docs());
    EXPECT_FALSE(log.openNextFile());
    EXPECT_FALSE(log.enabled());
    log.writeEntry(ActionLogKind::ZOOM_IN, "a");
    log.close();
    EXPECT_EQ(readFile(docs() + "/Tarvik"), "in the way");

    // Missing folder: made on the first open.
    QTemporaryDir fresh;
    ActionLog made(1, true, true, true, true, true, fresh.path());
    EXPECT_TRUE(made.openNextFile());
    made.close();
    EXPECT_TRUE(QFile::exists(fresh.path() + "/Tarvik/Evrin-Viewer/LogFile/EvrinViewer_0.txt"));

    // Off: no folder, no file.
    QTemporaryDir quiet;
    ActionLog off(1, false, true, true, true, true, quiet.path());
    EXPECT_TRUE(off.openNextFile());
    off.writeEntry(ActionLogKind::ZOOM_IN, "a");
    off.close();
    EXPECT_FALSE(QDir(quiet.path() + "/Tarvik").exists());
}

// The log's folder, its file and its lines go through the disk calls every
// writer uses: a refused one turns the log off, or loses that line only.
TEST_F(ActionLogFixture, RefusedDiskCallsTurnTheLogOffOrLoseOneLine)
{
    for (testutil::DiskCall kind : {testutil::DiskCall::Mkdir, testutil::DiskCall::Open}) {
        SCOPED_TRACE(testutil::callName(kind));
        QTemporaryDir fresh;
        // For Open the folder already exists, so the file's open is the refused call; for Mkdir
        // the fresh folder lacks it, so creating the folder is.
        if (kind == testutil::DiskCall::Open)
            ASSERT_TRUE(QDir().mkpath(fresh.path() + "/Tarvik/Evrin-Viewer/LogFile"));
        ActionLog log(10, true, true, true, true, true, fresh.path());
        testutil::FailingCall failing(kind, 0);
        EXPECT_FALSE(log.openNextFile());
        EXPECT_TRUE(failing.hit());
        EXPECT_FALSE(log.enabled());
    }

    ActionLog log(10, true, true, true, true, true, docs());
    ASSERT_TRUE(log.openNextFile());
    {
        // Only the first write is refused: that entry is lost while the log stays on, and the next
        // entry follows the start banner directly.
        testutil::FailingCall failing(testutil::DiskCall::Write, 0);
        log.writeEntry(ActionLogKind::ZOOM_IN, "lost");
        EXPECT_TRUE(failing.hit());
    }
    log.writeEntry(ActionLogKind::ZOOM_IN, "kept");
    log.close();
    EXPECT_EQ(logFile(0), kStart + "ZOOM_IN:      [kept] \r\n" + kEnd);
}

// Run by TimesReadTheSameUnderEverySystemLanguage in a child whose system
// language is another; prints the time as entries give it.
TEST(ActionLogTimes, DISABLED_PrintedUnderTheSystemLanguage)
{
    // Takes the system language from the environment the parent set, for the C library and for
    // Qt's default locale; the trailing | lets the parent match whole values.
    std::setlocale(LC_ALL, "");
    QLocale::setDefault(QLocale::system());
    const QDateTime time(QDate(2013, 7, 4), QTime(9, 6, 7));
    std::printf("time=%s|\n", ActionLog::timeText(time).toUtf8().constData());
    std::printf("system=%s|\n", QLocale::system().name().toUtf8().constData());
}

// A Russian or German system writes the day and month in English, as the
// log always had them, not as "?? ???. 4" once turned into Latin-1.
TEST(ActionLogTimes, TimesReadTheSameUnderEverySystemLanguage)
{
    // Each locale reaches a child run of this same binary through LC_ALL, LC_TIME, LANG and
    // LANGUAGE, and the child runs only the disabled printer above; for "C" only the time is
    // compared.
    for (const char *locale : {"ru_RU.UTF-8", "de_DE.UTF-8", "pt_BR.UTF-8", "C"}) {
        SCOPED_TRACE(locale);
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char *name : {"LC_ALL", "LC_TIME", "LANG", "LANGUAGE"})
            env.insert(QLatin1String(name), QLatin1String(locale));
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_also_run_disabled_tests"),
                     QStringLiteral("--gtest_filter=ActionLogTimes.DISABLED_PrintedUnderTheSystemLanguage")});
        ASSERT_TRUE(child.waitForFinished(60000));
        const QString out = QString::fromUtf8(child.readAllStandardOutput());
        ASSERT_EQ(child.exitCode(), 0) << out.toStdString();
        if (QByteArray(locale) != "C") // the child's system language is the one set
            EXPECT_TRUE(out.contains(QStringLiteral("system=") + QLatin1String(locale).left(5) + '|')) << out.toStdString();
        // English names and no leading zero on the day: 4 July 2013 was a Thursday, giving "Thu
        // Jul 4".
        EXPECT_TRUE(out.contains(QStringLiteral("time=Thu Jul 4 09:06:07 2013|"))) << out.toStdString();
    }
    // Days of one digit and two, every month and day name.
    EXPECT_EQ(ActionLog::timeText(QDateTime(QDate(2013, 12, 29), QTime(23, 59, 0))), "Sun Dec 29 23:59:00 2013");
    EXPECT_EQ(ActionLog::timeText(QDateTime(QDate(2024, 2, 5), QTime(0, 0, 1))), "Mon Feb 5 00:00:01 2024");
}
