/*
 * Prepares an SD card for the logger, formats it, and builds the texts the user sees for both.
 * prepareCard picks a layout from the capacity and writes the configuration file. It then makes or
 * reuses a sparse local log image and copies it onto each log file of the card in steps, reporting
 * progress and checking the abort flag between steps; on an abort or failure it removes the log
 * files it already wrote. formatAndCheck formats through a CardFormatter and then checks the
 * mounted volume's label and file system. CardFormatJob and PrepareSDCard run these on worker
 * threads, and CardFormatJob's atomic stage settles the race between an abort and the first touch
 * of the card.
 */
#include "module/preparesdcard.h"

#include "platform/cardformatter.h"
#include "platform/documents.h"
#include "platform/udisks.h"
#include "store/filestore.h"
#include "store/storeentries.h"
#include "store/userfiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <climits>
#include <cmath>
#include <memory>

#include <unistd.h>

namespace sdcard {

namespace {

// 2048 MiB gives 2048 - 102.4 = 1945.6, truncated to 1945 steps.
qint64 stepsFor(qint64 fileMiB)
{
    // As the logger's cards always had it: 95 % of the share, truncated.
    return qint64(std::trunc(double(fileMiB) - 0.05 * double(fileMiB)));
}

// A log image is complete when it has its full length and its mark: it is
// written under another name and renamed only when whole.
bool isCompleteImage(const QString &path, qint64 bytes)
{
    // A file that is missing or cannot be opened, has another length or does not start with 0x1B
    // counts as incomplete.
    const std::unique_ptr<QFile> f = store::openFile(path, store::Reach::UsersFile);
    if (!f || f->size() != bytes)
        return false;
    char first = 0;
    return f->getChar(&first) && first == 0x1B;
}


// Images a stopped run left half made under a temporary name of ours: each
// as large as a card's log file (sparse), never taken for an image.
void removeLeftoverImages(const QString &folder)
{
    for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        const QString path = folder + QLatin1Char('/') + name;
        // Temporary files still held by a writer, such as an image another run is making, are left
        // alone.
        if (store::isTemporaryName(name) && !store::isHeldByWriter(path))
            store::removeOwn(path);
    }
}

} // namespace

bool makeLogImage(const QString &path, qint64 bytes, QString *error)
{
    QString temp, why;
    const int fd = store::createTemporary(path, &temp, &why);
    if (fd < 0) {
        if (error)
            *error = why;
        return false;
    }
    // The first write is at most 8192 bytes, so an image of 4096 bytes is written whole and a
    // larger one is extended by resizeOpen.
    QByteArray head(int(qMin<qint64>(bytes, 8192)), '\0');
    head[0] = 0x1B;
    // Zeros after the first write are left to the file system: the image is
    // sparse and made at once, and reads back as zeros. It goes in place only
    // whole and synced: a cut one would be taken for the next card's image.
    bool ok = store::writeAt(fd, 0, head.constData(), std::size_t(head.size()), &why, path)
              && store::resizeOpen(fd, bytes, path, &why);
    // Renamed while still open: held by its writer until it has its name.
    ok = ok && store::syncWritten(fd, path, &why) && store::renameIntoPlace(temp, path, &why);
    ::close(fd);
    // Only the temporary name is removed, so a former complete image at path stays in place when
    // making a new one fails.
    if (!ok) {
        store::removeEntry(temp);
        if (error)
            *error = why;
    }
    return ok;
}

QString blockLogName(int block)
{
    // The number is padded to at least two digits: block 3 gives "EVRBLK03.log", block 100 gives
    // "EVRBLK100.log".
    return QStringLiteral("EVRBLK%1.log").arg(block, 2, 10, QLatin1Char('0'));
}

Layout layoutFor(qint64 capacityMiB)
{
    Layout l;
    // There is one log file per whole 2048 MiB: 7680 MiB gives three files of 2560 MiB with steps
    // 2432, while anything under 4096 MiB gets the single-file layout with the whole capacity.
    const qint64 n = capacityMiB >> 11;
    if (n >= 2) {
        l.blocks = int(n);
        l.fileMiB = capacityMiB / n;
        l.configName = configfile::blockFileName();
        for (int i = 0; i < l.blocks; ++i)
            l.logNames.append(blockLogName(i));
        // Every block file has the same size, so one image named after block 0 serves all of them.
        l.imageName = blockLogName(0);
    } else {
        l.blocks = 1;
        l.fileMiB = capacityMiB;
        l.configName = configfile::singleFileName();
        l.logNames = QStringList{singleLogName()};
        l.imageName = singleLogName();
    }
    l.steps = stepsFor(l.fileMiB);
    return l;
}

