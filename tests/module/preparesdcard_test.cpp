/*
 * Tests the SD card preparation: how capacity maps to a layout, the configuration and log files
 * written, reuse of a cached log image and its replacement in place, cleanup after an abort or
 * failure, the worker thread's signals, formatting and its check, and the translated failure and
 * ending texts. Most tests go through the prepare helper, which calls prepareCard with a 4096-byte
 * step so that a card of N "MiB" stays small, and which records every progress report. Objects
 * that hook the file calls are installed for the life of a scope. Formatting is driven through
 * formatAndCheck, either with FakeCardFormatter or with LinuxCardFormatter over a made-up sysfs,
 * device folder and mount table.
 */
#include "module/preparesdcard.h"

#include "common/diskfaults.h"
#include "common/testutil.h"
#include "core/translation.h"
#include "platform/cardformatter.h"
#include "platform/filereplace.h"
#include "platform/udisks.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>

using namespace sdcard;

namespace {

// Passed as the request's stepBytes, so each expected log length below is (steps + 1) * kUnit
// rather than real megabytes.
constexpr qint64 kUnit = 4096; // a "MiB" of the tests

// What one prepareCard call gave back: its Result and each (maximum, current) progress report in
// the order it came.
struct PrepRun
{
    Result result;
    QList<QPair<int, int>> progress;
};

// Builds a Request and runs prepareCard on the calling thread. The progress callback records each
// report and sets the shared abort flag once current reaches abortAfter; -1 leaves it unset. The
// config is moved into the request, so a caller's pointer is empty afterwards.
PrepRun prepare(qint64 capacity, int type, const QString &card, const QString &images,
            std::unique_ptr<configfile::Image> config = nullptr, qint64 unit = kUnit, int abortAfter = -1)
{
    Request r;
    r.capacityMiB = capacity;
    r.moduleType = type;
    r.config = std::move(config);
    r.cardRoot = card;
    r.imageFolder = images;
    r.stepBytes = unit;
    // Captured by reference in the callback, so setting it during a report is what prepareCard
    // sees at its next check.
    std::atomic<bool> abort{false};
    PrepRun run;
    run.result = prepareCard(r, abort, [&](int maximum, int current) {
        run.progress.append({maximum, current});
        if (abortAfter >= 0 && current >= abortAfter)
            abort = true;
    });
    return run;
}

// Bytes that are not zero, and where the first one is.
int nonZeroBytes(const QByteArray &b, int *first)
{
    int n = 0;
    *first = -1;
    for (int i = 0; i < b.size(); ++i) {
        if (b[i]) {
            if (*first < 0)
                *first = i;
            ++n;
        }
    }
    return n;
}

// Lists hidden files too, so a leftover temporary would show. It omits folders, so a folder that
// only blocks a file name stays out of the list. The names are sorted so they compare against
// ordered expectations.
QStringList cardFiles(const QString &card)
{
    QStringList files = QDir(card).entryList(QDir::Files | QDir::Hidden);
    files.sort();
    return files;
}

} // namespace

// In these cases any capacity below 4096 gets a single EvRec file of the whole capacity. From 4096
// up, the capacity is split into EVRBLK block files of capacity / blocks MiB, truncated (7600 / 3
// → 2533). Steps are 95 percent of the file size, rounded down: 1900 → 1805, 2533 → 2406.35 →
// 2406.
TEST(PrepareSdCard, LayoutByCapacity)
{
    struct Case
    {
        qint64 capacity;
        int blocks;
        qint64 fileMiB;
        qint64 steps;
        const char *config;
        const char *lastLog;
    };
    const Case cases[] = {
        {20, 1, 20, 19, "EvRec.cnf", "EvRec.log"},
        {1900, 1, 1900, 1805, "EvRec.cnf", "EvRec.log"},
        {3000, 1, 3000, 2850, "EvRec.cnf", "EvRec.log"},
        {4095, 1, 4095, 3890, "EvRec.cnf", "EvRec.log"},
        {4096, 2, 2048, 1945, "EVRBLK.cnf", "EVRBLK01.log"},
        {7600, 3, 2533, 2406, "EVRBLK.cnf", "EVRBLK02.log"},
        {30436, 14, 2174, 2065, "EVRBLK.cnf", "EVRBLK13.log"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.capacity);
        const Layout l = layoutFor(c.capacity);
        EXPECT_EQ(l.blocks, c.blocks);
        EXPECT_EQ(l.fileMiB, c.fileMiB);
        EXPECT_EQ(l.steps, c.steps);
        EXPECT_EQ(l.configName, QLatin1String(c.config));
        EXPECT_EQ(l.logNames.size(), c.blocks);
        EXPECT_EQ(l.logNames.last(), QLatin1String(c.lastLog));
        // The cached image is named after the first log file, so one image can serve every block
        // file.
        EXPECT_EQ(l.imageName, l.logNames.first());
    }
}

