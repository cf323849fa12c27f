/*
 * Writes and reads the "[Import]" section that marks a recording whose import stopped at exit.
 * importStopSection builds the section's bytes, markImportStopped appends them to the folder's
 * "Record.dat" by replacing the file whole, and importStopOf reads the values back by key from the
 * index's lines.
 */
#include "recording/import/importstop.h"

#include "recording/output/wholefile.h"
#include "store/filestore.h"

#include <QDir>

namespace recording {

namespace {

const char kHeader[] = "[Import]";

} // namespace

QByteArray importStopSection(const ImportStop &stop)
{
    return QByteArray(kHeader) + "\r\nStoppedAtExit=1\r\nReadBytes=" + QByteArray::number(stop.readBytes)
           + "\r\nInputBytes=" + QByteArray::number(stop.inputBytes) + "\r\nSamples="
           + QByteArray::number(stop.samples) + "\r\n\r\n";
}

ImportStop importStopOf(const QStringList &recordLines)
{
    ImportStop stop;
    // `inside` turns true only at a line equal to the header and false at any other bracketed
    // line, so like-named keys in other sections are ignored; without the section the default, not
    // stopped, comes back.
    bool inside = false;
    for (const QString &raw : recordLines) {
        const QString line = raw.trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inside = line == QLatin1String(kHeader);
            continue;
        }
        const int eq = line.indexOf(QLatin1Char('='));
        if (!inside || eq < 0)
            continue;
        const QString key = line.left(eq);
        // toLongLong gives 0 for text that is no number, so "StoppedAtExit=yes" reads as not
        // stopped.
        const qint64 value = line.mid(eq + 1).toLongLong();
        if (key == QLatin1String("StoppedAtExit"))
            stop.stopped = value == 1;
        else if (key == QLatin1String("ReadBytes"))
            stop.readBytes = value;
        else if (key == QLatin1String("InputBytes"))
            stop.inputBytes = value;
        else if (key == QLatin1String("Samples"))
            stop.samples = value;
    }
    return stop;
}

bool markImportStopped(const QString &folder, const ImportStop &stop, QString *error)
{
    const QString path = QDir(folder).filePath(QStringLiteral("Record.dat"));
    QByteArray index;
    if (!readWholeFile(path, &index, error))
        return false;
    // A section of its own: after an empty line, whatever the index ended with.
    if (!index.endsWith('\n'))
        index += "\r\n";
    if (!index.endsWith("\n\r\n") && !index.endsWith("\n\n"))
        index += "\r\n";
    return store::replaceWhole(path, index + importStopSection(stop), error);
}

} // namespace recording
