#include "recording/output/recordingswap.h"

#include "recording/output/recordinghold.h"
#include "store/exportset.h"
#include "store/filestore.h"
#include "store/storeentries.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <memory>

namespace recording {

namespace {

const char kEarlier[] = ".earlier";
const char kReplaced[] = ".replaced";
const char kIndex[] = "Record.dat";

bool isIndexName(const QString &name)
{
    return name.compare(QLatin1String("Record.dat"), Qt::CaseInsensitive) == 0
        || name.compare(QLatin1String("RECORD.REG"), Qt::CaseInsensitive) == 0;
}

QStringList indexFirst(const QStringList &names)
{
    QStringList first, rest;
    for (const QString &name : names)
        (isIndexName(name) ? first : rest).append(name);
    return first + rest;
}

// The order in which the earlier recording leaves its folder. Raw-log copies
// go before the index: once the index is out, a copy still in the folder is
// one the swap keeps (the file being imported), never one a stop left behind.
QStringList outOrder(const QString &folder, const QStringList &names)
{
    QStringList copies, rest;
    for (const QString &name : names)
        (!isRecordingFileName(name) && isRawLogCopy(QDir(folder).filePath(name)) ? copies : rest).append(name);
    return copies + indexFirst(rest);
}

// The plain files directly in a folder of ours, "Record.dat" last.
QStringList filesToBring(const QString &folder)
{
    QStringList names;
    bool index = false;
    for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name)) {
        if (store::standingOf(QDir(folder).filePath(name)) != store::Standing::File)
            continue;
        if (name == QLatin1String(kIndex))
            index = true;
        else
            names.append(name);
    }
    if (index)
        names.append(QLatin1String(kIndex));
    return names;
}

QString systemReason(int error)
{
    return qt_error_string(error);
}

// One step of a swap.
bool move(const QString &from, const QString &to, QString *error)
{
    QString why;
    if (store::moveEntry(from, to, &why))
        return true;
    if (error && error->isEmpty())
        *error = why;
    return false;
}

// Puts the data of a plain file on the disk before it is published or moved;
// a link or anything else that is not a plain file has no data of ours.
bool syncIfFile(const QString &path, QString *error)
{
    if (store::standingOf(path) != store::Standing::File)
        return true;
    QString why;
    if (store::syncFile(path, &why))
        return true;
    if (error && error->isEmpty())
        *error = why;
    return false;
}

// A file moved only once its data is on the disk: a power cut then finds it
// whole at one name or the other.
bool moveSynced(const QString &from, const QString &to, QString *error)
{
    return syncIfFile(from, error) && move(from, to, error);
}

bool syncDir(const QString &folder, QString *error)
{
    QString why;
    if (store::syncFolder(folder, &why))
        return true;
    if (error && error->isEmpty())
        *error = why;
    return false;
}

// The recording in folder on the disk: its files' data, then their names.
bool makeDurable(const QString &folder, QString *error)
{
    bool ok = true;
    for (const QString &name : recordingFilesIn(folder))
        ok = syncIfFile(QDir(folder).filePath(name), error) && ok;
    return syncDir(folder, error) && ok;
}

// The aside or swap folder's letters, or empty when the name is none of ours.
QString lettersOf(const QString &name)
{
    return store::lettersOfOwnFolder(name);
}

bool isImportFolderName(const QString &name)
{
    return store::ownName(name) == store::OwnName::ImportFolder;
}

// A swap folder's name once it is taken back.
QString takenBack(const QString &swapPath)
{
    const QString name = QFileInfo(swapPath).fileName();
    return swapPath.left(swapPath.size() - name.size()) + store::swapFolderName(lettersOf(name), true);
}

bool isOurs(const QString &aside)
{
    if (aside.isEmpty() || QDir::isRelativePath(aside))
        return false;
    const QString name = QFileInfo(aside).fileName();
    const QString letters = lettersOf(name);
    return !letters.isEmpty() && !letters.contains(QLatin1Char('/')) && letters != QLatin1String("..");
}

