#include "module/preparesdcard.h"

#include "common/testutil.h"
#include "core/translation.h"
#include "platform/cardformatter.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace sdcard;

namespace {

constexpr qint64 kUnit = 4096; // a "MiB" of the tests

struct PrepRun
{
    Result result;
    QList<QPair<int, int>> progress;
};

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

QStringList cardFiles(const QString &card)
{
    QStringList files = QDir(card).entryList(QDir::Files | QDir::Hidden);
    files.sort();
    return files;
}

} // namespace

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
        EXPECT_EQ(l.imageName, l.logNames.first());
    }
}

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
        const PrepRun run = prepare(c.capacity, c.type, card.path(), images.path());
        ASSERT_EQ(run.result.status, Result::Done) << run.result.error.toStdString();
        EXPECT_FALSE(run.result.imageReused);
        EXPECT_EQ(cardFiles(card.path()), c.files);

        const QByteArray cnf = testutil::readFile(card.filePath(c.files[0]));
        const configfile::Image expected = configfile::configTemplate(c.templateNumber);
        EXPECT_EQ(cnf, QByteArray(reinterpret_cast<const char *>(expected.data()), 256));

        for (int i = 1; i < c.files.size(); ++i) {
            const QByteArray log = testutil::readFile(card.filePath(c.files[i]));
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
    for (int i = 0; i < 256; ++i)
        (*kept)[i] = uint8_t(255 - i);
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
    marked[1] = 0x55;
    {
        const auto [run, log] = prepareWithImage(marked);
        ASSERT_EQ(run.result.status, Result::Done);
        EXPECT_TRUE(run.result.imageReused);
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
        EXPECT_FALSE(QFile::exists(image + QStringLiteral(".part")));
    }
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
    ASSERT_TRUE(QDir().mkpath(card + QStringLiteral("/EVRBLK01.log")));
    run = prepare(7600, 1, card, images);
    EXPECT_EQ(run.result.status, Result::Failed);
    EXPECT_TRUE(run.result.error.contains(QStringLiteral("EVRBLK01.log"))) << run.result.error.toStdString();
    EXPECT_EQ(cardFiles(card), QStringList{QStringLiteral("EVRBLK.cnf")});

    run = prepare(0, 1, card, images);
    EXPECT_EQ(run.result.status, Result::Failed);
}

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
        EXPECT_EQ(m, 20);
        EXPECT_LE(c, m);
    });
    QObject::connect(&worker, &PrepareSDCard::finishedSDpreparation, [&] { order << "finished"; });
    QObject::connect(&worker, &PrepareSDCard::updateExplorerSignal, [&] { order << "explorer"; });
    worker.start();
    ASSERT_TRUE(worker.wait(120000));
    EXPECT_EQ(order, (QStringList{"start", "update", "finished", "explorer"}));
    EXPECT_EQ(worker.result().status, Result::Done);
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
    };
    const platform::FatVolume fat32Small{true, QStringLiteral("EVREC"), QStringLiteral("FAT32"), 20 * MiB};
    const platform::FatVolume fat32Big{true, QStringLiteral("EVREC"), QStringLiteral("FAT32"), 7600 * MiB};
    const platform::FatVolume otherLabel{true, QStringLiteral("NO NAME"), QStringLiteral("FAT"), 20 * MiB};
    const platform::FatVolume ntfs{true, QStringLiteral("EVREC"), QStringLiteral("NTFS"), 20 * MiB};
    const Case cases[] = {
        {"formatted image", true, {}, 0, false, true, Formatted},
        {"read on the third try", true, {}, 2, false, false, Formatted},
        {"never readable", true, {}, 100, false, false, WrongVolume},
        {"FAT32 on a small card", false, fat32Small, 0, false, true, WrongVolume},
        {"FAT32 on a block card", false, fat32Big, 0, false, true, Formatted},
        {"other label", false, otherLabel, 0, false, true, WrongVolume},
        {"other file system", false, ntfs, 0, false, true, WrongVolume},
        {"refused after the question", true, {}, 0, true, true, FormatError},
        {"refused, silent", true, {}, 0, true, false, WrongVolume},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        platform::FakeCardFormatter f;
        if (c.useImage)
            f.images.insert(card.path(), image);
        f.volume = c.volume;
        f.unreadableReads = c.unreadable;
        f.refuse = c.refuse;
        QString at, error;
        EXPECT_EQ(formatAndCheck(f, card.path(), c.interactive, &at, &error, 5, 0), c.expected)
            << error.toStdString();
        if (c.expected != Formatted)
            EXPECT_FALSE(error.isEmpty());
    }
}

