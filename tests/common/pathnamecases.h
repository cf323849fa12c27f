#pragma once

// Folder names as users and archives make them, each with a folder beside it
// named in its "?" form (what a name turned into Latin-1 would give): a job
// given the first must work on it and leave every byte of the second.

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QList>
#include <QMap>
#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cctype>
#include <functional>
#include <iterator>
#include <string>
#include <tuple>

namespace pathcases {

struct Case
{
    const char *what;
    QByteArray parent; // the system's bytes; empty: none between
    QByteArray leaf;
};

inline QByteArray longName()
{
    QByteArray name;
    for (int i = 0; i < 83; ++i)
        name += "\xE2\x82\xAC"; // "€", three bytes
    return name + "x";          // 250 bytes
}

inline const Case kCases[] = {
    {"en dash", "", "Lauf \xE2\x80\x93 warm"},
    {"euro", "", "rec\xE2\x82\xAC"},
    {"typographic quotes", "", "\xE2\x80\x9EMessung\xE2\x80\x9C 3"},
    {"Cyrillic parent", "\xD0\x94\xD0\xBE\xD0\xBA\xD1\x83\xD0\xBC\xD0\xB5\xD0\xBD\xD1\x82\xD1\x8B", "rec1"},
    {"Polish", "", "\xC5\x81\xC3\xB3" "d\xC5\xBA"},
    {"CJK", "", "\xE6\xB8\xAC\xE5\xAE\x9A 1"},
    {"bytes that are no UTF-8", "", "Lauf\xE9\xFF" "1"},
    {"ending in a lone start byte", "", "Lauf\xE9"},
    {"ending in a cut sequence", "", "Messung \xE2\x82"},
    {"250 bytes", "", longName()},
};

// Names whose end is a valid UTF-8 start cut off (what Latin-1 "Laufé" from
// an archive gives): ending in each byte that starts a sequence, one such
// byte alone, and a three- and a four-byte start cut after more than one byte.
// Every listing must show them as themselves.
inline QList<QByteArray> cutEndingNames()
{
    QList<QByteArray> names;
    for (int lead = 0xC2; lead <= 0xF4; ++lead)
        names << QByteArray("Lauf") + char(lead);
    names << QByteArray("\xE9") << QByteArray("Messung \xE2\x82") << QByteArray("x\xF0\x9F\x98");
    return names;
}

// A folder's files and folders, down to the bottom, by their bytes.
inline QMap<QByteArray, QByteArray> tree(const QString &folder)
{
    QMap<QByteArray, QByteArray> out;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QByteArray name = QFile::encodeName(path.mid(folder.size()));
        QFile f(path);
        out[name] = it.fileInfo().isDir() ? QByteArray("<folder>")
                                          : (f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>"));
    }
    return out;
}

// What a name turned into Latin-1 became: each character Latin-1 cannot hold,
// and each byte that was no UTF-8, a "?".
inline QString questionForm(const QString &name)
{
    QString out = name;
    for (QChar &c : out) {
        if (c.unicode() > 0xFF)
            c = QLatin1Char('?');
    }
    return out;
}

inline bool makeFolder(const QString &path)
{
    return ::mkdir(QFile::encodeName(path).constData(), 0755) == 0;
}

using Param = std::tuple<int, bool>; // the case, with the "?" form beside it

inline std::string caseName(const ::testing::TestParamInfo<Param> &info)
{
    std::string name = kCases[std::get<0>(info.param)].what;
    for (char &ch : name) {
        if (!std::isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    }
    return name + (std::get<1>(info.param) ? "_with_sibling" : "_alone");
}

inline auto allCases()
{
    return ::testing::Combine(::testing::Range(0, int(std::size(kCases))), ::testing::Bool());
}

// The folder of one case (made, empty), its "?" form beside it (made when the
// parameter asks), and a plainly named folder for the same job as a measure.
// The "?" form, empty or as prepare() filled it, must keep its bytes.
// On top of another fixture (a window's) as NamedFolderFixture<ThatFixture>.
template <class Base> class NamedFolderFixture : public Base, public ::testing::WithParamInterface<Param>
{
protected:
    void SetUp() override
    {
        Base::SetUp();
        if (::testing::Test::HasFatalFailure())
            return;
        ASSERT_TRUE(m_root.isValid());
        const Case &c = nameCase();
        QString parent = m_root.path();
        QString siblingParent = m_root.path();
        if (!c.parent.isEmpty()) {
            const QString name = QFile::decodeName(c.parent);
            parent += QLatin1Char('/') + name;
            siblingParent += QLatin1Char('/') + questionForm(name);
            ASSERT_TRUE(makeFolder(parent));
        }
        const QString leaf = QFile::decodeName(c.leaf);
        ASSERT_EQ(QFile::encodeName(leaf), c.leaf) << "the name round-trips";
        m_named = parent + QLatin1Char('/') + leaf;
        m_sibling = siblingParent + QLatin1Char('/') + questionForm(leaf);
        ASSERT_NE(m_named, m_sibling);
        m_plain = m_root.path() + QStringLiteral("/plain");
        ASSERT_TRUE(makeFolder(m_named));
        ASSERT_TRUE(makeFolder(m_plain));
        if (withSibling()) {
            ASSERT_TRUE(QDir().mkpath(m_sibling));
            m_kept = true;
        }
    }

    void TearDown() override
    {
        if (m_kept)
            EXPECT_EQ(tree(m_sibling), m_siblingBefore) << "the \"?\" form was changed";
        Base::TearDown();
    }

    const Case &nameCase() const { return kCases[std::get<0>(this->GetParam())]; }
    bool withSibling() const { return std::get<1>(this->GetParam()); }
    QString named() const { return m_named; }
    QString sibling() const { return m_sibling; }
    QString plain() const { return m_plain; }

    // The case's name, for files and folders inside the folders.
    QString leaf() const { return QFile::decodeName(nameCase().leaf); }

    // The same inputs into the named folder, the plain one and (when there)
    // the "?" form, whose bytes are kept from here on. fill gets the folder
    // and the name to give what it puts inside: the case's name, and its "?"
    // form in the "?" form, so that a path turned into Latin-1 whole finds
    // files there.
    void prepare(const std::function<void(const QString &folder, const QString &name)> &fill)
    {
        fill(m_named, leaf());
        fill(m_plain, leaf());
        if (withSibling()) {
            fill(m_sibling, questionForm(leaf()));
            m_siblingBefore = tree(m_sibling);
            m_kept = true;
        }
    }

private:
    QTemporaryDir m_root;
    QString m_named;
    QString m_sibling;
    QString m_plain;
    QMap<QByteArray, QByteArray> m_siblingBefore;
    bool m_kept = false;
};

using NamedFolderTest = NamedFolderFixture<::testing::Test>;

} // namespace pathcases
