#pragma once

#include "common/testutil.h"
#include "recording/import/clogobj.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QSignalSpy>
#include <QStringList>
#include <QTemporaryDir>

#include <string>

namespace rectest {

// A temporary recording folder with small readers for its files.
class Folder
{
public:
    Folder() = default;
    QString path() const { return m_dir.path(); }
    QString file(const QString &name) const { return m_dir.filePath(name); }
    bool exists(const QString &name) const { return QFile::exists(file(name)); }

    QByteArray read(const QString &name) const
    {
        QFile f(file(name));
        if (!f.open(QIODevice::ReadOnly))
            return QByteArray();
        return f.readAll();
    }

    // Lines without their CR LF; every line must end in CR LF.
    QByteArrayList lines(const QString &name) const
    {
        const QByteArray all = read(name);
        QByteArrayList out = all.split('\n');
        out.removeLast(); // after the last line end
        for (QByteArray &l : out) {
            if (l.endsWith('\r'))
                l.chop(1);
            else
                l.append("<missing CR>");
        }
        return out;
    }

    int lineCount(const QString &name) const { return read(name).count('\n'); }

    // Makes a directory where a file is expected, so that opening it fails.
    bool block(const QString &name) const { return QDir(m_dir.path()).mkdir(name); }

private:
    QTemporaryDir m_dir;
};

using testutil::columnWords;

// Sets up an import job of the given mode (CLogObj::RawLogJob, CsvJob,
// CanTraceJob) from input into folder as the window does, without its pause;
// tables imported twice count from the same moment.
inline void prepareImport(CLogObj &job, const QString &input, const QString &folder, int mode)
{
    job.setFinishPause(0);
    job.setCsvImportTime(1700000000);
    job.setColumnNames(columnWords());
    job.setLanguage("ENG");
    job.setDestination(folder);
    job.setJob(0, input, mode);
}

// A CSV or CAN-trace job of CLogObj: its output folder, a folder for its
// input, and what its finish signal (size, code) said.
struct TableJobRun
{
    Folder folder;
    QTemporaryDir src;
    int code = 99;
    int size = 99;
    int finishes = 0;

    void keepFinish(const QSignalSpy &finished)
    {
        finishes = finished.count();
        if (finishes == 1) {
            size = finished.at(0).at(0).toInt();
            code = finished.at(0).at(1).toInt();
        }
    }
};

// Every entry below folder with its bytes; folders as "<dir>", links as
// "-> <target>".
inline QMap<QString, QByteArray> snapshot(const QString &folder)
{
    QMap<QString, QByteArray> out;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString name = QDir(folder).relativeFilePath(path);
        if (it.fileInfo().isSymLink()) {
            out[name] = "-> " + it.fileInfo().symLinkTarget().toUtf8();
        } else if (it.fileInfo().isDir()) {
            out[name] = "<dir>";
        } else {
            QFile file(path);
            out[name] = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
        }
    }
    return out;
}

} // namespace rectest
