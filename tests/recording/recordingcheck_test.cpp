// What opening a recording (and taking it for a job) looks at: the folder's
// listing tells what may be left of a stopped job by its name, and only those
// entries are looked at closer. A recording of many part files with nothing
// to settle costs no look at each of them; every kind of leftover, journal,
// hidden folder and planted link is still found, and nothing outside the
// folder is touched when a job removes them.
#include "common/testutil.h"
#include "platform/folderentries.h"
#include "recording/format/foldernames.h"
#include "recording/output/recordinghold.h"
#include "recording/output/recordingswap.h"
#include "recordingtestutil.h"
#include "smallrecording.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

using namespace recording;
using rectest::snapshot;

namespace {

constexpr double kStart = 1372928700.0;

// Every path whose entry was looked at (lstat or stat) while it is installed.
class LookedAt : public platform::EntryStatusCalls
{
public:
    LookedAt() { platform::setEntryStatusCalls(this); }
    ~LookedAt() override { platform::setEntryStatusCalls(nullptr); }

    int lstat(const char *path, struct stat *st) override
    {
        note(path);
        return ::lstat(path, st);
    }
    int stat(const char *path, struct stat *st) override
    {
        note(path);
        return ::stat(path, st);
    }

    // The paths looked at, relative to folder ("." for the folder itself).
    QStringList within(const QString &folder) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        QStringList out;
        for (const QString &path : m_paths)
            out.append(QDir(folder).relativeFilePath(path));
        return out;
    }

private:
    void note(const char *path)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_paths.append(QFile::decodeName(path));
    }
    mutable std::mutex m_mutex;
    QStringList m_paths;
};

bool isPartFile(const QString &name)
{
    return recfolder::parsePartFileName(name.toStdString(), nullptr);
}

// A recording of channels 0 and 5 with `extraParts` more part files of each
// (in both name forms), and files of the user's beside it.
void writeLargeRecording(const QString &folder, int extraParts)
{
    ASSERT_NO_FATAL_FAILURE(rectest::makeTwoChannelRecording(folder, "Current", "Voltage", 30, kStart, 2, 3));
    for (int k = 0; k < extraParts; ++k) {
        ASSERT_TRUE(testutil::writeFile(folder + QStringLiteral("/CHANNEL_0.1_%1").arg(k), "1\t2\r\n"));
        ASSERT_TRUE(testutil::writeFile(folder + QStringLiteral("/CHANNEL_5_V.2_%1").arg(k), "1\t2\r\n"));
    }
    for (const char *mine : {"notes.txt", "Record.dat.backup", "CHANNEL_0.0_0.old", ".hidden"})
        ASSERT_TRUE(testutil::writeFile(folder + "/" + mine, "the user's"));
}

// The first part file of a channel (by name), empty when it has none.
QString firstPart(const QString &folder, int channel)
{
    for (const QString &name : QDir(folder).entryList(QDir::Files, QDir::Name)) {
        recfolder::PartFileName part;
        if (recfolder::parsePartFileName(name.toStdString(), &part) && part.channel == channel)
            return name;
    }
    return QString();
}

struct Step
{
    const char *name;
    std::function<void(const QString &)> run;
};

const Step kSteps[] = {
    {"open",
     [](const QString &folder) {
         const RecordingCheck check = checkRecording(folder);
         EXPECT_FALSE(check.busy);
         EXPECT_FALSE(check.settled.anything());
         EXPECT_TRUE(check.leftovers.isEmpty()) << check.leftovers.names.join(' ').toStdString();
     }},
    {"job",
     [](const QString &folder) {
         RecordingHold hold;
         EXPECT_EQ(hold.take(folder), RecordingHold::Held);
         EXPECT_FALSE(hold.settled().anything());
     }},
};

} // namespace

