#pragma once

#include <QByteArray>
#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <QStringList>

namespace testutil {

QByteArray readFile(const QString &path);
bool writeFile(const QString &path, const QByteArray &bytes);

// The first capture of every match of `pattern` in the *.cpp and *.h files
// under the given folders of the source tree; `where` gets "<capture>  (<file>)"
// for the first place of each.
QSet<QString> capturesInSources(const QRegularExpression &pattern, const QStringList &folders, QStringList *where);

// Runs a block with LC_NUMERIC (and Qt's default locale) set to German, then
// restores "C"; for the one test per file format that must not depend on it.
class GermanLocale
{
public:
    GermanLocale();
    ~GermanLocale();
    bool active() const { return m_active; }

private:
    bool m_active = false;
};

} // namespace testutil
