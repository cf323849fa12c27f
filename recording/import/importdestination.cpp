#include "recording/import/importdestination.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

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