QString defaultImageFolder()
{
    return platform::commonDocumentsFolder() + QStringLiteral("/Tarvik/Evrin-Viewer/LogFile");
}

Result::Status copyInSteps(const QString &source, const QString &target, qint64 stepBytes,
                           const std::atomic<bool> &abort, const std::function<void()> &stepDone, QString *error)
{
    // The fail lambda discards the unfinished target, sets the error and yields Failed, so each
    // early return below goes through the same cleanup.
    store::NewFile out(target, store::NewFile::ReplacingUsersFile);
    const auto fail = [&](const QString &why) {
        out.discard();
        if (error)
            *error = why;
        return Result::Failed;
    };
    QString why;
    const std::unique_ptr<QFile> in = store::openFile(source, store::Reach::UsersFile, &why);
    if (!in)
        return fail(why);
    if (!out.open())
        return fail(out.errorString());
    QByteArray buffer(int(stepBytes), Qt::Uninitialized);
    for (;;) {
        // The flag is read before each chunk, so an abort takes effect between steps and discards
        // the partial target.
        if (abort) {
            out.discard();
            return Result::Aborted;
        }
        const qint64 got = in->read(buffer.data(), stepBytes);
        if (got < 0)
            return fail(QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(source), in->errorString()));
        // A read of 0 bytes marks the end of the source; each chunk that is written gives one
        // stepDone call.
        if (got == 0)
            break;
        if (!out.write(buffer.constData(), got))
            return fail(out.errorString());
        if (stepDone)
            stepDone();
    }
    // publish() syncs: the card may be pulled out right after.
    if (!out.publish())
        return fail(out.errorString());
    return Result::Done;
}

Result prepareCard(const Request &request, const std::atomic<bool> &abort, const Progress &progress)
{
    Result result;
    // The status stays at its default Failed on this and every other early return before the
    // copies.
    if (request.capacityMiB <= 0 || request.stepBytes <= 0) {
        result.error = QStringLiteral("the card has no capacity");
        return result;
    }
    const Layout layout = layoutFor(request.capacityMiB);
    const QString root = request.cardRoot + QLatin1Char('/');

    // The configuration is written before any log file, and a failed write stops the preparation
    // with nothing else done.
    const configfile::Image config = request.config ? *request.config : configfile::configTemplate(request.moduleType);
    QString why;
    if (!configfile::writeConfigFile(root + layout.configName, config, &why)) {
        result.error = why;
        return result;
    }

    // Each log file is steps + 1 chunks long; for 7680 MiB that is 2433 per file and 7299 progress
    // steps in all, capped at INT_MAX.
    const qint64 stepsPerFile = layout.steps + 1;
    const int maximum = int(qMin<qint64>(stepsPerFile * layout.blocks, INT_MAX));
    int current = 0;
    if (progress)
        progress(maximum, 0);

    if (!store::makeFolders(request.imageFolder, &result.error))
        return result;
    const QString image = request.imageFolder + QLatin1Char('/') + layout.imageName;
    const qint64 imageBytes = stepsPerFile * request.stepBytes;
    // The image is reused only at exactly this size and with its mark; otherwise leftover
    // temporaries are cleared and a new image is made, replacing any former one of another size.
    result.imageReused = isCompleteImage(image, imageBytes);
    if (!result.imageReused) {
        removeLeftoverImages(request.imageFolder);
        if (!makeLogImage(image, imageBytes, &result.error))
            return result;
    }

    QStringList written;
    // Gone from the card's folder on the disk too: the card may be pulled next.
    const auto removeWritten = [&] {
        for (const QString &f : written)
            store::removeOwn(f);
    };
    // Every log file is copied from the same image, and progress counts across all the files, not
    // per file.
    for (const QString &name : layout.logNames) {
        const Result::Status s = copyInSteps(image, root + name, request.stepBytes, abort, [&] {
            ++current;
            if (progress)
                progress(maximum, current);
        }, &result.error);
        // The file that failed is discarded by copyInSteps itself, and removeWritten deletes the
        // earlier complete ones, so after a failure only the configuration file stays on the card.
        if (s != Result::Done) {
            removeWritten();
            result.status = s;
            return result;
        }
        written.append(root + name);
    }
    result.status = Result::Done;
    return result;
}

