#pragma once

// Files the program wrote, compared byte for byte with the ones kept under
// tests/data/formats/<case>/. With EVRIN_WRITE_FORMATS=1 in the environment
// the kept files are written from this run instead (then check them by eye).
#include "common/testutil.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

namespace golden {

using Files = QMap<QString, QByteArray>;

inline QString caseFolder(const QString &name)
{
    return QStringLiteral(EVRIN_SOURCE_DIR "/tests/data/formats/") + name;
}

inline bool writing()
{
    return qEnvironmentVariableIntValue("EVRIN_WRITE_FORMATS") == 1;
}

// The plain files of a folder (not below it), by name.
inline Files filesIn(const QString &folder)
{
    Files out;
    const QDir dir(folder);
    for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden, QDir::Name))
        out[name] = testutil::readFile(dir.filePath(name));
    return out;
}

// A file too large to keep: its size, digest and first and last lines stand
// for it, so that a change still shows and the kept text can be read.
inline QByteArray summary(const QByteArray &bytes)
{
    QByteArray out = "size " + QByteArray::number(bytes.size()) + "\nsha256 "
        + QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex() + "\n";
    const QList<QByteArray> lines = bytes.split('\n');
    const int n = lines.size();
    for (int i = 0; i < n; ++i) {
        if (i < 3 || i >= n - 3)
            out += lines.at(i) + "\n";
        else if (i == 3)
            out += "...\n";
    }
    return out;
}

// The files of a case are exactly the kept ones, byte for byte.
inline void expectSame(const QString &caseName, const Files &files)
{
    const QString kept = caseFolder(caseName);
    if (writing()) {
        QDir(kept).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(kept));
        for (auto it = files.begin(); it != files.end(); ++it)
            ASSERT_TRUE(testutil::writeFile(kept + QLatin1Char('/') + it.key(), it.value()));
        return;
    }
    const Files expected = filesIn(kept);
    ASSERT_FALSE(expected.isEmpty()) << "nothing kept in " << kept.toStdString();
    EXPECT_EQ(QStringList(files.keys()).join(QLatin1String(", ")).toStdString(),
              QStringList(expected.keys()).join(QLatin1String(", ")).toStdString())
        << caseName.toStdString();
    for (auto it = expected.begin(); it != expected.end(); ++it) {
        if (!files.contains(it.key()))
            continue;
        const QByteArray &now = files.value(it.key());
        if (now == it.value())
            continue;
        int at = 0;
        while (at < now.size() && at < it.value().size() && now.at(at) == it.value().at(at))
            ++at;
        ADD_FAILURE() << caseName.toStdString() << "/" << it.key().toStdString() << " differs from byte " << at
                      << ":\nnow:  " << now.mid(qMax(0, at - 40), 120).toStdString()
                      << "\nkept: " << it.value().mid(qMax(0, at - 40), 120).toStdString();
    }
}

} // namespace golden
