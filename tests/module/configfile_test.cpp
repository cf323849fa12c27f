/*
 * Tests the 256-byte module configuration images and their files. configTemplate builds the image
 * for a module type, hasHeader and signatureOf inspect it, and writeConfigFile and readConfigFile
 * move it to and from disk. Templates are compared byte for byte with hex tables, and types of one
 * family must differ only at known offsets. A write must replace a longer file whole, a read must
 * zero-fill a short file and ignore extra bytes, and under each failing disk call a save either
 * completes or leaves the earlier file intact.
 */
#include "module/configfile.h"

#include "common/testutil.h"
#include "common/wholesavefaults.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The image is copied into a QByteArray so that its hex dump can be compared and printed on
// failure.
QByteArray bytesOf(const configfile::Image &image)
{
    return QByteArray(reinterpret_cast<const char *>(image.data()), int(image.size()));
}

// The whole file: header, signature, the listed bytes from offset 8, zeros.
QByteArray expectedFile(const char *signatureHex, const char *bodyHex)
{
    // The expected file is four fixed leading bytes, the four signature bytes at offsets 4 to 7,
    // the body from offset 8 with its spaces removed, then zeros up to 256 bytes; the parts before
    // the padding must not pass 256 bytes.
    QByteArray file = QByteArray::fromHex("43000000") + QByteArray::fromHex(signatureHex)
        + QByteArray::fromHex(QByteArray(bodyHex).replace(' ', ""));
    return file + QByteArray(256 - file.size(), '\0');
}

TEST(ConfigFile, EveryTemplateByteForByte)
{
    const char *t01 = "30 00 01 00 00 04 00 00 00 01 05 00 00 00 01 08";
    const char *t04 = "40 00 01 01 00 01 00 00 00 01 05 00 00 00 01 08 00 00 00 01";
    const char *t06 = "04 00 00 01 00 00 00 00 40 00 01 00 00 00 01 00 00 00 01 00 00 00 2D 07 06 00 00 00 01 00 00 00 72 07 0A "
                      "00 00 00 01 00 00 00 20 07 00 00 21 07 00 00 22 07 00 00 23 07 00 00 00 00 24 07 00 00 25 07 00 00 E8 03 "
                      "00 00 64 00 00 00 64 00 2C 01 01 00 0A";
    const char *t08 = "04 00 00 01 00 00 00 00 40 00 01 00 00 00 01 00 00 00 01 00 00 00 2D 07 07 00 00 00 01 00 00 00 72 07 0A "
                      "00 00 00 01 00 00 00 20 07 00 00 21 07 00 00 22 07 00 00 23 07 00 00 00 00 24 07 00 00 25 07 00 00 E8 03 "
                      "00 00 64 00 00 00 64 00 2C 01 01 00 0A";
    const char *t07 = "04 00 00 01 40 00 01 00 00 00 01 00 00 00 01 00 00 00 2D 07 07 00 00 00 01 00 00 00 72 07 0A 00 00 00 01 "
                      "00 00 00 20 07 00 00 21 07 00 00 22 07 00 00 23 07 00 00 00 00 24 07 00 00 25 07 00 00 E8 03 00 00 64 00 "
                      "00 00 64 00 2C 01 01 00 0A";
    const char *t0A = "04 00 00 01 00 00 00 00 40 00 01 00 00 00 01 00 00 00 01 00 00 00 2D 07 07 00 00 00 01 00 00 00 72 07 0A "
                      "00 00 00 01 00 00 00 20 07 00 00 21 07 00 00 22 07 00 00 23 07 00 00 00 00 24 07 00 00 25 07 00 00 03 00 "
                      "30 F8 FF FF 88 13 00 00 3C 00 00 01";
    const char *t0B = "00 07 00 00 04 00 01 01 00 40 01 00 00 00 01 00 00 00 01 00 07 00 00 00 01 00 0A 00 00 00 01 00 00 00 00 "
                      "00 02 00 30 F8 FF FF 88 13 00 00 3C 00 00 01";
    // Types 3, 5, 12, 0 and -1 have no template of their own and must get the 0B template and
    // signature; 2 shares t01 and 9 shares t08, each with its own signature byte.
    struct Case { int type; const char *signature; const char *body; };
    const Case cases[] = {
        {1, "010A0100", t01}, {2, "020A0100", t01}, {4, "040A0100", t04}, {6, "060A0100", t06},
        {7, "070A0100", t07}, {8, "080A0100", t08}, {9, "090A0100", t08}, {10, "0A0A0100", t0A},
        {11, "0B0A0100", t0B}, {12, "0B0A0100", t0B}, {3, "0B0A0100", t0B}, {5, "0B0A0100", t0B},
        {-1, "0B0A0100", t0B}, {0, "0B0A0100", t0B},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        const configfile::Image image = configfile::configTemplate(c.type);
        EXPECT_EQ(bytesOf(image).toHex(' '), expectedFile(c.signature, c.body).toHex(' '));
        EXPECT_TRUE(configfile::hasHeader(image));
        // The signature bytes are read little-endian: "0B0A0100" is 0x00010A0B, so templateNumber
        // must map types 3, 5, 12, 0 and -1 to 11.
        EXPECT_EQ(configfile::signatureOf(image), 0x00010A00u + unsigned(configfile::templateNumber(c.type)));
    }
}

