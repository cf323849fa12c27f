#include "platform/pathencoding.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextCodec>
#include <gtest/gtest.h>

#include <cstdio>
#include <sys/stat.h>

// The test main installs the encoding as the program's main does.
TEST(PathEncoding, NamesBecomeTheirUtf8BytesAndBack)
{
    const struct
    {
        const char *what;
        QString name;
        QByteArray bytes;
    } cases[] = {
        {"en dash", QStringLiteral("Lauf \u2013 warm"), "Lauf \xE2\x80\x93 warm"},
        {"euro", QStringLiteral("rec\u20AC"), "rec\xE2\x82\xAC"},
        {"degree (Latin-1)", QStringLiteral("\u00B0C"), "\xC2\xB0" "C"},
        {"Polish", QStringLiteral("\u0141\u00F3d\u017A"), "\xC5\x81\xC3\xB3" "d\xC5\xBA"},
        {"CJK", QStringLiteral("\u6E2C\u5B9A"), "\xE6\xB8\xAC\xE5\xAE\x9A"},
        {"outside the BMP", QString::fromUcs4(U"\U0001F600x"), "\xF0\x9F\x98\x80x"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(QFile::encodeName(c.name), c.bytes) << c.what;
        EXPECT_EQ(QFile::decodeName(c.bytes), c.name) << c.what;
    }
}

// Bytes that are no UTF-8 (an archive made on another system) come back as
// the same bytes, so the folder they name is the one opened.
TEST(PathEncoding, BytesThatAreNoUtf8RoundTrip)
{
    const QByteArray cases[] = {
        QByteArray("M\xFC" "ller"),          // Latin-1 u-umlaut
        QByteArray("\xFF\xFE"),               // never in UTF-8
        QByteArray("a\xC3"),                  // a cut sequence at the end
        QByteArray("\xC0\xAF"),               // an overlong "/"
        QByteArray("\xED\xB2\x80"),           // an encoded surrogate
        QByteArray("\xF4\x90\x80\x80"),       // past U+10FFFF
        QByteArray("ok\xE2\x82\xAC\x80" "x"), // valid, then a stray continuation byte
    };
    for (const QByteArray &bytes : cases) {
        const QString name = QFile::decodeName(bytes);
        EXPECT_EQ(QFile::encodeName(name), bytes) << bytes.toHex().constData();
        EXPECT_EQ(platform::encodeSystemName(platform::decodeSystemName(bytes)), bytes);
    }
    // Two different names stay two names.
    EXPECT_NE(QFile::decodeName("rec\xFF"), QFile::decodeName("rec?"));
    EXPECT_NE(QFile::decodeName("rec\xFF"), QFile::decodeName("rec\xFE"));
}

// Qt's own file functions go through the same codec: a folder with such a
// name is listed, entered and written in as itself.
TEST(PathEncoding, QtListsAndOpensAFolderNamedInBytesThatAreNoUtf8)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray base = QFile::encodeName(dir.path());
    const QByteArray odd = base + "/Lauf\xE9" "1";
    ASSERT_EQ(::mkdir(odd.constData(), 0755), 0);
    std::FILE *f = std::fopen((odd + "/Record.dat").constData(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("x", f);
    std::fclose(f);
    const QStringList names = QDir(dir.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    ASSERT_EQ(names.size(), 1);
    const QString folder = dir.path() + QLatin1Char('/') + names.first();
    EXPECT_TRUE(QFileInfo(folder + QStringLiteral("/Record.dat")).isFile());
    QFile again(folder + QStringLiteral("/Record.dat"));
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    EXPECT_EQ(again.readAll(), QByteArray("x"));
}

// The codec is the locale's in any environment; each call decodes a whole
// name, so a valid start cut off by its end is the name's own bytes and
// nothing waits for a next call: Qt's listing decodes each name with a state
// and drops the ones it leaves unfinished.
TEST(PathEncoding, IsTheLocaleCodecAndDecodesEachNameWhole)
{
    QTextCodec *codec = QTextCodec::codecForLocale();
    EXPECT_EQ(codec->fromUnicode(QStringLiteral("\u20AC")), QByteArray("\xE2\x82\xAC"));
    QList<QByteArray> names{"\xEF", "\xEF\xBB"}; // the start of a byte-order mark too
    for (int lead = 0xC2; lead <= 0xF4; ++lead)
        names << QByteArray("Lauf") + char(lead);
    names << QByteArray("\xE2\x82") << QByteArray("x\xF0\x9F\x98");
    for (const QByteArray &name : names) {
        for (const auto flags : {QTextCodec::IgnoreHeader, QTextCodec::DefaultConversion}) {
            QTextCodec::ConverterState state(flags);
            const QString decoded = codec->toUnicode(name.constData(), name.size(), &state);
            EXPECT_EQ(state.remainingChars, 0) << name.toHex().constData();
            EXPECT_EQ(state.invalidChars, 0) << name.toHex().constData();
            EXPECT_EQ(codec->fromUnicode(decoded), name) << name.toHex().constData();
        }
    }
    // An encoder given a string in pieces still joins a surrogate pair.
    QTextEncoder encoder(codec);
    const QString smile = QString::fromUcs4(U"\U0001F600");
    QByteArray bytes = encoder.fromUnicode(smile.left(1));
    bytes += encoder.fromUnicode(smile.mid(1));
    EXPECT_EQ(bytes, QByteArray("\xF0\x9F\x98\x80"));
    // A stream's byte-order mark is dropped once, at its start.
    QTextCodec::ConverterState stream;
    EXPECT_EQ(codec->toUnicode("\xEF\xBB\xBF" "a", 4, &stream), QStringLiteral("a"));
    EXPECT_EQ(codec->toUnicode("\xEF\xBB\xBF" "b", 4, &stream), QStringLiteral("\uFEFFb"));
}