// Each case pairs a module type with the configuration template the written .cnf must match. For
// type 6 that is template 6; for types 3 and 11 it is template 0x0B.
TEST(PrepareSdCard, CardsGetTheirFilesAndConfiguration)
{
    struct Case
    {
        qint64 capacity;
        int type;
        QStringList files;
        qint64 steps;
        int templateNumber;
    };
    const Case cases[] = {
        {1900, 6, {"EvRec.cnf", "EvRec.log"}, 1805, 6},
        {3000, 3, {"EvRec.cnf", "EvRec.log"}, 2850, 0x0B},
        {7600, 11, {"EVRBLK.cnf", "EVRBLK00.log", "EVRBLK01.log", "EVRBLK02.log"}, 2406, 0x0B},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.capacity);
        QTemporaryDir card, images;
        // Without a kept configuration, so the configuration comes from the template for the type.
        const PrepRun run = prepare(c.capacity, c.type, card.path(), images.path());
        ASSERT_EQ(run.result.status, Result::Done) << run.result.error.toStdString();
        EXPECT_FALSE(run.result.imageReused);
        EXPECT_EQ(cardFiles(card.path()), c.files);

        const QByteArray cnf = testutil::readFile(card.filePath(c.files[0]));
        const configfile::Image expected = configfile::configTemplate(c.templateNumber);
        EXPECT_EQ(cnf, QByteArray(reinterpret_cast<const char *>(expected.data()), 256));

        for (int i = 1; i < c.files.size(); ++i) {
            const QByteArray log = testutil::readFile(card.filePath(c.files[i]));
            // A log file is steps + 1 units long and is all zeros except for 0x1B at offset 0.
            EXPECT_EQ(log.size(), (c.steps + 1) * kUnit) << c.files[i].toStdString();
            int first = 0;
            EXPECT_EQ(nonZeroBytes(log, &first), 1);
            EXPECT_EQ(first, 0);
            EXPECT_EQ(uint8_t(log[0]), 0x1B);
        }
        // Progress: the whole copy, one step at a time.
        const int maximum = int((c.steps + 1) * (c.files.size() - 1));
        ASSERT_EQ(run.progress.size(), maximum + 1);
        EXPECT_EQ(run.progress.first(), qMakePair(maximum, 0));
        EXPECT_EQ(run.progress.last(), qMakePair(maximum, maximum));
    }
}

// With a real MiB step, 20 MiB gives 19 steps and a file of (19 + 1) MiB = 20 MiB, and it gives 21
// progress reports. The image kept in the images folder has the same length.
TEST(PrepareSdCard, RealMegabytesForASmallCard)
{
    QTemporaryDir card, images;
    const PrepRun run = prepare(20, 1, card.path(), images.path(), nullptr, MiB);
    ASSERT_EQ(run.result.status, Result::Done) << run.result.error.toStdString();
    EXPECT_EQ(QFileInfo(card.filePath(QStringLiteral("EvRec.log"))).size(), 20 * MiB);
    EXPECT_EQ(QFileInfo(images.filePath(QStringLiteral("EvRec.log"))).size(), 20 * MiB);
    EXPECT_EQ(run.progress.size(), 21);
}

TEST(PrepareSdCard, KeptConfigurationIsWrittenBackUnchanged)
{
    QTemporaryDir card, images;
    auto kept = std::make_unique<configfile::Image>();
    // A pattern of descending bytes, so any byte changed or taken from a template shows in the
    // comparison.
    for (int i = 0; i < 256; ++i)
        (*kept)[i] = uint8_t(255 - i);
    // Copied before the move, because prepare takes ownership of the image.
    const configfile::Image copy = *kept;
    const PrepRun run = prepare(1900, 6, card.path(), images.path(), std::move(kept));
    ASSERT_EQ(run.result.status, Result::Done);
    EXPECT_EQ(testutil::readFile(card.filePath(QStringLiteral("EvRec.cnf"))),
              QByteArray(reinterpret_cast<const char *>(copy.data()), 256));
}

TEST(PrepareSdCard, OnlyACompleteImageOfTheRightLengthIsReused)
{
    QTemporaryDir images;
    const QString image = images.filePath(QStringLiteral("EvRec.log"));
    {
        QTemporaryDir card;
        // This first run leaves EvRec.log in the images folder for the later runs to find.
        ASSERT_EQ(prepare(1900, 1, card.path(), images.path()).result.status, Result::Done);
    }
    // The image replaced by `bytes`, a card prepared: the run and the card's log.
    const auto prepareWithImage = [&](const QByteArray &bytes) {
        EXPECT_TRUE(testutil::writeFile(image, bytes));
        QTemporaryDir card;
        const PrepRun run = prepare(1900, 1, card.path(), images.path());
        return std::make_pair(run, testutil::readFile(card.filePath(QStringLiteral("EvRec.log"))));
    };
    // A mark in the image shows on the card when the image is reused.
    QByteArray marked = testutil::readFile(image);
    // Offset 1 is zero in a freshly made image, so seeing 0x55 on the card proves the cached image
    // was copied rather than made again.
    marked[1] = 0x55;
    {
        const auto [run, log] = prepareWithImage(marked);
        ASSERT_EQ(run.result.status, Result::Done);
        EXPECT_TRUE(run.result.imageReused);
        // Reusing the image still reports 1806 steps (1805 + 1) for the copy.
        EXPECT_EQ(run.progress.first(), qMakePair(1806, 0));
        EXPECT_EQ(log.at(1), 0x55);
    }

    struct Case
    {
        const char *name;
        qint64 size;
        char first;
    };
    // An image for a larger card, one cut short by an abort, one without its mark.
    const Case stale[] = {{"larger", 1807 * kUnit, 0x1B}, {"shorter", 1805 * kUnit, 0x1B}, {"unmarked", 1806 * kUnit, 0}};
    for (const Case &c : stale) {
        SCOPED_TRACE(c.name);
        QByteArray bytes(int(c.size), '\0');
        bytes[0] = c.first;
        bytes[1] = 0x55;
        const auto [run, log] = prepareWithImage(bytes);
        ASSERT_EQ(run.result.status, Result::Done);
        EXPECT_FALSE(run.result.imageReused);
        EXPECT_EQ(log.size(), 1806 * kUnit);
        EXPECT_EQ(uint8_t(log[0]), 0x1B);
        EXPECT_EQ(log[1], 0);
        // Rebuilding the image must leave no ".part" file beside it.
        EXPECT_FALSE(QFile::exists(image + QStringLiteral(".part")));
    }
}

