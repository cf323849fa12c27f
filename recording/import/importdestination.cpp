#include "recording/import/importdestination.h"

#include "recording/format/recordingformat.h"
#include "store/filestore.h"

#include <QDir>
#include <QFileInfo>

namespace recording {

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

bool canWriteInto(const QString &folder, QString *reason)
{
    const auto refuse = [reason](const QString &why) {
        if (reason)
            *reason = why;
        return false;
    };
    // A folder still to be made is made in its nearest existing parent.
    QString existing = QDir::cleanPath(folder);
    while (!QFileInfo(existing).exists()) {
        const QString parent = QFileInfo(existing).path();
        if (parent == existing)
            return refuse(QStringLiteral("no folder of the path exists"));
        existing = parent;
    }
    if (!QFileInfo(existing).isDir())
        return refuse(QStringLiteral("%1 is not a folder").arg(QDir::toNativeSeparators(existing)));
    // A temporary of ours made and removed, as the import's own files are
    // made: its refusal is the one the user would meet, and one that a kill
    // leaves behind has a name that is taken for our leftover.
    const QString why = store::unwritableReason(existing);
    return why.isEmpty() || refuse(why);
}

QStringList recordingsInside(const QString &folder)
{
    QStringList found;
    const QDir dir(folder);
    // Hidden folders are left out: ours (an import's swap) hold a "Record.dat" too.
    for (const QString &name : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        if (QFileInfo(dir.filePath(name) + QLatin1Char('/') + QLatin1String(kRecordFileName)).isFile())
            found.append(name);
    }
    return found;
}

} // namespace recording
