/*
 * Builds the text the user reads about recordings whose changes were interrupted. settledText
 * joins the notes on a replacement and on a polarity change. leftoversText splits a folder's
 * leftovers into stopped-import folders and other names. importStopText reports an import cut
 * short at the program's exit. All three return an empty string when there is nothing to say, and
 * the first two join their parts with a blank line.
 */
#include "recording/ui/interruptednotes.h"

#include "core/translation.h"
#include "store/filestore.h"
#include "store/storeentries.h"

#include <QDir>
#include <QLocale>

#include <algorithm>

namespace recording {

namespace {

// At most this many leftovers are named; the rest are counted.
constexpr int kNamed = 8;

} // namespace

namespace {

// Stuck and Nothing return at once. Only the three settled outcomes can get the left-over note,
// which names s.error and the native path.
QString replacementText(const SwapSettlement &s)
{
    const QString hidden = QDir::toNativeSeparators(s.path);
    QString text;
    switch (s.result) {
    case SwapSettlement::RolledForward:
        text = tk("Tk:Evrin-Viewer:RECORDING_SETTLED_FORWARD");
        break;
    case SwapSettlement::RolledBack:
        text = tk("Tk:Evrin-Viewer:RECORDING_SETTLED_BACK");
        break;
    case SwapSettlement::Finished:
        text = tk("Tk:Evrin-Viewer:RECORDING_SETTLED_FINISHED");
        break;
    case SwapSettlement::Stuck:
        return tk("Tk:Evrin-Viewer:RECORDING_SETTLED_STUCK").arg(s.error, hidden);
    case SwapSettlement::Nothing:
        return QString();
    }
    if (s.leftOver)
        text += QLatin1Char(' ') + tk("Tk:Evrin-Viewer:RECORDING_SETTLED_LEFT_OVER").arg(s.error, hidden);
    return text;
}

} // namespace

QString settledText(const InterruptedChanges &settled)
{
    QStringList texts;
    // The replacement note comes first. An empty part is dropped, so no stray blank lines appear
    // when only one change was interrupted.
    for (const QString &text : {replacementText(settled.replacement), polarity::settlementText(settled.polarity)}) {
        if (!text.isEmpty())
            texts << text;
    }
    return texts.join(QStringLiteral("\n\n"));
}

QString leftoversText(const Leftovers &leftovers, const QString &folder)
{
    // An import's hidden folder is what an import stopped while it wrote the
    // new recording beside the earlier one left: said as that.
    const QDir dir(folder);
    QStringList imports;
    qint64 importBytes = 0;
    Leftovers others;
    for (const QString &name : leftovers.names) {
        const QString path = dir.filePath(name);
        // A name counts as an import only when it is an import folder's name and its path is a
        // folder. Anything else, including a file with such a name, stays in others.
        if (store::ownName(name) == store::OwnName::ImportFolder && store::standingOf(path) == store::Standing::Folder) {
            imports << QDir::toNativeSeparators(path);
            importBytes += store::bytesUnder(path);
        } else {
            others.names << name;
        }
    }
    // The import folders' bytes are taken out of the total, so others.bytes covers only the rest.
    // The result is clamped at 0, so a larger import measure never gives a negative size; for
    // example, 500 in total and 620 under import folders gives 0.
    others.bytes = std::max<qint64>(0, leftovers.bytes - importBytes);

    QStringList texts;
    if (!imports.isEmpty())
        texts << tk("Tk:Evrin-Viewer:RECORDING_IMPORT_STOPPED_ASIDE")
                     .arg(QLocale().formattedDataSize(importBytes), imports.join(QStringLiteral(", ")));
    if (!others.isEmpty()) {
        QString text = tk("Tk:Evrin-Viewer:RECORDING_LEFTOVERS").arg(QLocale().formattedDataSize(others.bytes));
        // At most kNamed names are listed. For example, 11 names show the first 8 and then a line
        // counting the 3 left.
        text += QLatin1Char('\n') + others.names.mid(0, kNamed).join(QLatin1Char('\n'));
        if (others.names.size() > kNamed)
            text += QLatin1Char('\n') + tk("Tk:Evrin-Viewer:IMPORT_FOLDER_MORE_FILES").arg(others.names.size() - kNamed);
        texts << text;
    }
    return texts.join(QStringLiteral("\n\n"));
}

QString importStopText(const ImportStop &stop)
{
    // A stop that did not happen gives an empty note. Otherwise both sizes use the locale's
    // data-size format and the sample count uses its number format.
    if (!stop.stopped)
        return QString();
    const QLocale locale;
    return tk("Tk:Evrin-Viewer:RECORDING_IMPORT_STOPPED_AT_EXIT")
        .arg(locale.formattedDataSize(stop.readBytes), locale.formattedDataSize(stop.inputBytes),
             locale.toString(stop.samples));
}

} // namespace recording