namespace {

// The syncs and renames of files in their order: "sync <name>" of the file
// or folder a descriptor stands for, "rename <name> <name>". Installed while
// it lives.
class SyncOrder : public platform::FileWriteCalls
{
public:
    // Replaces the global file-write hooks for as long as this object lives; the destructor clears
    // them.
    SyncOrder() { platform::setFileWriteCalls(this); }
    ~SyncOrder() override { platform::setFileWriteCalls(nullptr); }
    int fsync(int fd) override
    {
        steps.append(QStringLiteral("sync ")
                     + QFileInfo(QFileInfo(QStringLiteral("/proc/self/fd/%1").arg(fd)).symLinkTarget()).fileName());
        return ::fsync(fd);
    }
    int rename(const char *from, const char *to) override
    {
        steps.append(QStringLiteral("rename %1 %2").arg(QFileInfo(QFile::decodeName(from)).fileName(),
                                                        QFileInfo(QFile::decodeName(to)).fileName()));
        return ::rename(from, to);
    }
    QStringList steps;
};

// The index of the first step at or after `from` that matches the pattern, or -1 if none does.
int stepIndex(const QStringList &steps, const QString &pattern, int from = 0)
{
    return steps.indexOf(QRegularExpression(pattern), from);
}

} // namespace

TEST(PrepareSdCard, TheLogImageGoesInPlaceWholeAndSynced)
{
    QTemporaryDir images;
    const QString image = images.filePath(QStringLiteral("EvRec.log"));
    // The temporary folder's name is escaped so that it matches literally inside the patterns
    // below.
    const QString folder = QRegularExpression::escape(QFileInfo(images.path()).fileName());
    const QByteArray stale("\x1B stale image");
    // Every file in the images folder, hidden ones included, so a temporary left behind would
    // show.
    const auto hidden = [&] { return QDir(images.path()).entryList(QDir::Files | QDir::Hidden); };
    {
        SyncOrder order;
        QString error;
        ASSERT_TRUE(makeLogImage(image, 64 * kUnit, &error)) << error.toStdString();
        // Synced under a temporary name, renamed over the name, the folder synced.
        const QString temp = QStringLiteral("\\.evrin-new-EvRec\\.log\\.[A-Za-z0-9]+");
        const int synced = stepIndex(order.steps, QStringLiteral("^sync ") + temp + QLatin1Char('$'));
        const int renamed = stepIndex(order.steps, QStringLiteral("^rename ") + temp + QStringLiteral(" EvRec\\.log$"));
        ASSERT_GE(synced, 0) << order.steps.join(QLatin1Char('\n')).toStdString();
        EXPECT_GT(renamed, synced) << order.steps.join(QLatin1Char('\n')).toStdString();
        // The search for the folder sync starts at the rename, so a sync of the folder made before
        // the rename does not count.
        EXPECT_GT(stepIndex(order.steps, QStringLiteral("^sync ") + folder + QLatin1Char('$'), renamed), renamed)
            << order.steps.join(QLatin1Char('\n')).toStdString();
    }
    const QByteArray made = testutil::readFile(image);
    EXPECT_EQ(made.size(), 64 * kUnit);
    EXPECT_EQ(made.at(0), 0x1B);
    // Every byte but one is zero, which agrees with the 0x1B at offset 0.
    EXPECT_EQ(made.count('\0'), made.size() - 1);
    EXPECT_EQ(hidden(), QStringList{QStringLiteral("EvRec.log")});

    // An image that cannot be synced never takes the name: the former one
    // stays, and no temporary is left.
    ASSERT_TRUE(testutil::writeFile(image, stale));
    {
        // With the sync failing, makeLogImage must report the file's name and leave the former
        // image in place.
        testutil::FailingSync failing;
        QString error;
        EXPECT_FALSE(makeLogImage(image, 64 * kUnit, &error));
        EXPECT_TRUE(error.contains(QStringLiteral("EvRec.log"))) << error.toStdString();
    }
    EXPECT_EQ(testutil::readFile(image), stale);
    EXPECT_EQ(hidden(), QStringList{QStringLiteral("EvRec.log")});

    // Nor one whose first bytes or length the disk refused.
    for (testutil::DiskCall kind : {testutil::DiskCall::Write, testutil::DiskCall::Truncate}) {
        SCOPED_TRACE(testutil::callName(kind));
        testutil::FailingCall failing(kind, 0);
        QString error;
        EXPECT_FALSE(makeLogImage(image, 64 * kUnit, &error));
        EXPECT_TRUE(failing.hit());
        EXPECT_TRUE(error.contains(QStringLiteral("EvRec.log"))) << error.toStdString();
    }
    EXPECT_EQ(testutil::readFile(image), stale);
    EXPECT_EQ(hidden(), QStringList{QStringLiteral("EvRec.log")});

    // One a stopped run left half made is cleared by the next image made.
    const QString leftover = images.filePath(QStringLiteral(".evrin-new-EvRec.log.abcdef"));
    ASSERT_TRUE(testutil::writeFile(leftover, QByteArray(kUnit, '\0')));
    QTemporaryDir card;
    // The stale image has the wrong length for a 20-unit card, so it is rebuilt, and building it
    // removes the leftover.
    ASSERT_EQ(prepare(20, 1, card.path(), images.path()).result.status, Result::Done);
    EXPECT_EQ(hidden(), QStringList{QStringLiteral("EvRec.log")});
}

