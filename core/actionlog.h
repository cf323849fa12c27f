#pragma once

#include <QString>

class QDateTime;

// ENDING: how the program ended other than by the user's own close (a
// logout's signal) and what that stopped; written whenever the log is on.
enum class ActionLogKind { ZOOM_IN = 0, ZOOM_OUT = 1, SCROLL = 2, IMPORT = 3, EXPORT = 4, ENDING = 5 };

// The user-action log: numbered text files "EvrinViewer_<n>.txt" in
// "<common documents>/Tarvik/Evrin-Viewer/LogFile". Numbering starts at 0 on every
// run, so a run appends to the files of earlier runs. A file holds maxLines entries
// between a Starting and an Ending banner. When the folder cannot be made or a file
// cannot be opened the log turns itself off for the rest of the run; the program
// goes on without it.
class ActionLog
{
public:
    ActionLog(int maxLines, bool enabled, bool zoomOn, bool scrollOn, bool importOn, bool exportOn);
    // The same with another documents folder (the log goes below it).
    ActionLog(int maxLines, bool enabled, bool zoomOn, bool scrollOn, bool importOn, bool exportOn,
              const QString &documentsFolder);
    ~ActionLog();

    ActionLog(const ActionLog &) = delete;
    ActionLog &operator=(const ActionLog &) = delete;

    // True when the log is off or the file was opened.
    bool openNextFile();
    void writeEntry(ActionLogKind kind, const QString &text);
    void closeFile();
    void close();

    bool enabled() const { return m_enabled; }
    QString folder() const { return m_folder; }
    QString currentPath() const { return m_path; }

    // A date and time as entries give it, "Thu Jul 4 09:06:07 2013": English
    // names whatever the system's language, so the log stays readable Latin-1.
    static QString timeText(const QDateTime &time);

    static const char kStartBanner[];
    static const char kEndBanner[];

private:
    void clearFolder();
    void put(const QByteArray &bytes);

    // The open log file, -1 without one.
    int m_fd = -1;
    QString m_folder;
    QString m_path;
    int m_fileNumber = 0;
    int m_lineCount = 0;
    int m_maxLines = 0;
    bool m_enabled = false;
    bool m_zoomOn = false;
    bool m_scrollOn = false;
    bool m_importOn = false;
    bool m_exportOn = false;
};
