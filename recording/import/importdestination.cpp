#include "recording/import/importdestination.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <cstdio>

namespace recording {

bool isRecordingFileName(const QString &fileName)
{
    for (const char *name : {"Record.dat", "Dict.lib", "Config.ini", "RECORD.REG"}) {
        if (fileName.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return true;
    }
    // The unit part may hold anything but a path separator.
    static const QRegularExpression part(QStringLiteral("^CHANNEL_[0-9]+(_[^/\\\\]+)?\\.[0-9]+_[0-9]+$"));
    return part.match(fileName).hasMatch();
}

bool isRawLogCopy(const QString &path)
{
    if (!QFileInfo(path).fileName().endsWith(QLatin1String("d.log"), Qt::CaseInsensitive))
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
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

namespace {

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

const char kAsidePrefix[] = ".evrin-import-";

} // namespace

QStringList recordingFilesIn(const QString &folder)
{
    QStringList out;
    if (folder.isEmpty())
        return out;
    // QDir::Files without QDir::Hidden and QDir::System: plain, visible files.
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
        if (!(remove ? remove(path) : QFile::remove(path)))
            failed.append(name);
    }
    return failed;
}

QString makeAsideFolder(const QString &folder)
{
    QTemporaryDir aside(QDir(folder).filePath(QLatin1String(kAsidePrefix) + QStringLiteral("XXXXXX")));
    if (!aside.isValid())
        return QString();
    aside.setAutoRemove(false);
    return aside.path();
}

void removeAsideFolders(const QString &folder)
{
    const QDir dir(folder);
    for (const QString &name : dir.entryList({QLatin1String(kAsidePrefix) + QLatin1Char('*')},
                                             QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)) {
        if (name.startsWith(QLatin1String(kAsidePrefix)))
            QDir(dir.filePath(name)).removeRecursively();
    }
}

RecordingSwap swapInRecording(const QString &folder, const QString &aside, const QString &keep,
                              const std::function<bool(const QString &)> &remove)
{
    RecordingSwap swap;
    const QDir dir(folder);
    const QStringList incoming = QDir(aside).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    // A folder in the way of a new file would stop the swap half way: found
    // before anything of the earlier recording goes.
    for (const QString &name : incoming) {
        const QFileInfo target(dir.filePath(name));
        if (target.exists() && !target.isFile()) {
            swap.outcome = RecordingSwap::Kept;
            swap.failed.append(name);
        }
    }
    if (swap.outcome == RecordingSwap::Kept) {
        QDir(aside).removeRecursively();
        return swap;
    }
    const QString kept = keep.isEmpty() ? QString() : QFileInfo(keep).canonicalFilePath();
    bool first = true;
    for (const QString &name : indexFirst(recordingFilesIn(folder))) {
        const QString path = dir.filePath(name);
        if (!kept.isEmpty() && QFileInfo(path).canonicalFilePath() == kept)
            continue;
        if (remove ? remove(path) : QFile::remove(path)) {
            first = false;
            continue;
        }
        swap.failed.append(name);
        // The earlier index still stands: the earlier recording stays whole.
        if (first && isIndexName(name)) {
            swap.outcome = RecordingSwap::Kept;
            QDir(aside).removeRecursively();
            return swap;
        }
        first = false;
    }
    // Files of the earlier recording that stayed and that the new one does
    // not bring are named; those it brings are replaced by the renames.
    QStringList leftOver;
    for (const QString &name : swap.failed) {
        if (!incoming.contains(name))
            leftOver.append(name);
    }
    swap.failed = leftOver;
    // The index comes last: until it is there the folder holds no recording
    // that could be opened half made.
    QStringList order;
    for (const QString &name : incoming) {
        if (name != QLatin1String("Record.dat"))
            order.append(name);
    }
    if (incoming.contains(QLatin1String("Record.dat")))
        order.append(QStringLiteral("Record.dat"));
    for (const QString &name : order) {
        const QByteArray from = QFile::encodeName(QDir(aside).filePath(name));
        const QByteArray to = QFile::encodeName(dir.filePath(name));
        if (std::rename(from.constData(), to.constData()) != 0) {
            swap.outcome = RecordingSwap::Broken;
            swap.failed.append(name);
        }
    }
    if (swap.outcome == RecordingSwap::Replaced)
        QDir(aside).removeRecursively();
    return swap;
}

QString recordingFilesQuestion(const QString &question, const QStringList &names, const QString &moreWord,
                               int listed)
{
    QString text = question;
    if (names.isEmpty())
        return text;
    text += QStringLiteral("\n\n") + names.mid(0, listed).join(QLatin1Char('\n'));
    if (names.size() > listed)
        text += QStringLiteral("\n") + moreWord.arg(names.size() - listed);
    return text;
}

CLogObj::Job logJobFor(const QString &path)
{
    return path.endsWith(QLatin1String(".vmf"), Qt::CaseInsensitive) ? CLogObj::MeasurementFilesJob
                                                                      : CLogObj::RawLogJob;
}

bool canWriteInto(const QString &folder)
{
    // A folder still to be made is made in its nearest existing parent.
    QString existing = QDir::cleanPath(folder);
    while (!QFileInfo(existing).exists()) {
        const QString parent = QFileInfo(existing).path();
        if (parent == existing)
            return false;
        existing = parent;
    }
    if (!QFileInfo(existing).isDir())
        return false;
    QTemporaryFile probe(QDir(existing).filePath(QStringLiteral(".evrin-write-XXXXXX")));
    return probe.open();
}

} // namespace recording
