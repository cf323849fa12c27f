// Reading DBC files for the ASC import and the online mode.
#include "can/cantools.h"

#include "can/dbcreader.h"
#include "core/translation.h"

#include <QMessageBox>

namespace {

void reportUnreadable(QWidget *parent, const QString &path)
{
    QMessageBox::critical(parent, translateText(QLatin1String("Tk:Evrin-Viewer:ERROR_TITLE")),
                          translateText(QLatin1String("Tk:Evrin-Viewer:DBC_OPEN_FAILED")) + QLatin1Char(' ') + path);
}

} // namespace

// Wraps the caller's callback so that a stop requested through it can be told apart from a file
// that could not be read. With no callback, stopped stays false and reading runs to the end.
void CanTools::readDbcFile(int channel, const QString &path, const std::function<bool(qint64, qint64)> &progress)
{
    DbcSignalList list;
    bool stopped = false;
    const can::DbcReadProgress watched = [&](qint64 done, qint64 total) {
        stopped = progress && !progress(done, total);
        return !stopped;
    };
    // A false return is either a stop or a read failure. Only the failure is reported.
    if (!can::readDbcFile(path, list, watched)) {
        // Stopped by the user: nothing to report.
        if (!stopped)
            reportUnreadable(m_context.window, path);
        return;
    }
    // channel & 1 picks one of two lists: channel 2 goes to list 0, channel 3 to list 1. Signals
    // are appended, so each file read adds to what earlier files gave.
    m_importASCDBCSignals[channel & 1].append(list);
}

void CanTools::readOnlineDbcFile(const QString &path)
{
    DbcSignalList list;
    // If reading fails, the online list keeps its previous contents.
    if (!can::readDbcFile(path, list)) {
        reportUnreadable(m_context.window, path);
        return;
    }
    // The online list is replaced, not appended to.
    m_onLineDBCSignals = list;
}
