#pragma once

#include <QByteArray>
#include <QString>

namespace testutil {

QByteArray readFile(const QString &path);
bool writeFile(const QString &path, const QByteArray &bytes);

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
