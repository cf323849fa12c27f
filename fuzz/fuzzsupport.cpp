#include "fuzz/fuzzsupport.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/filereplace.h"
#include "platform/locale.h"
#include "recording/loading/channelcursors.h"
#include "recording/output/channelwriter.h"
#include "recording/format/foldernames.h"
#include "recording/format/linereader.h"
#include "recording/import/measfileseriesimport.h"
#include "recording/output/outputfile.h"
#include "recording/loading/partfilelookup.h"
#include "recording/format/rawlog.h"
#include "recording/loading/recorddata.h"
#include "recording/output/recordingoutput.h"
#include "recording/output/workerthread.h"

namespace fuzzsupport {

namespace {

// root/a/b/work: the levels above the work folder that must hold nothing else.
// In memory where the machine has such a folder: every execution creates and
// removes a dozen files, which costs a journal on a disk.
QString tempRoot()
{
    const QString shm = QStringLiteral("/dev/shm");
    const QFileInfo info(shm);
    return info.isDir() && info.isWritable() ? shm + "/evrin-fuzz-XXXXXX" : QDir::tempPath() + "/evrin-fuzz-XXXXXX";
}

struct Layout
{
    QTemporaryDir root{tempRoot()};
    QByteArray levels[3]; // root, root/a, root/a/b
    QByteArray work;
    Layout()
    {
        const QByteArray r = QFile::encodeName(root.path());
        levels[0] = r;
        levels[1] = r + "/a";
        levels[2] = r + "/a/b";
        work = r + "/a/b/work";
        QDir().mkpath(QString::fromLocal8Bit(work));
    }
};

Layout &layout()
{
    static Layout l;
    return l;
}

// The jobs' waits for the disk (the syncs of files and folders, the start of
// a file's write-back) answer at once for a file that is open: a target
// checks what a job writes, never that a power cut keeps it. In /dev/shm
// they cost next to nothing anyway; in a temporary folder on a disk, where
// the work folder goes without one, each waited for the journal, about
// eleven times an execution of a pool target.
class NoDiskWaits : public platform::FileWriteCalls
{
public:
    int fsync(int fd) override { return ::fcntl(fd, F_GETFD) == -1 ? -1 : 0; }
    int startWriteBack(int fd) override { return ::fcntl(fd, F_GETFD) == -1 ? -1 : 0; }
};

// Removes everything inside `dir` without removing `dir`; plain unlink first,
// as nearly every entry is a file.
void emptyFolder(const QByteArray &dir)
{
    DIR *d = opendir(dir.constData());
    if (!d)
        return;
    while (dirent *e = readdir(d)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0)
            continue;
        const QByteArray path = dir + "/" + QByteArray(e->d_name);
        if (unlink(path.constData()) != 0) {
            emptyFolder(path);
            rmdir(path.constData());
        }
    }
    closedir(d);
}

// The only entry of `dir` is `name`.
bool holdsOnly(const QByteArray &dir, const char *name)
{
    DIR *d = opendir(dir.constData());
    if (!d)
        return false;
    bool only = true;
    while (dirent *e = readdir(d)) {
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0
            && std::strcmp(e->d_name, name) != 0)
            only = false;
    }
    closedir(d);
    return only;
}

} // namespace

void initApplication()
{
    static int argc = 1;
    static char name[] = "fuzz";
    static char *argv[] = {name, nullptr};
    static QCoreApplication *app = nullptr;
    if (!app) {
        app = new QCoreApplication(argc, argv);
        platform::setupNumericLocale();
        recording::RecordingOutput::setChunkSamples(64);
        // Small buffers: the ends of buffers fall inside small inputs, and an
        // execution does not map and unmap megabytes under the sanitizer.
        recording::LineReader::setDefaultBufferSize(4096);
        recording::OutputFile::setDefaultBufferSize(4096);
        recording::ChannelLevelWriter::setReservedPairs(64);
        recording::InputBlockReader::setBlocksPerRead(2);
        recording::MeasFileSeriesImport::setReadSize(1024);
        // The pools of the executions share parked threads: starting and
        // ending threads is most of an execution's time under the sanitizer.
        recording::WorkerThread::setReuse(true);
        static NoDiskWaits noDiskWaits;
        platform::setFileWriteCalls(&noDiskWaits);
    }
}

QString freshWorkFolder()
{
    Layout &l = layout();
    emptyFolder(l.work);
    mkdir(l.work.constData(), 0700); // in case a reader removed it
    return QString::fromLocal8Bit(l.work);
}

void checkNothingOutside()
{
    Layout &l = layout();
    if (!holdsOnly(l.levels[0], "a") || !holdsOnly(l.levels[1], "b") || !holdsOnly(l.levels[2], "work"))
        fail("a file was created outside the work folder");
}

