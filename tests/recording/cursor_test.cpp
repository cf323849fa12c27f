/*
 * Tests the three channel cursors (ASC, text and DIAdem) that read part files back within a time
 * window. writePart writes lines of time one, time two, value and -1. Each test adds one or more
 * parts with a window, positions the cursor with seekToStart or seekToStartKeepingFirst, and then
 * calls readNextLine until atEnd. The checks cover which lines fall inside the window, the step
 * from one part to the next, held lines and negation, and how missing parts and damaged lines end
 * a cursor.
 */
#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "common/testutil.h"
#include "recording/loading/channelcursors.h"

namespace {

const double kBase = 1372928700.0;

// A part file with one line per time 1, written as the channel writers do.
QString writePart(const QTemporaryDir &dir, const QString &name, const std::vector<double> &times,
                  const char *lineEnd = "\r\n")
{
    QByteArray bytes;
    for (double t : times) {
        char line[128];
        // The value is t / 10, so the line at time 2 holds 0.2; time two is kBase + t.
        std::snprintf(line, sizeof(line), "%.11f\t%.12f\t%f\t%d", t, kBase + t, t / 10.0, -1);
        bytes += line;
        bytes += lineEnd;
    }
    const QString path = dir.path() + "/" + name;
    testutil::writeFile(path, bytes);
    return path;
}

template <class Cursor>
std::vector<double> readAll(Cursor &cursor, int maxCalls = 100)
{
    std::vector<double> times;
    // Only reads that answer 1 are kept; maxCalls bounds the loop in case a cursor never reaches
    // its end.
    for (int i = 0; i < maxCalls && !cursor.atEnd(); ++i) {
        if (cursor.readNextLine() == 1)
            times.push_back(cursor.time());
    }
    return times;
}

} // namespace

TEST(ChannelCursors, WindowsOfTheThreeCursors)
{
    QTemporaryDir dir;
    // The lines at 99 and 250 lie outside the window 100..200.
    const QString part = writePart(dir, "CHANNEL_0.0_0", {99, 100, 150, 200, 250});

    // The ASC cursor delivers the line that reaches the end, then ends.
    AscChannelCursor asc(true, false);
    // The tag passed here, 7, comes back from tag().
    asc.addFile(part, 100, 200, 7);
    ASSERT_TRUE(asc.seekToStart());
    // seekToStart stops on the line at the start, 100, and reading begins after it. ASC also
    // delivers 200, the line that reaches the end, while the text and DIAdem cursors stop before
    // it.
    EXPECT_EQ(readAll(asc), (std::vector<double>{150, 200}));
    EXPECT_TRUE(asc.atEnd());
    EXPECT_EQ(asc.tag(), 7);

    TextChannelCursor text("Current", true);
    text.addFile(part, 100, 200);
    ASSERT_TRUE(text.seekToStart());
    EXPECT_EQ(readAll(text), (std::vector<double>{150}));
    EXPECT_TRUE(text.atEnd());
    EXPECT_EQ(text.channelName(), "Current");

    DiademChannelCursor diadem("Current", true, false);
    diadem.addFile(part, 100, 200);
    ASSERT_TRUE(diadem.seekToStart());
    EXPECT_EQ(readAll(diadem), (std::vector<double>{150}));
    // firstTime and lastTime are the time-two values of the lines at the window's start and end.
    EXPECT_DOUBLE_EQ(diadem.firstTime(), kBase + 100);
    EXPECT_DOUBLE_EQ(diadem.lastTime(), kBase + 200);
}

TEST(ChannelCursors, WindowInTimeTwo)
{
    QTemporaryDir dir;
    const QString part = writePart(dir, "CHANNEL_0.0_0", {0, 1, 2, 3, 4});
    TextChannelCursor text("x", false);
    text.addFile(part, kBase + 1, kBase + 3);
    ASSERT_TRUE(text.seekToStart());
    EXPECT_EQ(readAll(text), (std::vector<double>{2}));
    EXPECT_DOUBLE_EQ(text.secondTime(), kBase + 2);
    // value() is the third field, t / 10.
    EXPECT_DOUBLE_EQ(text.value(), 0.2);
}