TEST(PrepareSdCard, AbortLeavesTheConfigurationAndNoLogFile)
{
    struct Case
    {
        qint64 capacity;
        int abortAfter;
        const char *config;
    };
    // After the first step; and in the second block file of three.
    const Case cases[] = {{1900, 1, "EvRec.cnf"}, {7600, 2407 + 5, "EVRBLK.cnf"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.capacity);
        QTemporaryDir card, images;
        const PrepRun run = prepare(c.capacity, 6, card.path(), images.path(), nullptr, kUnit, c.abortAfter);
        EXPECT_EQ(run.result.status, Result::Aborted);
        EXPECT_EQ(cardFiles(card.path()), QStringList{QLatin1String(c.config)});
        // Stopped within a step of the abort.
        EXPECT_EQ(run.progress.last().second, c.abortAfter);
    }
}

TEST(PrepareSdCard, FailuresAreReportedAndLeaveNoLogFile)
{
    QTemporaryDir dir;
    const QString card = dir.filePath(QStringLiteral("card"));
    const QString images = dir.filePath(QStringLiteral("images"));
    ASSERT_TRUE(QDir().mkpath(card));
    ASSERT_TRUE(testutil::writeFile(dir.filePath(QStringLiteral("file")), "x"));

    // The card is gone: no configuration can be written.
    PrepRun run = prepare(1900, 1, dir.filePath(QStringLiteral("gone")), images);
    EXPECT_EQ(run.result.status, Result::Failed);
    EXPECT_TRUE(run.result.error.contains(QStringLiteral("EvRec.cnf"))) << run.result.error.toStdString();

    // The image folder cannot be made.
    run = prepare(1900, 1, card, dir.filePath(QStringLiteral("file/sub")));
    EXPECT_EQ(run.result.status, Result::Failed);
    EXPECT_FALSE(run.result.error.isEmpty());

    // The second block file cannot be written: the first goes too.
    QDir(card).removeRecursively();
    // A folder that has the second block file's name makes writing that file fail. The already
    // written EVRBLK00.log is then removed, and only the configuration stays.
    ASSERT_TRUE(QDir().mkpath(card + QStringLiteral("/EVRBLK01.log")));
    run = prepare(7600, 1, card, images);
    EXPECT_EQ(run.result.status, Result::Failed);
    EXPECT_TRUE(run.result.error.contains(QStringLiteral("EVRBLK01.log"))) << run.result.error.toStdString();
    EXPECT_EQ(cardFiles(card), QStringList{QStringLiteral("EVRBLK.cnf")});

    // A capacity of zero is refused.
    run = prepare(0, 1, card, images);
    EXPECT_EQ(run.result.status, Result::Failed);
}

// Runs PrepareSDCard as a thread on a 20-unit card. Each run of consecutive progress signals is
// recorded once, so the order collapses to start, update, finished, explorer. The order list is
// read only after wait() returns.
TEST(PrepareSdCard, WorkerThreadSignalsInOrder)
{
    QTemporaryDir card, images;
    PrepareSDCard worker(20, 4, nullptr, card.path());
    worker.setImageFolder(images.path());
    worker.setStepBytes(kUnit);
    QStringList order;
    QObject::connect(&worker, &PrepareSDCard::startSDpreparation, [&] { order << "start"; });
    QObject::connect(&worker, &PrepareSDCard::updateSDpreparation, [&](int m, int c) {
        if (order.isEmpty() || order.last() != "update")
            order << "update";
        // The maximum is (19 + 1) units for the one log file of a 20-unit card.
        EXPECT_EQ(m, 20);
        EXPECT_LE(c, m);
    });
    QObject::connect(&worker, &PrepareSDCard::finishedSDpreparation, [&] { order << "finished"; });
    QObject::connect(&worker, &PrepareSDCard::updateExplorerSignal, [&] { order << "explorer"; });
    worker.start();
    ASSERT_TRUE(worker.wait(120000));
    EXPECT_EQ(order, (QStringList{"start", "update", "finished", "explorer"}));
    EXPECT_EQ(worker.result().status, Result::Done);
    // The configuration written for module type 4 is read back, and its signature must equal the
    // expected value.
    EXPECT_EQ(configfile::signatureOf([&] {
                  configfile::Image i{};
                  configfile::readConfigFile(card.filePath(QStringLiteral("EvRec.cnf")), &i);
                  return i;
              }()),
              0x00010A04u);
}