// Moves the files of `from` back into `to` where `to` lacks them, index last.
bool moveBackMissing(const QString &from, const QString &to, QString *error)
{
    QStringList names = indexFirst(QDir(from).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name));
    bool ok = true;
    for (int i = names.size() - 1; i >= 0; --i) {
        const QString target = QDir(to).filePath(names[i]);
        if (store::standingOf(target) != store::Standing::Missing)
            continue;
        // Best effort: the file goes back whether or not its data could be synced.
        QString ignored;
        syncIfFile(QDir(from).filePath(names[i]), &ignored);
        ok = move(QDir(from).filePath(names[i]), target, error) && ok;
    }
    return ok;
}

// Step 4: the new files in, each synced first, "Record.dat" last once the
// others' names are on the disk, and the folder synced after it: only then
// may anything of the earlier recording be removed.
bool bringIn(const QString &folder, const QString &swap, QStringList *placed, QString *failedName, QString *error)
{
    for (const QString &name : filesToBring(swap)) {
        const bool index = name == QLatin1String(kIndex);
        if ((index && !syncDir(folder, error))
            || !moveSynced(QDir(swap).filePath(name), QDir(folder).filePath(name), error)) {
            *failedName = name;
            return false;
        }
        if (placed)
            placed->append(name);
    }
    if (!syncDir(folder, error)) {
        *failedName = QLatin1String(kIndex);
        return false;
    }
    return true;
}

} // namespace

bool isRecordingFileName(const QString &fileName)
{
    return store::isRecordingFileName(fileName);
}

bool isRawLogCopy(const QString &path)
{
    if (!QFileInfo(path).fileName().endsWith(QLatin1String("d.log"), Qt::CaseInsensitive))
        return false;
    const std::unique_ptr<QFile> opened = store::openFile(path, store::Reach::OwnFile);
    if (!opened)
        return false;
    QFile &file = *opened;
    // The copy starts as the trace import writes it: the time record (10
    // bytes), then its first signal's scale with the divisor 1e8, or, without
    // signals, the 'B' record with mode 1. A logger's own log that a user
    // named so has other scales and stays.
    const QByteArray head = file.read(10 + 17);
    if (!head.startsWith("\x1B" "T") || head.size() < 13)
        return false;
    const QByteArray next = head.mid(10);
    if (next.startsWith("\x1B" "B"))
        return next.at(2) == 1;
    static const QByteArray divisor1e8("\x00\xE1\xF5\x05", 4);
    return next.size() == 17 && next.startsWith("\x1B" "S") && next.mid(7, 4) == divisor1e8;
}

QStringList recordingFilesIn(const QString &folder)
{
    QStringList out;
    if (folder.isEmpty())
        return out;
    // QDir::Files without QDir::Hidden and QDir::System: visible files and
    // links to files.
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files, QDir::Name);
    for (const QFileInfo &info : entries) {
        if (isRecordingFileName(info.fileName()) || isRawLogCopy(info.filePath()))
            out.append(info.fileName());
    }
    return out;
}

QStringList removeRecordingFiles(const QString &folder, const std::function<bool(const QString &)> &remove,
                                 const QString &keep)
{
    QStringList failed;
    const QDir dir(folder);
    const QString kept = keep.isEmpty() ? QString() : QFileInfo(keep).canonicalFilePath();
    for (const QString &name : indexFirst(recordingFilesIn(folder))) {
        const QString path = dir.filePath(name);
        if (!kept.isEmpty() && QFileInfo(path).canonicalFilePath() == kept)
            continue;
        const bool removed = remove ? remove(path) : store::removeEntry(path);
        if (!removed)
            failed.append(name);
    }
    return failed;
}

bool hasRecordingIndex(const QString &folder)
{
    if (folder.isEmpty())
        return false;
    // By name first: only an index name is looked at, not every part file.
    const QDir dir(folder);
    for (const QString &name : store::entryNames(folder)) {
        if (isIndexName(name) && store::isFileOrLinkToFile(dir.filePath(name)))
            return true;
    }
    return false;
}