TEST(ConfigFile, TemplatesOfOneFamilyDifferOnlyWhereTheyShould)
{
    // Collects each offset among the 256 where the two types' templates differ.
    auto differences = [](int a, int b) {
        const auto x = configfile::configTemplate(a), y = configfile::configTemplate(b);
        QVector<int> at;
        for (int i = 0; i < 256; ++i)
            if (x[size_t(i)] != y[size_t(i)])
                at.append(i);
        return at;
    };
    // Types 1 and 2 differ only at offset 4, the first signature byte.
    EXPECT_EQ(differences(1, 2), QVector<int>({4}));
    // Besides the signature byte, 6 and 8 differ at offset 32, which is body index 24 of t06 and
    // t08.
    EXPECT_EQ(differences(6, 8), QVector<int>({4, 32}));
    EXPECT_EQ(differences(6, 9), QVector<int>({4, 32}));
    EXPECT_EQ(differences(8, 9), QVector<int>({4}));
}

TEST(ConfigFile, WrittenFileIsExactly256BytesAndReadsBack)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(configfile::singleFileName());
    // An older, longer file is replaced whole.
    ASSERT_TRUE(testutil::writeFile(path, QByteArray(1000, 'x')));
    configfile::Image image = configfile::configTemplate(6);
    const char comment[] = "Hello";
    // Five comment bytes go into the image at COMMENT_OFFSET, so the round trip covers a changed
    // comment too.
    std::copy(comment, comment + 5, image.begin() + configfile::COMMENT_OFFSET);
    QString error;
    ASSERT_TRUE(configfile::writeConfigFile(path, image, &error)) << error.toStdString();
    EXPECT_EQ(testutil::readFile(path), bytesOf(image));

    // The target starts zeroed, so a read that filled nothing would not compare equal to the
    // written image.
    configfile::Image back{};
    ASSERT_TRUE(configfile::readConfigFile(path, &back, &error));
    EXPECT_EQ(back, image);
}

TEST(ConfigFile, ReaderZeroFillsShortFilesAndIgnoresExtraBytes)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("short.cnf"));
    // A five-byte file: the fixed leading bytes plus one more byte.
    ASSERT_TRUE(testutil::writeFile(path, QByteArray::fromHex("4300000006")));
    configfile::Image image;
    // The 0xAB fill shows that the reader sets every byte past the file's end to zero instead of
    // leaving what the buffer held.
    image.fill(0xAB); // what a fresh buffer might hold
    ASSERT_TRUE(configfile::readConfigFile(path, &image));
    // The five bytes read plus 251 zeros make the full 256.
    EXPECT_EQ(bytesOf(image), QByteArray::fromHex("4300000006") + QByteArray(251, '\0'));

    const QString longer = dir.filePath(QStringLiteral("long.cnf"));
    const QByteArray full = bytesOf(configfile::configTemplate(4));
    // Eight bytes after a full template must be dropped: the image ends at 256.
    ASSERT_TRUE(testutil::writeFile(longer, full + "trailing"));
    ASSERT_TRUE(configfile::readConfigFile(longer, &image));
    EXPECT_EQ(bytesOf(image), full);
}

TEST(ConfigFile, FailuresAreReportedAndLeaveNothingHalfWritten)
{
    QTemporaryDir dir;
    configfile::Image image{};
    QString error;
    // A missing file must fail and give a message.
    EXPECT_FALSE(configfile::readConfigFile(dir.filePath(QStringLiteral("missing.cnf")), &image, &error));
    EXPECT_FALSE(error.isEmpty());

    error.clear();
    // A folder that does not exist must make the write fail with a message.
    EXPECT_FALSE(configfile::writeConfigFile(dir.filePath(QStringLiteral("no/such/folder/EvRec.cnf")),
                                             configfile::configTemplate(1), &error));
    EXPECT_FALSE(error.isEmpty());
}

// A .cnf written under every failing disk call: the failure is told and the
// card's earlier file stays whole, never half of each.
TEST(ConfigFile, EveryCallFailingInTurnIsToldTruly)
{
    QTemporaryDir dir;
    const configfile::Image earlier = configfile::configTemplate(1);
    const configfile::Image saved = configfile::configTemplate(7);
    // WholeSave describes one save to the shared failure helper: earlier and saved are the only
    // two contents the file may end with, prepare rewrites the earlier bytes before an attempt,
    // and save performs the write.
    testutil::WholeSave save;
    save.name = ".cnf";
    save.path = dir.filePath(QStringLiteral("EvRec.cnf"));
    // Both images are taken at FILE_SIZE bytes straight from the Image storage.
    save.earlier = QByteArray(reinterpret_cast<const char *>(earlier.data()), configfile::FILE_SIZE);
    save.saved = QByteArray(reinterpret_cast<const char *>(saved.data()), configfile::FILE_SIZE);
    save.prepare = [&] { ASSERT_TRUE(testutil::writeFile(save.path, save.earlier)); };
    save.save = [&](QString *error) { return configfile::writeConfigFile(save.path, saved, error); };
    testutil::expectEveryFailureToldTruly(save);
}

} // namespace
