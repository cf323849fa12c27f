#include "recording/ui/interruptednotes.h"

#include "core/translation.h"

#include <QDir>
#include <QLocale>

namespace recording {

namespace {

// At most this many leftovers are named; the rest are counted.
constexpr int kNamed = 8;

} // namespace

namespace {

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
    for (const QString &text : {replacementText(settled.replacement), polarity::settlementText(settled.polarity)}) {
        if (!text.isEmpty())
            texts << text;
    }
    return texts.join(QStringLiteral("\n\n"));
}

QString leftoversText(const Leftovers &leftovers)
{
    if (leftovers.isEmpty())
        return QString();
    QString text = tk("Tk:Evrin-Viewer:RECORDING_LEFTOVERS").arg(QLocale().formattedDataSize(leftovers.bytes));
    text += QLatin1Char('\n') + leftovers.names.mid(0, kNamed).join(QLatin1Char('\n'));
    if (leftovers.names.size() > kNamed)
        text += QLatin1Char('\n') + tk("Tk:Evrin-Viewer:IMPORT_FOLDER_MORE_FILES").arg(leftovers.names.size() - kNamed);
    return text;
}

} // namespace recording
