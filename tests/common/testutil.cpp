/*
 * Helpers shared by the tests: a polling wait that keeps Qt's event loop running, whole-file reads
 * and writes, generated channel lines, a scan of the project's sources for regex captures, and
 * guards that change process-wide state (numeric locale, TZ, XDG_CONFIG_HOME, the file size limit)
 * and put it back in their destructors.
 */
#include "testutil.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QLocale>
#include <QThread>
#include <clocale>
#include <csignal>
#include <ctime>
#include <string>

#include <sys/resource.h>

namespace testutil {

// Checks done before each round and gives up after ms milliseconds without saying which ended it;
// events are processed meanwhile, so queued signals and timers can make done true.
void waitUntil(const std::function<bool()> &done, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
}

// An unreadable file and an empty one both give an empty array.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return f.write(bytes) == bytes.size();
}

QStringList columnWords()
{
    return {"Current", "Voltage", "Temperature", "Charge", "Discharge", "Total",
            "Effective", "Phase", "Frequency", "Type"};
}

// One line per index in [from, to), none when from >= to; from 2 to 3 gives
// "2.00000000000\t1002.000000000000\t12.000000\t-1\r\n".
QByteArray channelLines(int from, int to)
{
    QByteArray text;
    for (int i = from; i < to; ++i)
        text += QByteArray::number(i) + ".00000000000\t" + QByteArray::number(1000 + i) + ".000000000000\t"
            + QByteArray::number(10 + i) + ".000000\t-1\r\n";
    return text;
}

// Sources are read as Latin-1; where gets each capture once, at its first file, and must be
// non-null once anything matches. sizeof the literal counts its terminating null, so mid() also
// drops the "/" after the source folder.
QSet<QString> capturesInSources(const QRegularExpression &pattern, const QStringList &folders, QStringList *where)
{
    QSet<QString> found;
    for (const QString &folder : folders) {
        QDirIterator it(QStringLiteral(EVRIN_SOURCE_DIR "/%1").arg(folder), {"*.cpp", "*.h"}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            auto matches = pattern.globalMatch(QString::fromLatin1(readFile(path)));
            while (matches.hasNext()) {
                const QString capture = matches.next().captured(1);
                if (!found.contains(capture))
                    where->append(capture + "  (" + path.mid(int(sizeof(EVRIN_SOURCE_DIR))) + ")");
                found.insert(capture);
            }
        }
    }
    return found;
}

GermanLocale::GermanLocale()
{
    for (const char *name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "de_DE.ISO-8859-1"}) {
        // Only a locale that really writes "0,5" shows what it is there for.
        if (std::setlocale(LC_NUMERIC, name) && std::string(std::localeconv()->decimal_point) == ",") {
            m_active = true;
            break;
        }
    }
    // Qt's default becomes German even when no C locale with "," was found; m_active records only
    // the C side.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
}

GermanLocale::~GermanLocale()
{
    std::setlocale(LC_NUMERIC, "C");
    QLocale::setDefault(QLocale::c());
}

// Whether TZ was set is kept apart from its value, so the destructor unsets it rather than leaving
// it empty; tzset() makes the C time functions read TZ again.
ScopedTimeZone::ScopedTimeZone(const char *tz)
    : m_before(qgetenv("TZ"))
    , m_hadBefore(qEnvironmentVariableIsSet("TZ"))
{
    qputenv("TZ", tz);
    tzset();
}

ScopedTimeZone::~ScopedTimeZone()
{
    if (m_hadBefore)
        qputenv("TZ", m_before);
    else
        qunsetenv("TZ");
    tzset();
}

ScopedConfigHome::ScopedConfigHome(const QString &folder)
    : m_before(qgetenv("XDG_CONFIG_HOME"))
    , m_hadBefore(qEnvironmentVariableIsSet("XDG_CONFIG_HOME"))
{
    qputenv("XDG_CONFIG_HOME", folder.toLocal8Bit());
}

ScopedConfigHome::~ScopedConfigHome()
{
    if (m_hadBefore)
        qputenv("XDG_CONFIG_HOME", m_before);
    else
        qunsetenv("XDG_CONFIG_HOME");
}

FileSizeLimit::FileSizeLimit(long long bytes)
{
    struct rlimit limit;
    getrlimit(RLIMIT_FSIZE, &limit);
    m_before = limit.rlim_cur;
    // With SIGXFSZ ignored, a write past the limit fails with an error instead of ending the
    // process.
    m_handler = std::signal(SIGXFSZ, SIG_IGN);
    limit.rlim_cur = rlim_t(bytes);
    setrlimit(RLIMIT_FSIZE, &limit);
}

FileSizeLimit::~FileSizeLimit()
{
    struct rlimit limit;
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = rlim_t(m_before);
    setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, m_handler);
}

} // namespace testutil