bool hasInterruptedSwap(const QString &folder)
{
    if (folder.isEmpty())
        return false;
    const QDir dir(folder);
    for (const QString &name : dir.entryList({store::swapFolderName(QStringLiteral("*"))},
                                             QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)) {
        const store::OwnName own = store::ownName(name);
        if ((own == store::OwnName::SwapFolder || own == store::OwnName::SwapFolderBack)
            && store::standingOf(dir.filePath(name)) == store::Standing::Folder)
            return true;
    }
    return false;
}

AsideFolder makeAsideFolder(const QString &folder)
{
    AsideFolder aside;
    if (folder.isEmpty() || QDir::isRelativePath(folder)) {
        aside.error = QStringLiteral("%1: not a full path").arg(folder);
        return aside;
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString path = QDir(folder).filePath(store::importFolderName(store::newLetters()));
        if (!store::makeOwnFolder(path)) {
            if (errno == EEXIST)
                continue;
            aside.error = systemReason(errno);
            return aside;
        }
        // The room the earlier recording moves into is made now: a disk the
        // import fills would refuse it at the end.
        if (!store::makeOwnFolder(QDir(path).filePath(QLatin1String(kEarlier)))) {
            aside.error = systemReason(errno);
            store::removeEmptyFolder(path);
            return aside;
        }
        aside.path = path;
        return aside;
    }
    aside.error = systemReason(EEXIST);
    return aside;
}

bool discardAsideFolder(const QString &aside, QString *error)
{
    if (!isOurs(aside)) {
        if (error)
            *error = QStringLiteral("%1: not a folder of an import").arg(aside);
        return false;
    }
    return store::removeFolderTree(aside, error);
}