void checkFolderHolds(const QString &folder, const QStringList &allowed)
{
    // readdir, not QDir: this runs twice in every execution of a pool target.
    DIR *d = opendir(QFile::encodeName(folder).constData());
    if (!d)
        return;
    while (dirent *e = readdir(d)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0)
            continue;
        const QString name = QFile::decodeName(e->d_name);
        if (!allowed.contains(name)) {
            closedir(d);
            fail(qPrintable("unexpected entry in the work folder: " + name));
        }
    }
    closedir(d);
}

void readBackRecording(const QString &folder)
{
    const QString recordPath = folder + "/Record.dat";
    RecordData data;
    if (data.readRecordFile(recordPath))
        return;
    data.parseChannels();
    for (size_t i = 0; i < data.sectionNames().size(); ++i) {
        const std::string &section = data.sectionNames()[i];
        const int channel = recfolder::cInt(section.substr(section.find('_') + 1));
        for (bool named : {false, true}) {
            const PartFileLookup lookup
                = lookupChannelPartFiles(folder, channel, data.units()[i], named, -1e300, 1e300, true);
            TextChannelCursor cursor("x", true);
            for (const QString &file : lookup.files)
                cursor.addFile(file, -1e300, 1e300);
            if (!cursor.seekToStart())
                continue;
            while (!cursor.atEnd())
                cursor.readNextLine();
        }
    }
}

void runRecordingJob(const QString &work, const QStringList &inputs,
                     const std::function<void(recording::RecordingOutput &out)> &job)
{
    const QString folder = work + "/rec";
    if (!QDir().mkpath(folder))
        return;
    {
        recording::RecordingOutput out;
        out.setDestination(folder);
        job(out);
    }
    readBackRecording(folder);
    checkFolderHolds(work, inputs + QStringList{"rec"});
    checkNothingOutside();
}

void runPoolJob(const QString &work, const QStringList &inputs,
                const std::function<void(recording::RecordingOutput &out)> &job)
{
    const QString folder = work + "/rec";
    if (!QDir().mkpath(folder))
        return;
    {
        recording::RecordingOutput out;
        out.setThreadCount(kPoolThreads);
        out.setDestination(folder);
        job(out);
    }
    checkFolderHolds(work, inputs + QStringList{"rec"});
    checkNothingOutside();
}

bool runOnOneThread(const QString &folder, const std::function<void(recording::RecordingOutput &out)> &job)
{
    if (!QDir().mkpath(folder))
        return false;
    recording::RecordingOutput out;
    out.setThreadCount(1);
    out.setDestination(folder);
    job(out);
    return true;
}

std::map<QString, QByteArray> folderContents(const QString &folder)
{
    std::map<QString, QByteArray> files;
    const QByteArray dir = QFile::encodeName(folder);
    DIR *d = opendir(dir.constData());
    if (!d)
        return files;
    while (dirent *e = readdir(d)) {
        const QByteArray path = dir + "/" + QByteArray(e->d_name);
        struct stat st;
        if (stat(path.constData(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        QByteArray bytes;
        const int fd = open(path.constData(), O_RDONLY);
        if (fd < 0)
            continue;
        bytes.resize(int(st.st_size));
        ssize_t got = 0, n = 0;
        while (got < bytes.size() && (n = read(fd, bytes.data() + got, size_t(bytes.size() - got))) > 0)
            got += n;
        close(fd);
        bytes.resize(int(got));
        files[QFile::decodeName(e->d_name)] = bytes;
    }
    closedir(d);
    return files;
}

void compareFolders(const QString &expected, const QString &actual, const char *what)
{
    if (folderContents(expected) != folderContents(actual))
        fail(what);
}

bool writeInput(const QString &path, const uint8_t *data, size_t size)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return f.write(reinterpret_cast<const char *>(data), qint64(size)) == qint64(size);
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void touchUniquely(const QString &path)
{
    static qint64 second = 1000000000;
    QFile f(path);
    if (f.open(QIODevice::ReadWrite))
        f.setFileTime(QDateTime::fromSecsSinceEpoch(++second), QFileDevice::FileModificationTime);
}

QStringList columnWords()
{
    return {"Current", "Voltage", "Temperature", "Charge", "Discharge", "Total",
            "Effective Result", "Phase Difference", "Frequency", "Type"};
}

void fail(const char *what)
{
    std::fprintf(stderr, "==fuzz== %s\n", what);
    std::fflush(stderr);
    std::abort();
}

} // namespace fuzzsupport

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzzsupport::initApplication();
    return 0;
}