// With nothing to settle, the open and a job's hold look at the same few
// entries whether the recording has 20 part files or 2,000, and at none of
// its part files; nothing in the folder changes.
TEST(RecordingCheck, NothingToSettleIsFoundWithoutLookingAtEachPartFile)
{
    for (const Step &step : kSteps) {
        SCOPED_TRACE(step.name);
        QStringList looked[2];
        const int sizes[2] = {10, 1000};
        for (int i = 0; i < 2; ++i) {
            QTemporaryDir dir;
            ASSERT_NO_FATAL_FAILURE(writeLargeRecording(dir.path(), sizes[i]));
            const QMap<QString, QByteArray> before = snapshot(dir.path());
            {
                LookedAt seam;
                step.run(dir.path());
                looked[i] = seam.within(dir.path());
            }
            EXPECT_EQ(snapshot(dir.path()), before);
            for (const QString &name : looked[i])
                EXPECT_FALSE(isPartFile(name)) << "looked at " << name.toStdString();
        }
        EXPECT_EQ(looked[0], looked[1]);
        EXPECT_LE(looked[1].size(), 10) << looked[1].join(' ').toStdString();
    }
}

// Every kind of thing a stopped job leaves, and a link or a hard link
// planted under one of our names: the open finds it (named as a leftover or
// settled) and changes nothing else; the next job removes what is ours, as an
// entry, and what a link reaches outside keeps its bytes.
TEST(RecordingCheck, WhatAStoppedJobLeftIsStillFound)
{
    struct Case
    {
        const char *what;
        std::function<bool(const QString &folder, const QString &decoy)> plant;
        QStringList leftovers; // what the open names
        bool swapSettled = false;
        bool polaritySettled = false;
        QStringList goneAfterOpen; // patterns of what the open settled away
    };
    const auto file = [](const QString &path, const QByteArray &bytes = "x") { return testutil::writeFile(path, bytes); };
    const auto link = [](const QString &target, const QString &at) {
        return ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(at).constData()) == 0;
    };
    const auto hardLink = [](const QString &target, const QString &at) {
        return ::link(QFile::encodeName(target).constData(), QFile::encodeName(at).constData()) == 0;
    };
    const Case cases[] = {
        {"an unfinished import's folder",
         [&](const QString &f, const QString &) {
             return QDir().mkpath(f + "/.evrin-import-Ab12cd/.earlier") && file(f + "/.evrin-import-Ab12cd/CHANNEL_0.0_0");
         },
         {".evrin-import-Ab12cd"}},
        {"a link named as an import's folder",
         [&](const QString &f, const QString &d) { return link(d, f + "/.evrin-import-Ab12cd"); },
         {".evrin-import-Ab12cd"}},
        {"a link named as a swap folder",
         [&](const QString &f, const QString &d) { return link(d, f + "/.evrin-swap-Ab12cd"); },
         {".evrin-swap-Ab12cd"}},
        {"a swap stopped before the earlier recording went",
         [&](const QString &f, const QString &) {
             return QDir().mkpath(f + "/.evrin-swap-Ab12cd/.earlier")
                 && file(f + "/.evrin-swap-Ab12cd/Record.dat", "[CHANNEL_0]\r\n")
                 && file(f + "/.evrin-swap-Ab12cd/CHANNEL_0.0_0");
         },
         {},
         true,
         false,
         {".evrin-swap-Ab12cd"}},
        {"a temporary of ours",
         [&](const QString &f, const QString &) { return file(f + "/.evrin-new-Record.dat.Xy12ab"); },
         {".evrin-new-Record.dat.Xy12ab"}},
        {"a link named as a temporary",
         [&](const QString &f, const QString &d) { return link(d + "/victim.txt", f + "/.evrin-new-Dict.lib.Xy12ab"); },
         {".evrin-new-Dict.lib.Xy12ab"}},
        {"a dangling link named as a temporary",
         [&](const QString &f, const QString &d) { return link(d + "/gone.txt", f + "/.evrin-new-Dict.lib.Xy12ab"); },
         {".evrin-new-Dict.lib.Xy12ab"}},
        {"a hard link named as a temporary",
         [&](const QString &f, const QString &d) { return hardLink(d + "/victim.txt", f + "/.evrin-new-Config.ini.Xy12ab"); },
         {".evrin-new-Config.ini.Xy12ab"}},
        {"a writability probe",
         [&](const QString &f, const QString &) { return file(f + "/.evrin-write-Q1w2e3"); },
         {".evrin-write-Q1w2e3"}},
        {"a part file no index lists",
         [&](const QString &f, const QString &) { return file(f + "/CHANNEL_9_W.0_0", QByteArray(500, 'p')); },
         {"CHANNEL_9_W.0_0"}},
        {"a link named as a part file no index lists",
         [&](const QString &f, const QString &d) { return link(d + "/victim.txt", f + "/CHANNEL_9.0_0"); },
         {"CHANNEL_9.0_0"}},
        {"an inversion stopped with its rewrite beside the part",
         [&](const QString &f, const QString &) {
             const QString part = firstPart(f, 0);
             return !part.isEmpty() && file(f + "/.evrin-polarity-new-" + part, "10\t-1\r\n");
         },
         {},
         false,
         true,
         {".evrin-polarity-new-*"}},
        {"an inversion stopped with the original aside",
         [&](const QString &f, const QString &) {
             const QString part = firstPart(f, 5);
             return !part.isEmpty() && QFile::copy(f + "/" + part, f + "/.evrin-polarity-old-" + part);
         },
         {},
         false,
         true,
         {".evrin-polarity-old-*"}},
        {"a link named as an inversion's rewrite",
         [&](const QString &f, const QString &d) {
             const QString part = firstPart(f, 0);
             return !part.isEmpty() && link(d + "/victim.txt", f + "/.evrin-polarity-new-" + part);
         },
         {},
         false,
         false,
         {".evrin-polarity-new-*"}},
        {"an inversion's journal that was never completed",
         [&](const QString &f, const QString &) { return file(f + "/.evrin-polarity", "EVRIN POLARITY 1\r\nCHAN"); },
         {},
         false,
         false,
         {".evrin-polarity"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir top;
        const QString folder = top.filePath("rec");
        const QString decoy = top.filePath("decoy");
        ASSERT_TRUE(QDir().mkpath(folder) && QDir().mkpath(decoy));
        ASSERT_TRUE(testutil::writeFile(decoy + "/victim.txt", "the user's own"));
        ASSERT_NO_FATAL_FAILURE(writeLargeRecording(folder, 50));
        const QMap<QString, QByteArray> recording = snapshot(folder);
        ASSERT_TRUE(c.plant(folder, decoy));
        const QMap<QString, QByteArray> outside = snapshot(decoy);

        const RecordingCheck opened = checkRecording(folder);
        EXPECT_FALSE(opened.busy);
        EXPECT_EQ(opened.leftovers.names, c.leftovers);
        EXPECT_EQ(opened.settled.replacement.result != SwapSettlement::Nothing, c.swapSettled);
        EXPECT_NE(opened.settled.replacement.result, SwapSettlement::Stuck);
        EXPECT_EQ(opened.settled.polarity.what != polarity::Settled::Nothing, c.polaritySettled);
        EXPECT_NE(opened.settled.polarity.what, polarity::Settled::CouldNotFinish);
        for (const QString &pattern : c.goneAfterOpen)
            EXPECT_TRUE(QDir(folder).entryList({pattern}, QDir::AllEntries | QDir::Hidden | QDir::System).isEmpty())
                << pattern.toStdString();
        // Opening removes no leftover.
        for (const QString &name : c.leftovers)
            EXPECT_NE(platform::standingAt(folder + "/" + name), platform::Standing::Missing) << name.toStdString();

        RecordingHold job;
        ASSERT_EQ(job.take(folder), RecordingHold::Held);
        job.release();
        EXPECT_EQ(snapshot(folder), recording) << "the recording as it was before the stopped job";
        EXPECT_EQ(snapshot(decoy), outside);
        EXPECT_TRUE(checkRecording(folder).leftovers.isEmpty());
    }
}