TEST(ChannelCursors, StartBetweenSampleTimesStartsAtTheNextSample)
{
    // A start that is no sample time must not skip the rest of the part.
    QTemporaryDir dir;
    const QString part = writePart(dir, "CHANNEL_0.0_0", {10, 20, 30, 40});
    TextChannelCursor text("x", true);
    text.addFile(part, 15, 100);
    ASSERT_TRUE(text.seekToStart());
    // 15 lies between 10 and 20, so the seek stops on 20 and reading goes on with 30 and 40.
    EXPECT_EQ(readAll(text), (std::vector<double>{30, 40}));
}

TEST(ChannelCursors, StepBetweenPartsAnswersZeroOnce)
{
    QTemporaryDir dir;
    const QString p0 = writePart(dir, "CHANNEL_0.0_0", {1, 2, 3});
    // The second part ends its lines with LF only.
    const QString p1 = writePart(dir, "CHANNEL_0.0_1", {4, 5, 6}, "\n");
    for (int kind = 0; kind < 2; ++kind) {
        AscChannelCursor asc(true, false);
        TextChannelCursor text("x", true);
        std::vector<int> answers;
        std::vector<double> times;
        auto step = [&](int answer, double t) {
            answers.push_back(answer);
            if (answer)
                times.push_back(t);
        };
        if (kind == 0) {
            asc.addFile(p0, 1, 100, 0);
            asc.addFile(p1, 1, 100, 0);
            ASSERT_TRUE(asc.seekToStart());
            while (!asc.atEnd()) {
                const int answer = asc.readNextLine();
                step(answer, asc.time());
            }
        } else {
            text.addFile(p0, 1, 100);
            text.addFile(p1, 1, 100);
            ASSERT_TRUE(text.seekToStart());
            while (!text.atEnd()) {
                const int answer = text.readNextLine();
                step(answer, text.time());
            }
        }
        EXPECT_EQ(times, (std::vector<double>{2, 3, 4, 5, 6})) << kind;
        // Each cursor answers 0 once at the step from one part to the next, then twice after the
        // last line before atEnd turns true.
        EXPECT_EQ(answers, (std::vector<int>{1, 1, 0, 1, 1, 1, 0, 0})) << kind;
    }
}

TEST(ChannelCursors, StartInNoLineOfTheFirstPartGoesOnWithTheSecond)
{
    QTemporaryDir dir;
    const QString p0 = writePart(dir, "CHANNEL_0.0_0", {1, 2, 3});
    const QString p1 = writePart(dir, "CHANNEL_0.0_1", {4, 5, 6});
    TextChannelCursor text("x", true);
    // The start 3.5 lies past every line of the first part, so the seek goes on into the second
    // part and all of its lines are read.
    text.addFile(p0, 3.5, 100);
    text.addFile(p1, 3.5, 100);
    ASSERT_TRUE(text.seekToStart());
    EXPECT_EQ(readAll(text), (std::vector<double>{4, 5, 6}));
}

TEST(ChannelCursors, HeldAscLineAndNegation)
{
    QTemporaryDir dir;
    const QString part = writePart(dir, "CHANNEL_0.0_0", {1, 2, 3});
    AscChannelCursor asc(true, true);
    asc.addFile(part, 0, 100, 0);
    ASSERT_TRUE(asc.seekToStart());
    ASSERT_EQ(asc.readNextLine(), 1);
    // With advance off, readNextLine keeps answering with the held line at time 2.
    asc.setAdvance(false);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(asc.readNextLine(), 1);
        EXPECT_DOUBLE_EQ(asc.time(), 2);
        // This ASC cursor negates and scales its values: 0.2 reads back as -0.2 * 100000 = -20000.
        EXPECT_DOUBLE_EQ(asc.value(), -0.2 * 100000.0);
    }

    DiademChannelCursor diadem("x", true, true);
    diadem.addFile(part, 1, 100);
    ASSERT_TRUE(diadem.seekToStart());
    ASSERT_EQ(diadem.readNextLine(), 1);
    // The DIAdem cursor negates without scaling, while the text cursor reads 0.2 unchanged.
    EXPECT_DOUBLE_EQ(diadem.value(), -0.2);

    TextChannelCursor text("x", true);
    text.addFile(part, 1, 100);
    ASSERT_TRUE(text.seekToStart());
    ASSERT_EQ(text.readNextLine(), 1);
    EXPECT_DOUBLE_EQ(text.value(), 0.2);
}