RecordingSwap swapInRecording(const QString &folder, const QString &aside, const QString &keep)
{
    RecordingSwap swap;
    auto keptWhole = [&](const QString &name) {
        swap.outcome = RecordingSwap::Kept;
        if (!name.isEmpty())
            swap.failed.append(name);
        discardAsideFolder(aside);
        return swap;
    };
    const QString name = QFileInfo(aside).fileName();
    if (!isOurs(aside) || !isImportFolderName(name)
        || QFileInfo(aside).absolutePath() != QFileInfo(folder).absoluteFilePath()
        || store::standingOf(aside) != store::Standing::Folder) {
        swap.outcome = RecordingSwap::Kept;
        swap.error = QStringLiteral("%1: not a folder of an import").arg(aside);
        return swap;
    }
    const QStringList incoming = filesToBring(aside);
    if (!incoming.contains(QLatin1String(kIndex))) {
        swap.error = QStringLiteral("%1: the new recording has no index").arg(aside);
        return keptWhole(QString());
    }
    const QDir dir(folder);
    // A folder in the way of a new file would stop the swap half way: found
    // before anything moves.
    for (const QString &file : incoming) {
        if (store::standingOf(dir.filePath(file)) != store::Standing::Folder)
            continue;
        swap.failed.append(file);
        if (swap.error.isEmpty())
            swap.error = QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(dir.filePath(file)),
                                                     systemReason(EISDIR));
    }
    if (!swap.failed.isEmpty())
        return keptWhole(QString());

    // 1. Complete, going in: the new files' names on the disk first.
    const QString swapPath = dir.filePath(store::swapFolderName(lettersOf(name)));
    if (!syncDir(aside, &swap.error) || !move(aside, swapPath, &swap.error))
        return keptWhole(QString());
    if (!syncDir(folder, &swap.error)) {
        QString ignored;
        move(swapPath, aside, &ignored);
        return keptWhole(QString());
    }
    const QDir swapDir(swapPath);
    auto dropSwap = [&] {
        swap.outcome = RecordingSwap::Kept;
        // The earlier files back on the disk before the new ones go; marked
        // as taken back first, so that a stop while it goes is said so.
        QString ignored;
        const QString back = takenBack(swapPath);
        if (syncDir(folder, &ignored) && syncDir(swapPath, &ignored) && move(swapPath, back, &ignored)
            && syncDir(folder, &ignored))
            discardAsideFolder(back);
        return swap;
    };
    auto broken = [&] {
        swap.outcome = RecordingSwap::Broken;
        return swap;
    };

    // 2. The earlier files out, index first.
    const QString earlier = swapDir.filePath(QLatin1String(kEarlier));
    const QString kept = keep.isEmpty() ? QString() : QFileInfo(keep).canonicalFilePath();
    QStringList movedOut;
    for (const QString &file : outOrder(folder, recordingFilesIn(folder))) {
        const QString path = dir.filePath(file);
        if (!kept.isEmpty() && QFileInfo(path).canonicalFilePath() == kept)
            continue;
        // Synced where it stands (an import a moment ago may have left it
        // without its data on the disk): the way back must find it whole.
        if (moveSynced(path, QDir(earlier).filePath(file), &swap.error)) {
            movedOut.append(file);
            continue;
        }
        swap.failed.append(file);
        // Back as it was, the index last.
        QString ignored;
        for (int i = movedOut.size() - 1; i >= 0; --i) {
            if (!move(QDir(earlier).filePath(movedOut[i]), dir.filePath(movedOut[i]), &ignored))
                return broken();
        }
        return dropSwap();
    }

    // 3. Every earlier file is out.
    const QString replaced = swapDir.filePath(QLatin1String(kReplaced));
    auto putEarlierBack = [&](const QString &from) {
        QString ignored;
        for (int i = movedOut.size() - 1; i >= 0; --i) {
            if (!move(QDir(from).filePath(movedOut[i]), dir.filePath(movedOut[i]), &ignored))
                return false;
        }
        return true;
    };
    if (!syncDir(earlier, &swap.error) || !syncDir(folder, &swap.error) || !move(earlier, replaced, &swap.error)
        || !syncDir(swapPath, &swap.error)) {
        swap.failed.append(QLatin1String(kEarlier));
        if (store::standingOf(replaced) == store::Standing::Folder) {
            QString ignored;
            if (!move(replaced, earlier, &ignored))
                return broken();
        }
        return putEarlierBack(earlier) ? dropSwap() : broken();
    }

    // 4. The new files in, "Record.dat" last.
    QStringList placed;
    QString failedName;
    if (!bringIn(folder, swapPath, &placed, &failedName, &swap.error)) {
        swap.failed.append(failedName);
        QString ignored;
        for (int i = placed.size() - 1; i >= 0; --i) {
            if (!move(dir.filePath(placed[i]), swapDir.filePath(placed[i]), &ignored))
                return broken();
        }
        if (!move(replaced, earlier, &ignored))
            return broken();
        return putEarlierBack(earlier) ? dropSwap() : broken();
    }

    // 5. Done, and on the disk: the earlier recording goes with the swap folder.
    QString left;
    if (!discardAsideFolder(swapPath, &left)) {
        swap.failed.append(QFileInfo(swapPath).fileName());
        swap.error = left;
    }
    syncDir(folder, &left);
    swap.outcome = RecordingSwap::Replaced;
    return swap;
}

