#include "core/actionlog.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLocale>

#include "platform/documents.h"
#include "platform/paths.h"
#include "store/filestore.h"
#include "store/storeentries.h"
#include "store/userfiles.h"

// Line ends are written as CR LF, as the Windows program's text-mode files have them.
const char ActionLog::kStartBanner[] = "-------------------- Starting Log File --------------------\r\n";
// With its line end, so that the file ends as a text file does and a later
// run's Starting banner begins a line of its own.
const char ActionLog::kEndBanner[] = "--------------------- Ending Log File ---------------------\r\n";

ActionLog::ActionLog(int maxLines, bool enabled, bool zoomOn, bool scrollOn, bool importOn, bool exportOn)
    : ActionLog(maxLines, enabled, zoomOn, scrollOn, importOn, exportOn, platform::commonDocumentsFolder())
{
}

ActionLog::ActionLog(int maxLines, bool enabled, bool zoomOn, bool scrollOn, bool importOn, bool exportOn,
                     const QString &documentsFolder)
    : m_folder(platform::joinPath(documentsFolder, QStringLiteral("\\Tarvik\\Evrin-Viewer\\LogFile"))),
      m_maxLines(maxLines), m_enabled(enabled), m_zoomOn(zoomOn), m_scrollOn(scrollOn),
      m_importOn(importOn), m_exportOn(exportOn)
{
    if (m_enabled)
        clearFolder();
}

ActionLog::~ActionLog()
{
    close();
}

QString ActionLog::timeText(const QDateTime &time)
{
    // The layout of Qt's text date, with the C locale's names.
    return QLocale::c().toString(time, QStringLiteral("ddd MMM d hh:mm:ss yyyy"));
}

void ActionLog::clearFolder()
{
    QDir dir(m_folder);
    if (!dir.exists())
        return;
    const QFileInfoList files = dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo &info : files) {
        const QString name = info.fileName();
        const int dot = name.lastIndexOf(QLatin1Char('.'));
        if (dot >= 0 && name.mid(dot + 1).contains(QLatin1String("log"), Qt::CaseInsensitive))
            store::removeEntry(info.absoluteFilePath());
    }
}

bool ActionLog::openNextFile()
{
    if (!m_enabled)
        return true;
    m_path = m_folder + QStringLiteral("/EvrinViewer_%1.txt").arg(m_fileNumber);
    if (m_fd >= 0) {
        store::closeSynced(m_fd, m_path);
        m_fd = -1;
    }
    if (!store::makeFolders(m_folder) || (m_fd = store::openForAppend(m_path)) < 0) {
        m_enabled = false;
        return false;
    }
    put(kStartBanner);
    return true;
}

void ActionLog::writeEntry(ActionLogKind kind, const QString &text)
{
    if (!m_enabled || m_fd < 0)
        return;
    const char *label = nullptr;
    bool on = false;
    switch (kind) {
    case ActionLogKind::ZOOM_IN: label = "ZOOM_IN:      ["; on = m_zoomOn; break;
    case ActionLogKind::ZOOM_OUT: label = "ZOOM_OUT:     ["; on = m_zoomOn; break;
    case ActionLogKind::SCROLL: label = "SCROLL:       ["; on = m_scrollOn; break;
    case ActionLogKind::IMPORT: label = "IMPORT:       ["; on = m_importOn; break;
    case ActionLogKind::EXPORT: label = "EXPORT:       ["; on = m_exportOn; break;
    case ActionLogKind::ENDING: label = "ENDING:       ["; on = true; break;
    }
    if (!label || !on)
        return;
    QByteArray line(label);
    line += text.toLatin1();
    line += "] \r\n";
    // Written at once: a log kept in memory would be lost with a crash, the
    // very case it is read for.
    put(line);
    if (++m_lineCount >= m_maxLines) {
        ++m_fileNumber;
        m_lineCount = 0;
        closeFile();
        openNextFile();
    }
}

void ActionLog::closeFile()
{
    if (!m_enabled || m_fd < 0)
        return;
    put(kEndBanner);
    store::closeSynced(m_fd, m_path);
    m_fd = -1;
}

void ActionLog::put(const QByteArray &bytes)
{
    // A full disk loses this entry only; the log goes on.
    store::writeAll(m_fd, bytes.constData(), std::size_t(bytes.size()));
}

void ActionLog::close()
{
    closeFile();
}