TEST(PrepareSdCard, FormatResults)
{
    QTemporaryDir dir, card;
    // A blank 20 MiB file that the fake formatter uses in place of the card when a case sets
    // useImage.
    const QString image = dir.filePath(QStringLiteral("card.img"));
    {
        QFile f(image);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.resize(20 * MiB));
    }
    struct Case
    {
        const char *name;
        bool useImage;
        platform::FatVolume volume;
        int unreadable;
        bool refuse;
        bool interactive;
        int expected;
        FormatFailure failure; // when not Formatted
        bool notMountedAgain = false;
    };
    const platform::FatVolume fat32Small{true, QStringLiteral("EVREC"), QStringLiteral("FAT32"), 20 * MiB};
    const platform::FatVolume fat32Big{true, QStringLiteral("EVREC"), QStringLiteral("FAT32"), 7600 * MiB};
    const platform::FatVolume otherLabel{true, QStringLiteral("NO NAME"), QStringLiteral("FAT"), 20 * MiB};
    const platform::FatVolume ntfs{true, QStringLiteral("EVREC"), QStringLiteral("NTFS"), 20 * MiB};
    const auto unverified = FormatFailure::Unverified;
    const auto notFormatted = FormatFailure::NotFormatted;
    const auto notMounted = FormatFailure::NotMountedAgain;
    // Taken from the cases: two unreadable reads still end Formatted and a hundred do not. FAT32
    // counts as right only on the 7600 MiB card. A refusal, or a card not mounted again, ends
    // FormatError when interactive and WrongVolume when silent. The FormatFailure is NotFormatted
    // or NotMountedAgain either way.
    const Case cases[] = {
        {"formatted image", true, {}, 0, false, true, Formatted, {}},
        {"read on the third try", true, {}, 2, false, false, Formatted, {}},
        {"never readable", true, {}, 100, false, false, WrongVolume, unverified},
        {"FAT32 on a small card", false, fat32Small, 0, false, true, WrongVolume, unverified},
        {"FAT32 on a block card", false, fat32Big, 0, false, true, Formatted, {}},
        {"other label", false, otherLabel, 0, false, true, WrongVolume, unverified},
        {"other file system", false, ntfs, 0, false, true, WrongVolume, unverified},
        {"refused after the question", true, {}, 0, true, true, FormatError, notFormatted},
        {"refused, silent", true, {}, 0, true, false, WrongVolume, notFormatted},
        {"not mounted again after the question", true, {}, 0, false, true, FormatError, notMounted, true},
        {"not mounted again, silent", true, {}, 0, false, false, WrongVolume, notMounted, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        platform::FakeCardFormatter f;
        if (c.useImage)
            f.images.insert(card.path(), image);
        f.volume = c.volume;
        f.unreadableReads = c.unreadable;
        f.refuse = c.refuse;
        f.notMountedAgain = c.notMountedAgain;
        QString at, error;
        // Starts as a value no case expects, so a failure that is never set cannot pass.
        FormatFailure failure = FormatFailure(-1);
        EXPECT_EQ(formatAndCheck(f, card.path(), c.interactive, &at, &error, 5, 0, &failure), c.expected)
            << error.toStdString();
        if (c.expected != Formatted) {
            EXPECT_FALSE(error.isEmpty());
            EXPECT_EQ(failure, c.failure) << error.toStdString();
        }
    }
}

namespace {

// A made-up system with one card, a whole removable disk (sdb) mounted at
// /media/user/CARD, whose device file no user may open: a folder stands in
// for /dev/sdb (root:disk 0660 for a user without the disk group; tests run
// as root, whom no mode stops). UDisks2 runs as root and reads and writes an
// image in its place.
class UnopenableCard : public ::testing::Test
{
protected:
    // The card size; the sysfs size file gives it in 512-byte sectors, 40960 here.
    static constexpr qint64 kBytes = 20 * MiB;

    // Builds a sysfs tree for a removable disk sdb with device number 8:16 and links it from
    // dev/block, and writes a swaps file with only its header, so no swap is in use. Opening the
    // device must fail, because dev/sdb is a folder. The assert stops any run in which it could be
    // opened.
    void SetUp() override
    {
        ASSERT_FALSE(platform::mkfsProgram().isEmpty()) << "dosfstools is missing";
        sys = dir.filePath(QStringLiteral("sys"));
        dev = dir.filePath(QStringLiteral("dev"));
        const QString disk = sys + QStringLiteral("/devices/pci0000:00/usb1/1-1/host6/block/sdb");
        ASSERT_TRUE(QDir().mkpath(disk) && QDir().mkpath(sys + QStringLiteral("/dev/block"))
                    && QDir().mkpath(dev + QStringLiteral("/sdb")));
        ASSERT_TRUE(testutil::writeFile(disk + QStringLiteral("/removable"), "1\n"));
        ASSERT_TRUE(testutil::writeFile(disk + QStringLiteral("/dev"), "8:16\n"));
        ASSERT_TRUE(testutil::writeFile(disk + QStringLiteral("/uevent"), "DEVNAME=sdb\n"));
        ASSERT_TRUE(testutil::writeFile(disk + QStringLiteral("/size"), QByteArray::number(kBytes / 512) + "\n"));
        ASSERT_TRUE(QFile::link(disk, sys + QStringLiteral("/dev/block/8:16")));
        ASSERT_TRUE(testutil::writeFile(swaps(), "Filename Type Size Used Priority\n"));
        image = dir.filePath(QStringLiteral("card.img"));
        QFile device(dev + QStringLiteral("/sdb"));
        ASSERT_FALSE(device.open(QIODevice::ReadOnly)) << "the test's user can open the device";
    }
    QString mountInfo() const { return dir.filePath(QStringLiteral("mountinfo")); }
    QString swaps() const { return dir.filePath(QStringLiteral("swaps")); }
    // The mount table has root on 8:1 and the card's 8:16 mounted as vfat at `at`. Each call
    // rewrites the whole file.
    void mountAt(const QString &at)
    {
        ASSERT_TRUE(testutil::writeFile(mountInfo(), "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n24 22 8:16 / " + at.toUtf8()
                                                         + " rw - vfat /dev/sdb rw\n"));
    }
    // A blank card mounted at /media/user/CARD, and a formatter of a user
    // without root rights whose UDisks2 keeps the mount table.
    platform::LinuxCardFormatter freshCard(platform::RecordingUDisks &udisks)
    {
        QFile::remove(image);
        QFile f(image);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly) && f.resize(kBytes));
        mountAt(QStringLiteral("/media/user/CARD"));
        udisks.deviceImage = image;
        // Captures this, so the fixture must outlive the formatter's use of udisks.
        udisks.onMount = [this](const QString &, const QString &at) { mountAt(at); };
        platform::LinuxCardFormatter formatter(mountInfo(), sys, dev, swaps());
        formatter.setPrivileged(false);
        formatter.setUDisks(&udisks);
        formatter.setVolumeWait(100, 1);
        return formatter;
    }

    QTemporaryDir dir;
    QString sys, dev, image;
};

} // namespace

