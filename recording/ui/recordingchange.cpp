/*
 * Decides whether a recording folder may be changed and words any refusal. checkRecordingHeld
 * tries the recording lock and, when it is busy, names the holder. checkRecordingChange then
 * checks, in order, writability, files that are not plain, and an unsettled interrupted change,
 * stopping at the first refusal. showChangeRefusal shows the result as a critical or an
 * information box, and ChangeCheck carries the refusal along with the fields its text() needs.
 */
#include "recording/ui/recordingchange.h"

#include "core/translation.h"
#include "platform/recordinglock.h"
#include "recording/output/recordinghold.h"
#include "store/filestore.h"

#include <QDir>
#include <QMessageBox>

namespace recording {

// A Busy check whose holder pid is 0 or less gives only the busy line; with a pid, a second line
// names the holder and pid. None falls through to an empty string.
QString ChangeCheck::text() const
{
    switch (refusal) {
    case None:
        break;
    case Busy:
        if (holderPid <= 0)
            return tk("Tk:Evrin-Viewer:RECORDING_BUSY");
        return tk("Tk:Evrin-Viewer:RECORDING_BUSY") + QLatin1Char('\n')
            + tk("Tk:Evrin-Viewer:RECORDING_HELD_BY").arg(holderName, QString::number(holderPid));
    case NotWritable:
        return tk("Tk:Evrin-Viewer:RECORDING_NOT_WRITABLE") + QStringLiteral("\n\n")
            + QDir::toNativeSeparators(folder) + QStringLiteral(": ") + reason;
    case NotPlain:
        return tk("Tk:Evrin-Viewer:RECORDING_NOT_PLAIN") + QLatin1Char('\n') + files.join(QLatin1Char('\n'));
    case Unsettled:
        return tk("Tk:Evrin-Viewer:RECORDING_CHANGE_UNSETTLED")
            + (reason.isEmpty() ? QString() : QStringLiteral("\n\n") + reason);
    }
    return QString();
}

ChangeCheck checkRecordingHeld(const QString &folder)
{
    ChangeCheck check;
    check.folder = folder;
    platform::RecordingLock lock;
    // Any tryLock result other than Busy leaves the check unrefused, with only the folder set.
    if (lock.tryLock(folder) != platform::RecordingLock::Busy)
        return check;
    check.refusal = ChangeCheck::Busy;
    // The holder is read only after the lock was found busy; its name arrives as local 8-bit text.
    const platform::RecordingLock::Holder holder = platform::RecordingLock::holder(folder);
    check.holderPid = holder.pid;
    check.holderName = QString::fromLocal8Bit(holder.name.c_str());
    return check;
}

ChangeCheck checkRecordingChange(const QString &folder)
{
    ChangeCheck check = checkRecordingHeld(folder);
    // The checks run in this order and the first refusal wins, so a busy folder is never tested
    // for writability or its files.
    if (check.refused())
        return check;
    check.reason = store::unwritableReason(folder);
    if (!check.reason.isEmpty()) {
        check.refusal = ChangeCheck::NotWritable;
        return check;
    }
    check.files = unplainRecordingFiles(folder);
    if (!check.files.isEmpty()) {
        check.refusal = ChangeCheck::NotPlain;
        return check;
    }
    // The open settled what it could; what is still there is tried once more.
    if (hasUnsettledChange(folder)) {
        RecordingHold hold;
        // If another holder took the folder in the meantime, the result is the same busy refusal
        // checkRecordingHeld gives, with that holder named.
        if (hold.take(folder) == RecordingHold::Busy)
            return checkRecordingHeld(folder);
        if (hold.unsettled()) {
            check.refusal = ChangeCheck::Unsettled;
            const InterruptedChanges &s = hold.settled();
            // The reason comes from the polarity change when it could not finish, and otherwise
            // from the replacement's error. When that error is empty, text() shows only the first
            // line.
            check.reason = s.polarity.what == polarity::Settled::CouldNotFinish ? s.polarity.error : s.replacement.error;
        }
    }
    return check;
}

bool showChangeRefusal(QWidget *parent, const ChangeCheck &check)
{
    if (!check.refused())
        return false;
    // isError() decides between a critical box and an information box. A true return means a
    // refusal was shown; false means the caller may go on.
    if (check.isError())
        QMessageBox::critical(parent, tk("Tk:Evrin-Viewer:ERROR_TITLE"), check.text(), QMessageBox::Ok);
    else
        QMessageBox::information(parent, tk("Tk:INFO_TITLE"), check.text(), QMessageBox::Ok);
    return true;
}

} // namespace recording