// A refusal of the system's policy is explained in the user's language, one
// text for each way it is refused; any other fault keeps its reason.
TEST(PrepareSdCard, RefusedAuthorizationGetsItsOwnMessageInEveryLanguage)
{
    const QString dismissed = QStringLiteral(
        "UDisks2 2.9.4 cannot make the card's FAT type: the card cannot be opened for writing (Not authorized to "
        "perform operation (org.freedesktop.UDisks2.Error.NotAuthorizedDismissed)); the card was not formatted");
    struct Case
    {
        QString reason;
        const char *key; // nullptr: the reason itself follows the failure
    };
    const Case cases[] = {
        {dismissed, "Tk:Evrin-Viewer:SD_CARD_AUTH_DISMISSED"},
        {QStringLiteral("the card cannot be opened for writing (Authentication is required "
                        "(org.freedesktop.UDisks2.Error.NotAuthorizedCanObtain))"),
         "Tk:Evrin-Viewer:SD_CARD_AUTH_NO_PROMPT"},
        {QStringLiteral("the card could not be formatted: Not authorized to perform operation "
                        "(org.freedesktop.UDisks2.Error.NotAuthorized)"),
         "Tk:Evrin-Viewer:SD_CARD_AUTH_REFUSED"},
        {QStringLiteral("the medium at /media/user/CARD holds swap space"), nullptr},
        {QStringLiteral("the card was formatted but could not be mounted again: Error mounting /dev/sdb1 "
                        "(org.freedesktop.UDisks2.Error.Failed)"),
         nullptr},
    };
    for (const char *language : {"ENG", "GER", "PTB"}) {
        SCOPED_TRACE(language);
        TranslationTable dict;
        ASSERT_EQ(loadLanguageFile(QStringLiteral(EVRIN_DIST_DIR "/Lang/LANG_%1.txt").arg(QLatin1String(language)), dict),
                  0);
        const QString failed = translateText(QStringLiteral("Tk:Evrin-Viewer:SD_CARD_CRITICAL_ERROR_4"), dict);
        QStringList explanations;
        for (const Case &c : cases) {
            SCOPED_TRACE(c.reason.toStdString());
            const QString text = formatFailureText(c.reason, dict);
            if (!c.key) {
                EXPECT_EQ(text, failed + QLatin1Char('\n') + c.reason);
                continue;
            }
            const QString explanation = translateText(QLatin1String(c.key), dict);
            EXPECT_NE(explanation, QLatin1String(c.key)) << "missing in the language file";
            EXPECT_EQ(text, failed + QLatin1Char('\n') + explanation);
            explanations.append(explanation);
        }
        explanations.removeDuplicates();
        EXPECT_EQ(explanations.size(), 3);
        // Cancelled before anything was tried: the failure alone.
        EXPECT_EQ(formatFailureText(QString(), dict), failed);
    }
    // The English texts say what a user who is no administrator can do.
    TranslationTable english;
    ASSERT_EQ(loadLanguageFile(QStringLiteral(EVRIN_DIST_DIR "/Lang/LANG_ENG.txt"), english), 0);
    const QString text = formatFailureText(dismissed, english);
    EXPECT_TRUE(text.contains(QLatin1String("administrator's password"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QLatin1String("as root"))) << text.toStdString();
}