// The check after the format asks UDisks2, or takes the boot sector read back
// through its descriptor, and never opens the device: a user may not.
TEST_F(UnopenableCard, FormattedCardIsCheckedWithoutOpeningTheDevice)
{
    struct Case
    {
        const char *name;
        const char *version;
        const char *formerType;
        const char *formerLabel;
        int probesUntilSeen; // -1: UDisks2 keeps showing the former volume
        bool labelled;       // mkfs of Format is given the label
        const char *failAt;
        int expected;
        FormatFailure failure;
        const char *said; // in the reason, or where the card is mounted when Formatted
    };
    const auto unverified = FormatFailure::Unverified;
    const auto notFormatted = FormatFailure::NotFormatted;
    const auto notMounted = FormatFailure::NotMountedAgain;
    // The service version and the former volume decide how the check proceeds. When the 2.9
    // service keeps showing the former FAT32 volume (probesUntilSeen -1), the card still ends
    // Formatted and is found at the former label's mount point. A format without the label fails
    // the check as WrongVolume. A failAt step names what fails, and the reason must contain
    // `said`.
    const Case cases[] = {
        {"Format of 2.10", "2.10.1", "exfat", "OLD", 2, true, "", Formatted, {}, "/media/user/EVREC"},
        {"written through the descriptor of 2.9", "2.9.4", "ext4", "", 2, true, "", Formatted, {}, "/media/user/EVREC"},
        {"2.9 still shows the former FAT32 card", "2.9.4", "vfat", "OLDCARD", -1, true, "", Formatted, {},
         "/media/user/OLDCARD"},
        {"Format of 2.10 left out the label", "2.10.1", "ext4", "", 2, false, "", WrongVolume, unverified,
         "label \"\", file system FAT"},
        {"not mounted again", "2.10.1", "ext4", "", 2, true, "mount", FormatError, notMounted,
         "could not be mounted again"},
        {"Format refused", "2.10.1", "ext4", "", 2, true, "format", FormatError, notFormatted,
         "could not be formatted"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        platform::RecordingUDisks udisks;
        udisks.serviceVersion = QLatin1String(c.version);
        // The volume UDisks2 reports before the format, given as type, UUID and label.
        udisks.holds(QLatin1String(c.formerType), QStringLiteral("6F2A-11C4"), QLatin1String(c.formerLabel));
        udisks.view.version = QStringLiteral("FAT32");
        udisks.probesUntilSeen = c.probesUntilSeen;
        udisks.failAt = QLatin1String(c.failAt);
        const bool labelled = c.labelled;
        // Runs the real mkfs on the image file with the arguments the formatter passed. The label
        // is added only when the case asks for it, and the run counts as failed if it goes past 60
        // s or exits non-zero.
        udisks.onFormat = [labelled](const QString &file, const QString &label, const QStringList &arguments) {
            QStringList args = arguments;
            if (labelled)
                args << QStringLiteral("-n") << label;
            QProcess mkfs;
            mkfs.start(platform::mkfsProgram(), args << file);
            return mkfs.waitForFinished(60000) && mkfs.exitCode() == 0;
        };
        // The descriptor UDisks2 would hand over is a read-write descriptor of the image file, so
        // the boot sector can be read back through it without opening the device.
        udisks.onOpen = [](const QString &file) {
            return ::open(QFile::encodeName(file).constData(), O_RDWR | O_CLOEXEC);
        };
        platform::LinuxCardFormatter formatter = freshCard(udisks);

        QString at, error;
        FormatFailure failure = FormatFailure(-1);
        EXPECT_EQ(formatAndCheck(formatter, QStringLiteral("/media/user/CARD"), true, &at, &error, 0, 0, &failure),
                  c.expected)
            << error.toStdString();
        if (c.expected == Formatted) {
            EXPECT_EQ(at, QLatin1String(c.said));
            // The check is made on the image itself: whatever UDisks2 showed, the card must now
            // carry the EVREC label and a FAT file system.
            const platform::FatVolume written = platform::readFatVolume(image);
            EXPECT_EQ(written.label, QStringLiteral("EVREC"));
            EXPECT_EQ(written.fileSystem, QStringLiteral("FAT"));
            continue;
        }
        EXPECT_EQ(failure, c.failure);
        EXPECT_TRUE(error.contains(QLatin1String(c.said))) << error.toStdString();
    }
}

// The first line says what became of the card: not formatted, formatted but
// not mounted again, or formatted but not the volume wanted. A refusal of the
// system's policy to format is explained in the user's language, one text for
// each way it is refused; any other fault keeps its reason.
TEST(PrepareSdCard, FailedFormatMessagesSayWhatBecameOfTheCardInEveryLanguage)
{
    // Shared by two checks: the dismissed case below, and the English wording at the end.
    const QString dismissed = QStringLiteral(
        "UDisks2 2.9.4 cannot make the card's FAT type: the card cannot be opened for writing (Not authorized to "
        "perform operation (org.freedesktop.UDisks2.Error.NotAuthorizedDismissed)); the card was not formatted");
    const char *notFormatted = "Tk:Evrin-Viewer:SD_CARD_CRITICAL_ERROR_4";
    const char *notMounted = "Tk:Evrin-Viewer:SD_CARD_NOT_MOUNTED_AGAIN";
    const char *unverified = "Tk:Evrin-Viewer:SD_CARD_NOT_VERIFIED";
    struct Case
    {
        FormatFailure failure;
        QString reason;
        const char *headline;
        const char *key; // nullptr: the reason follows the first line
        QString shown;   // the reason as it follows; empty: as given
    };
    // Each of the three policy refusals to format (dismissed, no prompt possible, refused) maps to
    // its own explanation key. Every other reason follows the headline, with any leading "could
    // not be formatted:" or "formatted but could not be mounted again:" phrase removed where
    // `shown` gives the text.
    const Case cases[] = {
        {FormatFailure::NotFormatted, dismissed, notFormatted, "Tk:Evrin-Viewer:SD_CARD_AUTH_DISMISSED"},
        {FormatFailure::NotFormatted,
         QStringLiteral("the card cannot be opened for writing (Authentication is required "
                        "(org.freedesktop.UDisks2.Error.NotAuthorizedCanObtain))"),
         notFormatted, "Tk:Evrin-Viewer:SD_CARD_AUTH_NO_PROMPT"},
        {FormatFailure::NotFormatted,
         QStringLiteral("the card could not be formatted: Not authorized to perform operation "
                        "(org.freedesktop.UDisks2.Error.NotAuthorized)"),
         notFormatted, "Tk:Evrin-Viewer:SD_CARD_AUTH_REFUSED"},
        {FormatFailure::NotFormatted, QStringLiteral("the medium at /media/user/CARD holds swap space"), notFormatted,
         nullptr},
        {FormatFailure::NotMountedAgain,
         QStringLiteral("the card was formatted but could not be mounted again: Error mounting /dev/sdb1 "
                        "(org.freedesktop.UDisks2.Error.Failed)"),
         notMounted, nullptr,
         // Not "formatted but not mounted again" twice: the first line says it.
         QStringLiteral("Error mounting /dev/sdb1 (org.freedesktop.UDisks2.Error.Failed)")},
        // A mount the policy refused is no refusal to format.
        {FormatFailure::NotMountedAgain,
         QStringLiteral("the card was formatted but could not be mounted again: Not authorized to perform operation "
                        "(org.freedesktop.UDisks2.Error.NotAuthorized)"),
         notMounted, nullptr,
         QStringLiteral("Not authorized to perform operation (org.freedesktop.UDisks2.Error.NotAuthorized)")},
        {FormatFailure::NotFormatted, QStringLiteral("the card could not be formatted: mkfs.vfat: no space"),
         notFormatted, nullptr, QStringLiteral("mkfs.vfat: no space")},
        {FormatFailure::Unverified, QStringLiteral("label \"\", file system FAT32"), unverified, nullptr},
        {FormatFailure::Unverified, QStringLiteral("the formatted card cannot be read"), unverified, nullptr},
    };
    for (const char *language : {"ENG", "GER", "PTB"}) {
        SCOPED_TRACE(language);
        TranslationTable dict;
        // loadLanguageFile returns 0 on success. translateText returns the key itself when the key
        // is missing, and the checks below rely on that.
        ASSERT_EQ(loadLanguageFile(QStringLiteral(EVRIN_DIST_DIR "/Lang/LANG_%1.txt").arg(QLatin1String(language)), dict),
                  0);
        QStringList headlines;
        for (const char *key : {notFormatted, notMounted, unverified}) {
            headlines.append(translateText(QLatin1String(key), dict));
            EXPECT_NE(headlines.last(), QLatin1String(key)) << "missing in the language file";
        }
        // The three headlines must differ in each language, or the user could not tell the
        // outcomes apart.
        headlines.removeDuplicates();
        EXPECT_EQ(headlines.size(), 3);
        QStringList explanations;
        for (const Case &c : cases) {
            SCOPED_TRACE(c.reason.toStdString());
            const QString text = formatFailureText(c.failure, c.reason, dict);
            const QString headline = translateText(QLatin1String(c.headline), dict);
            if (!c.key) {
                EXPECT_EQ(text, headline + QLatin1Char('\n') + (c.shown.isEmpty() ? c.reason : c.shown));
                continue;
            }
            const QString explanation = translateText(QLatin1String(c.key), dict);
            EXPECT_NE(explanation, QLatin1String(c.key)) << "missing in the language file";
            EXPECT_EQ(text, headline + QLatin1Char('\n') + explanation);
            explanations.append(explanation);
        }
        // Exactly the three refusal cases add an explanation, and each one's text must be
        // distinct.
        explanations.removeDuplicates();
        EXPECT_EQ(explanations.size(), 3);
        // Cancelled before anything was tried: the failure alone.
        EXPECT_EQ(formatFailureText(FormatFailure::NotFormatted, QString(), dict),
                  translateText(QLatin1String(notFormatted), dict));
    }
    // The English texts say what a user who is no administrator can do.
    TranslationTable english;
    ASSERT_EQ(loadLanguageFile(QStringLiteral(EVRIN_DIST_DIR "/Lang/LANG_ENG.txt"), english), 0);
    const QString text = formatFailureText(FormatFailure::NotFormatted, dismissed, english);
    EXPECT_TRUE(text.contains(QLatin1String("administrator's password"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QLatin1String("as root"))) << text.toStdString();
}

// The last words of a preparation in every language: whether the card is ready
// for the logger, and what it holds, is empty, or is not mounted.
TEST(PrepareSdCard, EndingsSayWhetherTheCardIsReadyAndWhatItHoldsInEveryLanguage)
{
    QTemporaryDir card;
    ASSERT_TRUE(card.isValid());
    const QString root = card.path();
    const QString gone = card.filePath(QStringLiteral("gone"));
    for (const char *language : {"ENG", "GER", "PTB"}) {
        SCOPED_TRACE(language);
        TranslationTable dict;
        ASSERT_EQ(loadLanguageFile(QStringLiteral(EVRIN_DIST_DIR "/Lang/LANG_%1.txt").arg(QLatin1String(language)), dict),
                  0);
        // Translates a key and flags it when the language file lacks it.
        const auto text = [&dict](const char *key) {
            const QString t = translateText(QLatin1String(key), dict);
            EXPECT_NE(t, QLatin1String(key)) << key << " missing in the language file";
            return t;
        };
        const QString ready = text("Tk:Evrin-Viewer:SD_CARD_READY");
        const QString aborted = text("Tk:Evrin-Viewer:SD_CARD_ABORTED");
        const QString notReady = text("Tk:Evrin-Viewer:SD_CARD_NOT_READY");
        const QString holds = text("Tk:Evrin-Viewer:SD_CARD_HOLDS");
        const QString empty = text("Tk:Evrin-Viewer:SD_CARD_HOLDS_NOTHING");
        const QString notMounted = text("Tk:Evrin-Viewer:SD_CARD_NOT_MOUNTED_NOW");
        const QString formattedLost = text("Tk:Evrin-Viewer:SD_CARD_FORMATTED_LOST");
        const QString untouched = text("Tk:Evrin-Viewer:SD_CARD_UNTOUCHED");
        // These keys are only checked for presence; their texts are not compared.
        text("Tk:Evrin-Viewer:SD_CARD_FORMATTING");
        text("Tk:Evrin-Viewer:SD_CARD_FORMAT_UNSTOPPABLE");
        text("Tk:Evrin-Viewer:BUTTON_ABORT");
        QStringList all = {ready, aborted, notReady, holds, empty, notMounted, formattedLost, untouched};
        all.removeDuplicates();
        EXPECT_EQ(all.size(), 8);

        // Empties the card folder, because the previous language's pass left EvRec.cnf and
        // EvRec.log in it.
        for (const QString &f : QDir(root).entryList(QDir::Files))
            QFile::remove(root + QLatin1Char('/') + f);
        // With no detail, the verdict is followed directly by the card's contents; on an empty
        // card that is the "holds nothing" text.
        EXPECT_EQ(endingText(Ending::Aborted, QString(), root, dict), aborted + QLatin1Char('\n') + empty);
        // What the abort left of the card follows the verdict.
        EXPECT_EQ(endingText(Ending::Aborted, formattedLost, root, dict),
                  aborted + QLatin1Char('\n') + formattedLost + QLatin1Char('\n') + empty);
        // With a folder that does not exist, the given reason comes first, then "not ready", then
        // "not mounted".
        EXPECT_EQ(endingText(Ending::Failed, QStringLiteral("Reason"), gone, dict),
                  QStringLiteral("Reason\n") + notReady + QLatin1Char('\n') + notMounted);
        ASSERT_TRUE(testutil::writeFile(root + QStringLiteral("/EvRec.cnf"), QByteArray(256, 'c')));
        QFile log(root + QStringLiteral("/EvRec.log"));
        // 3 MiB plus 5 bytes is shown as "3 MiB", so the size is rounded down to whole MiB, while
        // 256 bytes is shown in B.
        ASSERT_TRUE(log.open(QIODevice::WriteOnly) && log.resize(3 * MiB + 5));
        log.close();
        EXPECT_EQ(endingText(Ending::Ready, QString(), root, dict),
                  ready + QLatin1Char('\n') + holds + QStringLiteral(" EvRec.cnf (256 B), EvRec.log (3 MiB)"));
    }
}