int formatAndCheck(platform::CardFormatter &formatter, const QString &root, bool interactive, QString *newRoot,
                   QString *error, int volumeRetries, int retryPauseMs, FormatFailure *failure,
                   const std::function<bool()> &mayTouch)
{
    QString at = root;
    bool formatted = false;
    // Even when it fails, the formatter reports through formatted whether the card was formatted,
    // which picks the failure kind; interactive runs return FormatError, silent ones WrongVolume.
    if (!formatter.format(root, cardLabel(), &at, error, &formatted, mayTouch)) {
        if (failure)
            *failure = formatted ? FormatFailure::NotMountedAgain : FormatFailure::NotFormatted;
        return interactive ? FormatError : WrongVolume;
    }
    if (newRoot)
        *newRoot = at;
    // Whatever fails from here, the card was formatted and mounted.
    if (failure)
        *failure = FormatFailure::Unverified;
    platform::FatVolume volume = formatter.volumeInfo(at);
    // The volume is read up to volumeRetries more times, with retryPauseMs between reads; with 5
    // and 200 ms that waits at most about one second.
    for (int i = 0; !volume.ok && i < volumeRetries; ++i) {
        QThread::msleep(ulong(retryPauseMs));
        volume = formatter.volumeInfo(at);
    }
    if (!volume.ok) {
        if (error)
            *error = QStringLiteral("the formatted card cannot be read");
        return WrongVolume;
    }
    // Both the label and the FAT type must match, or the card counts as the wrong volume, with
    // both values in the error.
    if (volume.label != cardLabel() || !platform::hasCardFatType(volume)) {
        if (error)
            *error = QStringLiteral("label \"%1\", file system %2").arg(volume.label, volume.fileSystem);
        return WrongVolume;
    }
    return Formatted;
}

QString formatFailureText(FormatFailure failure, const QString &reason, const TranslationTable &dict)
{
    // The formatter's reason starts with what became of the card, which the
    // first line already says in the user's language: only the cause follows.
    const auto withReason = [&reason](const QString &text) {
        QString cause = reason;
        // Each known prefix is stripped if present, so only the remaining cause follows the
        // translated first line, on a line of its own.
        for (const QLatin1String said : {QLatin1String("the card was formatted but could not be mounted again: "),
                                         QLatin1String("the card could not be formatted: ")}) {
            if (cause.startsWith(said))
                cause = cause.mid(said.size());
        }
        return cause.isEmpty() ? text : text + QLatin1Char('\n') + cause;
    };
    if (failure == FormatFailure::NotMountedAgain)
        return withReason(translateText(QStringLiteral("Tk:Evrin-Viewer:SD_CARD_NOT_MOUNTED_AGAIN"), dict));
    if (failure == FormatFailure::Unverified)
        return withReason(translateText(QStringLiteral("Tk:Evrin-Viewer:SD_CARD_NOT_VERIFIED"), dict));
    const QString failed = translateText(QStringLiteral("Tk:Evrin-Viewer:SD_CARD_CRITICAL_ERROR_4"), dict);
    const char *key = nullptr;
    // Only a NotFormatted failure reaches here. A reason recognised as an authorization refusal is
    // replaced by a translated explanation, and any other reason follows the generic failure text.
    switch (platform::UDisks::authorizationFault(reason)) {
    case platform::AuthorizationFault::NotAuthorized:
        key = "Tk:Evrin-Viewer:SD_CARD_AUTH_REFUSED";
        break;
    case platform::AuthorizationFault::Dismissed:
        key = "Tk:Evrin-Viewer:SD_CARD_AUTH_DISMISSED";
        break;
    case platform::AuthorizationFault::NoPrompt:
        key = "Tk:Evrin-Viewer:SD_CARD_AUTH_NO_PROMPT";
        break;
    case platform::AuthorizationFault::None:
        return withReason(failed);
    }
    // The service's own words ("Not authorized to perform operation") would
    // only repeat it less clearly.
    return failed + QLatin1Char('\n') + translateText(QLatin1String(key), dict);
}