namespace {

SwapSettlement settleSwap(const QString &folder, const QString &swapPath)
{
    SwapSettlement s;
    s.path = swapPath;
    const QDir swapDir(swapPath);
    const QString earlier = swapDir.filePath(QLatin1String(kEarlier));
    const QString replaced = swapDir.filePath(QLatin1String(kReplaced));
    auto stuck = [&](const QString &error) {
        s.result = SwapSettlement::Stuck;
        s.error = error;
        return s;
    };
    // The recording stands whole; only the hidden folder is to go. When it
    // cannot, the outcome is still the one reached, with what is left over.
    auto settled = [&](SwapSettlement::Result result, const QString &gone) {
        s.result = result;
        QString error;
        if (!discardAsideFolder(gone, &error)) {
            s.leftOver = true;
            s.path = gone;
            s.error = error;
            return s;
        }
        syncDir(folder, &error);
        return s;
    };
    if (store::ownName(QFileInfo(swapPath).fileName()) == store::OwnName::SwapFolderBack)
        return settled(SwapSettlement::RolledBack, swapPath);
    const bool newIndex = store::standingOf(swapDir.filePath(QLatin1String(kIndex))) == store::Standing::File;
    QString error;
    if (!newIndex) {
        // "Record.dat" came in last: the replacement was complete.
        if (!hasRecordingIndex(folder))
            return stuck(QStringLiteral("neither the recording nor the new one has an index"));
        // A stop before the folder was synced: the new recording on the disk
        // before the earlier one goes.
        if (!makeDurable(folder, &error)) {
            s.result = SwapSettlement::Finished;
            s.leftOver = true;
            s.error = error;
            return s;
        }
        return settled(SwapSettlement::Finished, swapPath);
    }
    if (hasRecordingIndex(folder)) {
        // The earlier index never went (it goes first), or came back last.
        for (const QString &from : {earlier, replaced}) {
            if (store::standingOf(from) == store::Standing::Folder && !moveBackMissing(from, folder, &error))
                return stuck(error);
        }
        if (!makeDurable(folder, &error))
            return stuck(error);
        // Marked as taken back before it goes: a stop half way through the
        // removal could take away the new index first.
        const QString back = takenBack(swapPath);
        if (!syncDir(swapPath, &error) || !move(swapPath, back, &error) || !syncDir(folder, &error)) {
            // Whole as it was; the next settlement takes it back again.
            s.result = SwapSettlement::RolledBack;
            s.leftOver = true;
            s.path = store::standingOf(back) == store::Standing::Folder ? back : swapPath;
            s.error = error;
            return s;
        }
        return settled(SwapSettlement::RolledBack, back);
    }
    // Forward: the rest of the earlier recording out, then the new one in.
    // Its raw-log copies went before its index.
    if (store::standingOf(earlier) == store::Standing::Folder) {
        for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::System, QDir::Name)) {
            if (!isRecordingFileName(name))
                continue;
            const QString target = QDir(earlier).filePath(name);
            if (store::standingOf(target) != store::Standing::Missing)
                continue;
            if (!moveSynced(QDir(folder).filePath(name), target, &error))
                return stuck(error);
        }
        if (!syncDir(earlier, &error) || !syncDir(folder, &error) || !move(earlier, replaced, &error)
            || !syncDir(swapPath, &error))
            return stuck(error);
    }
    QString failedName;
    if (!bringIn(folder, swapPath, nullptr, &failedName, &error))
        return stuck(error);
    return settled(SwapSettlement::RolledForward, swapPath);
}

// An import folder holding its new index: the import was complete and
// stopped before its swap began. Nothing of the earlier recording moved; it
// is the state one rename before a swap taken back, and it is settled and
// said the same way.
bool isCompleteImport(const QString &path)
{
    return isImportFolderName(QFileInfo(path).fileName())
        && store::standingOf(path) == store::Standing::Folder
        && store::standingOf(QDir(path).filePath(QLatin1String(kIndex))) == store::Standing::File;
}

SwapSettlement takeBackCompleteImport(const QString &folder, const QString &import)
{
    SwapSettlement s;
    s.result = SwapSettlement::RolledBack;
    s.path = import;
    // Marked as taken back before it goes, as a swap is: a stop while it is
    // removed must not leave a half import that reads as a leftover.
    const QString back = QDir(folder).filePath(store::swapFolderName(lettersOf(QFileInfo(import).fileName()), true));
    QString error;
    if (store::standingOf(back) == store::Standing::Missing && move(import, back, &error)) {
        if (syncDir(folder, &error))
            return settleSwap(folder, back);
        // Whole as it was; the next settlement takes it back again.
        s.leftOver = true;
        s.path = back;
        s.error = error;
        return s;
    }
    // The mark cannot be set: removed as it is.
    error.clear();
    if (!discardAsideFolder(import, &error)) {
        s.leftOver = true;
        s.error = error;
        return s;
    }
    syncDir(folder, &error);
    return s;
}

} // namespace

