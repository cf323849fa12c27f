/*
 * Starts the program's own executables detached and refuses any file outside one allowed folder.
 * processStarter returns the instance a test has set, or else a DetachedProcessStarter that is
 * built on first use and bound to the application's folder.
 */
#include "platform/processstarter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>

namespace platform {

namespace {
ProcessStarter *g_override = nullptr;
}

DetachedProcessStarter::DetachedProcessStarter()
    : m_allowedFolder(QCoreApplication::applicationDirPath())
{
}

DetachedProcessStarter::DetachedProcessStarter(const QString &allowedFolder)
    : m_allowedFolder(allowedFolder)
{
}

bool DetachedProcessStarter::isAllowed(const QString &program) const
{
    const QFileInfo info(program);
    if (!info.isAbsolute() || !info.isFile() || !info.isExecutable())
        return false;
    // Canonical paths resolve links and "..". They are empty for anything that does not exist, and
    // such a program is refused.
    const QString folder = QFileInfo(m_allowedFolder).canonicalFilePath();
    const QString file = info.canonicalFilePath();
    if (folder.isEmpty() || file.isEmpty())
        return false;
    // The trailing separator keeps an allowed "/opt/app" from also accepting "/opt/app2/x".
    const QString prefix = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    return file.startsWith(prefix);
}

bool DetachedProcessStarter::startDetached(const QString &program, const QStringList &arguments)
{
    if (!isAllowed(program))
        return false;
    // The program's own folder becomes the working directory of the new process.
    return QProcess::startDetached(program, arguments, QFileInfo(program).absolutePath());
}

ProcessStarter &processStarter()
{
    static DetachedProcessStarter real;
    return g_override ? *g_override : real;
}

void setProcessStarter(ProcessStarter *starter)
{
    g_override = starter;
}

} // namespace platform
