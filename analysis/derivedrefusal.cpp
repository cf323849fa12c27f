/*
 * Decides whether a job adding channels to a recording was refused, and says why. derivedRefusal
 * picks the message, and showDerivedRefusal shows it as an error or as information, according to
 * its error flag.
 */
#include "analysis/derivedrefusal.h"

#include "core/translation.h"

#include <QMessageBox>

namespace analysis {

DerivedRefusal derivedRefusal(const recording::DerivedChannelsResult &written)
{
    DerivedRefusal r;
    // Busy is tested first, so a busy recording that also has unplain files is reported only as
    // busy, as information to wait.
    if (written.busy) {
        r.refused = true;
        r.text = tk("Tk:Evrin-Viewer:RECORDING_BUSY");
    } else if (!written.unplainFiles.isEmpty()) {
        r.refused = true;
        r.error = true;
        r.text = tk("Tk:Evrin-Viewer:RECORDING_NOT_PLAIN") + QLatin1Char('\n')
            + written.unplainFiles.join(QLatin1Char('\n'));
    }
    return r;
}

bool showDerivedRefusal(QWidget *parent, const recording::DerivedChannelsResult &written)
{
    const DerivedRefusal r = derivedRefusal(written);
    if (!r.refused)
        return false;
    if (r.error)
        QMessageBox::critical(parent, tk("Tk:Evrin-Viewer:ERROR_TITLE"), r.text, QMessageBox::Ok);
    else
        QMessageBox::information(parent, tk("Tk:INFO_TITLE"), r.text, QMessageBox::Ok);
    return true;
}

} // namespace analysis