TEST(ChannelCursors, MissingPartsAndBadLines)
{
    QTemporaryDir dir;
    TextChannelCursor none("x", true);
    // A cursor with no parts, or one whose first part is missing, cannot seek.
    EXPECT_FALSE(none.seekToStart());

    TextChannelCursor missingFirst("x", true);
    missingFirst.addFile(dir.path() + "/CHANNEL_0.0_0", 0, 10);
    EXPECT_FALSE(missingFirst.seekToStart());

    // A trailing part that was never written ends the level.
    const QString p0 = writePart(dir, "CHANNEL_1.0_0", {1, 2});
    TextChannelCursor missingLast("x", true);
    missingLast.addFile(p0, 1, 100);
    missingLast.addFile(dir.path() + "/CHANNEL_1.0_1", 1, 100);
    ASSERT_TRUE(missingLast.seekToStart());
    EXPECT_EQ(readAll(missingLast), (std::vector<double>{2}));
    EXPECT_TRUE(missingLast.atEnd());
    // openFailed reports the part that could not be opened; the lines of the part before it are
    // still delivered.
    EXPECT_TRUE(missingLast.openFailed());

    // A long line stays one line and empty lines are passed over; a line that
    // is no channel line (too short, text or no finite number) ends the cursor
    // and marks the part damaged at that line.
    const QString odd = dir.path() + "/CHANNEL_2.0_0";
    for (const char *bad : {"short", "5\tx", "6\t7\tabc\t-1", "6\t7\tnan\t-1", "9e999\t7\t1\t-1"}) {
        testutil::writeFile(odd, "0\t1\t2\t-1\r\n1." + QByteArray(3000, '0') + "\t1\t1\t-1\r\n\r\n" + bad
                                     + "\r\n8\t9\t10\t-1");
        AscChannelCursor cursor(true, false);
        cursor.addFile(odd, 0, 1e300, 1);
        // seekToStartKeepingFirst also delivers the line it seeks to, so time 0 is read.
        ASSERT_TRUE(cursor.seekToStartKeepingFirst());
        std::vector<double> times;
        while (!cursor.atEnd()) {
            if (cursor.readNextLine() == 1)
                times.push_back(cursor.time());
        }
        EXPECT_EQ(times, (std::vector<double>{0, 1})) << bad;
        EXPECT_TRUE(cursor.damaged()) << bad;
        EXPECT_EQ(cursor.damagedPath(), odd);
        EXPECT_EQ(cursor.damagedLine(), 4) << bad;
    }

    // A folder in place of a part cannot be opened as one.
    QDir().mkpath(dir.path() + "/CHANNEL_3.0_1");
    const QString p3 = writePart(dir, "CHANNEL_3.0_0", {1, 2});
    AscChannelCursor folder(true, false);
    folder.addFile(p3, 1, 100, 1);
    folder.addFile(dir.path() + "/CHANNEL_3.0_1", 1, 100, 1);
    ASSERT_TRUE(folder.seekToStartKeepingFirst());
    while (!folder.atEnd())
        folder.readNextLine();
    EXPECT_TRUE(folder.openFailed());
    EXPECT_EQ(folder.failedPath(), dir.path() + "/CHANNEL_3.0_1");
}

TEST(ChannelCursors, LastTimeOfDiademWindow)
{
    QTemporaryDir dir;
    const QString p0 = writePart(dir, "CHANNEL_0.0_0", {0, 10, 20});
    const QString p1 = writePart(dir, "CHANNEL_0.0_1", {30, 40, 50});
    DiademChannelCursor diadem("x", true, false);
    diadem.addFile(p0, 10, 45);
    diadem.addFile(p1, 10, 45);
    ASSERT_TRUE(diadem.seekToStart());
    EXPECT_DOUBLE_EQ(diadem.firstTime(), kBase + 10);
    // lastTime is time two of the first line at or past the end 45, which is 50, while reading
    // stops at 40; startTime and endTime give back the window as it was passed.
    EXPECT_DOUBLE_EQ(diadem.lastTime(), kBase + 50);
    EXPECT_EQ(readAll(diadem), (std::vector<double>{20, 30, 40}));
    EXPECT_DOUBLE_EQ(diadem.startTime(), 10);
    EXPECT_DOUBLE_EQ(diadem.endTime(), 45);
}
