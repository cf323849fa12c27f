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

void CanTools::readDbcFile(int channel, const QString &path)
{
    DbcSignalList list;
    if (!can::readDbcFile(path, list)) {
        reportUnreadable(m_context.window, path);
        return;
    }
    m_importASCDBCSignals[channel & 1].append(list);
}

void CanTools::readOnlineDbcFile(const QString &path)
{
    DbcSignalList list;
    if (!can::readDbcFile(path, list)) {
        reportUnreadable(m_context.window, path);
        return;
    }
    m_onLineDBCSignals = list;
}
