#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace platform {

// Starts one of the program's own executables as an independent process (the
// program itself for a restart, helpers installed beside it).
class ProcessStarter
{
public:
    virtual ~ProcessStarter() = default;
    // False when the program was refused or could not be started.
    virtual bool startDetached(const QString &program, const QStringList &arguments) = 0;
};

// QProcess::startDetached, but only for an executable file inside the allowed
// folder (by default the program's own folder), so that no path taken from
// settings or other outside input can name what is run.
class DetachedProcessStarter : public ProcessStarter
{
public:
    DetachedProcessStarter();
    explicit DetachedProcessStarter(const QString &allowedFolder);
    bool startDetached(const QString &program, const QStringList &arguments) override;
    // True when program is an executable file below the allowed folder once
    // links and ".." are resolved.
    bool isAllowed(const QString &program) const;

private:
    QString m_allowedFolder;
};

// Remembers what it was asked to start; for tests. onStart, when set, runs at
// the moment of the call (to look at files the caller should have written).
class RecordingProcessStarter : public ProcessStarter
{
public:
    struct Call
    {
        QString program;
        QStringList arguments;
    };
    bool startDetached(const QString &program, const QStringList &arguments) override
    {
        calls.append({program, arguments});
        if (onStart)
            onStart();
        return result;
    }
    QList<Call> calls;
    bool result = true;
    std::function<void()> onStart;
};

// The instance in use; setProcessStarter(nullptr) goes back to the real one.
// The caller keeps ownership of what it sets.
ProcessStarter &processStarter();
void setProcessStarter(ProcessStarter *starter);

} // namespace platform