QString cardContentsText(const QString &root, const TranslationTable &dict)
{
    const QDir card(root);
    if (root.isEmpty() || !card.exists())
        return translateText(QStringLiteral("Tk:Evrin-Viewer:SD_CARD_NOT_MOUNTED_NOW"), dict);
    // Hidden and system entries are listed too, sorted by name with case ignored.
    const QFileInfoList entries = card.entryInfoList(
        QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name | QDir::IgnoreCase);
    if (entries.isEmpty())
        return translateText(QStringLiteral("Tk:Evrin-Viewer:SD_CARD_HOLDS_NOTHING"), dict);
    QStringList names;
    for (const QFileInfo &e : entries) {
        // Folders get a trailing slash; files of at least 1 MiB show whole MiB, so 2.5 MiB shows
        // as "2 MiB", and smaller files show their bytes.
        if (e.isDir())
            names.append(e.fileName() + QLatin1Char('/'));
        else if (e.size() >= MiB)
            names.append(QStringLiteral("%1 (%2 MiB)").arg(e.fileName()).arg(e.size() / MiB));
        else
            names.append(QStringLiteral("%1 (%2 B)").arg(e.fileName()).arg(e.size()));
    }
    return translateText(QStringLiteral("Tk:Evrin-Viewer:SD_CARD_HOLDS"), dict) + QLatin1Char(' ')
           + names.join(QStringLiteral(", "));
}

QString endingText(Ending ending, const QString &reason, const QString &root, const TranslationTable &dict)
{
    QString head;
    // Ready adds nothing, Aborted puts its reason after the heading, and Failed puts the reason
    // first; each one ends with the card's contents.
    switch (ending) {
    case Ending::Ready:
        head = translateText(QStringLiteral("Tk:Evrin-Viewer:SD_CARD_READY"), dict);
        break;
    case Ending::Aborted:
        head = translateText(QStringLiteral("Tk:Evrin-Viewer:SD_CARD_ABORTED"), dict);
        if (!reason.isEmpty())
            head += QLatin1Char('\n') + reason;
        break;
    case Ending::Failed:
        head = reason + QLatin1Char('\n') + translateText(QStringLiteral("Tk:Evrin-Viewer:SD_CARD_NOT_READY"), dict);
        break;
    }
    return head + QLatin1Char('\n') + cardContentsText(root, dict);
}

} // namespace sdcard

CardFormatJob::CardFormatJob(const QString &root, bool interactive, int volumeRetryPauseMs, QObject *parent)
    : QThread(parent), m_root(root), m_interactive(interactive), m_retryPauseMs(volumeRetryPauseMs)
{
}

void CardFormatJob::abort()
{
    // The flag is set first. The stage moves to Stopped only while it is still Untouched, so once
    // the worker is Touching it stays so and stoppedUntouched stays false.
    m_abort = true;
    Stage untouched = Stage::Untouched;
    m_stage.compare_exchange_strong(untouched, Stage::Stopped);
}

void CardFormatJob::run()
{
    // An abort and the first touch of the card race: one of them wins.
    const auto mayTouch = [this] {
        // This is the same compare-exchange as in abort, so whichever runs first wins, and a lost
        // race returns false without emitting touchingCard.
        Stage untouched = Stage::Untouched;
        if (!m_stage.compare_exchange_strong(untouched, Stage::Touching))
            return false;
        // Emitted from the worker thread, and at most once per job, because the stage leaves
        // Untouched here.
        emit touchingCard();
        return true;
    };
    m_result = sdcard::formatAndCheck(platform::cardFormatter(), m_root, m_interactive, &m_newRoot, &m_error, 5,
                                      m_retryPauseMs, &m_failure, mayTouch);
}

PrepareSDCard::PrepareSDCard(qint64 sizeMB, int moduleType, std::unique_ptr<configfile::Image> configImage,
                             const QString &cardPath, QObject *parent)
    : QThread(parent)
{
    // The size given in MB is taken as the capacity in MiB.
    m_request.capacityMiB = sizeMB;
    m_request.moduleType = moduleType;
    m_request.config = std::move(configImage);
    m_request.cardRoot = cardPath;
    m_request.imageFolder = sdcard::defaultImageFolder();
}

void PrepareSDCard::run()
{
    emit startSDpreparation();
    // Progress is emitted from the worker thread, once at the start with 0 and then once per
    // copied chunk.
    m_result = sdcard::prepareCard(m_request, m_abort, [this](int maximum, int current) {
        emit updateSDpreparation(maximum, current);
    });
    // The kept configuration is on the card now.
    m_request.config.reset();
    // finishedSDpreparation comes after the result is stored, so result() is valid for its
    // receivers.
    emit finishedSDpreparation();
    emit updateExplorerSignal();
}