SwapSettlement settleInterruptedSwaps(const QString &folder)
{
    SwapSettlement settled;
    if (folder.isEmpty())
        return settled;
    const QDir dir(folder);
    for (const QString &name : store::entryNames(folder)) {
        const store::OwnName own = store::ownName(name);
        const QString path = dir.filePath(name);
        const bool completeImport = own == store::OwnName::ImportFolder && isCompleteImport(path);
        if (!completeImport && own != store::OwnName::SwapFolder && own != store::OwnName::SwapFolderBack)
            continue;
        if (store::standingOf(path) != store::Standing::Folder)
            continue; // a link or file named so is no swap of ours: a leftover
        const SwapSettlement one = completeImport ? takeBackCompleteImport(folder, path) : settleSwap(folder, path);
        // The most telling outcome is reported: one that could not be settled.
        if (settled.result == SwapSettlement::Nothing || one.result == SwapSettlement::Stuck
            || (settled.result == SwapSettlement::Finished && one.result != SwapSettlement::Nothing))
            settled = one;
    }
    return settled;
}

Leftovers findLeftovers(const QString &folder)
{
    Leftovers found;
    if (folder.isEmpty())
        return found;
    const QDir dir(folder);
    // Ours by name alone; only those are looked at, so that a recording of
    // thousands of part files costs a read of its folder.
    for (const QString &name : store::entryNames(folder)) {
        const store::OwnName own = store::ownName(name);
        const bool import = own == store::OwnName::ImportFolder;
        // Only our hidden names: the temporaries of earlier versions
        // ("Record.dat.<6 letters>") cannot be told from a user's backup and
        // stay. The inversion's side files and journal are its settlement's.
        if (!import && own != store::OwnName::SwapFolder && own != store::OwnName::SwapFolderBack
            && own != store::OwnName::Probe && own != store::OwnName::Temporary && own != store::OwnName::ExportFile)
            continue;
        const QString path = dir.filePath(name);
        // An export's file is held by its set file while that stands.
        if (own == store::OwnName::ExportFile && store::ExportSet::isMemberNeeded(folder, name))
            continue;
        // A complete import is taken back by the settlement, which names it.
        if (import && isCompleteImport(path))
            continue;
        // A temporary its writer still has open (an export into this folder
        // in another window) is no leftover.
        if (own == store::OwnName::Temporary && store::isHeldByWriter(path))
            continue;
        const store::Standing kind = store::standingOf(path);
        // A swap folder still here was named by its settlement and may hold
        // the only copy of a recording: no leftover. A link or file is one.
        if (!import && kind == store::Standing::Folder)
            continue;
        found.names.append(name);
        if (kind == store::Standing::Folder || kind == store::Standing::File)
            found.bytes += store::bytesUnder(path);
    }
    if (hasRecordingIndex(folder)) {
        for (const QString &name : orphanPartFiles(folder)) {
            found.names.append(name);
            found.bytes += QFileInfo(dir.filePath(name)).size();
        }
    }
    return found;
}

bool removeLeftovers(const QString &folder, const Leftovers &leftovers)
{
    const QDir dir(folder);
    bool ok = true;
    QStringList parts;
    for (const QString &name : leftovers.names) {
        const QString path = dir.filePath(name);
        if (isRecordingFileName(name)) {
            parts.append(name);
            continue;
        }
        // A link named like a folder of ours goes as a link; a swap that
        // could not be settled may hold the only whole recording and stays.
        const bool folder = store::standingOf(path) == store::Standing::Folder;
        if (store::isTemporaryName(name) && store::isHeldByWriter(path))
            continue;
        if (store::ExportSet::isMemberName(name) && store::ExportSet::isMemberNeeded(dir.path(), name))
            continue;
        if (folder && name.startsWith(store::swapFolderName(QString())))
            ok = false;
        else if (folder)
            ok = discardAsideFolder(path) && ok;
        else
            ok = store::removeEntry(path) && ok;
    }
    return removeOrphanPartFiles(folder, parts) && ok;
}

} // namespace recording
