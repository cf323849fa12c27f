#pragma once

#include <QByteArray>
#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

namespace testutil {

// Processes events until done() or ms have passed.
void waitUntil(const std::function<bool()> &done, int ms = 120000);

QByteArray readFile(const QString &path);
bool writeFile(const QString &path, const QByteArray &bytes);

// The column words the program gives the import jobs (English).
QStringList columnWords();

// Part-file lines of samples from..to-1: time 1 = i, time 2 = 1000 + i,
// value = 10 + i, range code -1, CR LF.
QByteArray channelLines(int from, int to);

// The first capture of every match of `pattern` in the *.cpp and *.h files
// under the given folders of the source tree; `where` gets "<capture>  (<file>)"
// for the first place of each.
QSet<QString> capturesInSources(const QRegularExpression &pattern, const QStringList &folders, QStringList *where);

// Runs a block with LC_NUMERIC (and Qt's default locale) set to German, then
// restores "C"; for the one test per file format that must not depend on it.
// Such a test starts with EVRIN_REQUIRE_GERMAN_LOCALE: without an installed
// German locale it would pass whatever the code does, so it is skipped and says why.
class GermanLocale
{
public:
    GermanLocale();
    ~GermanLocale();
    bool active() const { return m_active; }

private:
    bool m_active = false;
};

// Sets the process's time zone (a TZ value such as "UTC" or a POSIX rule)
// for a block, then restores the one before.
class ScopedTimeZone
{
public:
    explicit ScopedTimeZone(const char *tz);
    ~ScopedTimeZone();

private:
    QByteArray m_before;
    bool m_hadBefore = false;
};

// Points the XDG config folder (where each user's settings copy lives) at a
// test folder for a block, then restores the one before.
class ScopedConfigHome
{
public:
    explicit ScopedConfigHome(const QString &folder);
    ~ScopedConfigHome();

private:
    QByteArray m_before;
    bool m_hadBefore = false;
};

// Limits the size of every file this process writes for a block, as a full
// disk would: a write past the limit fails (SIGXFSZ is ignored meanwhile).
class FileSizeLimit
{
public:
    explicit FileSizeLimit(long long bytes);
    ~FileSizeLimit();

private:
    unsigned long long m_before = 0;
    void (*m_handler)(int) = nullptr;
};

} // namespace testutil

#define EVRIN_REQUIRE_GERMAN_LOCALE(german)                                                                    \
    if (!(german).active())                                                                                    \
    GTEST_SKIP() << "No German locale is installed (de_DE.UTF-8 or de_DE.ISO-8859-1); "                       \
                    "scripts/common.sh evrin_install_german_locale installs one"
