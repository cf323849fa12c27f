// What the program keeps beside its recordings, in folders named as users and
// archives name them: the module's description and configuration (.cnf)
// files, the SD card's folder, the live CAN trace, the settings file and the
// action log.
#include "can/asclogger.h"
#include "core/actionlog.h"
#include "core/inisettings.h"
#include "module/configfile.h"
#include "module/moduleconnection.h"
#include "module/preparesdcard.h"
#include "module/tomaxtext.h"
#include "module/moduletestsupport.h"
#include "common/pathnamecases.h"
#include "common/testutil.h"

#include <gtest/gtest.h>

#include <memory>

using namespace pathcases;

namespace {

using PathDevices = NamedFolderTest;

// A description whose one parameter says where it was read.
QByteArray describing(const char *name)
{
    return QByteArray("typedef struct {\n  TM_UCHAR ") + name + ";\n} GLOBAL_PAR;\n";
}

// The module as its configuration file <folder>/<name>/EvRec.cnf, its
// description in <folder>/<name>/desc. The "?" form holds another module
// (another signature), so a client that opened it would say so.
TEST_P(PathDevices, TheModuleIsReadFromTheConfigurationAndDescriptionNamed)
{
    prepare([this](const QString &folder, const QString &name) {
        const bool other = folder == sibling();
        const QString module = folder + QLatin1Char('/') + name;
        ASSERT_TRUE(makeFolder(module));
        ASSERT_TRUE(makeFolder(module + QStringLiteral("/desc")));
        ASSERT_TRUE(configfile::writeConfigFile(module + QStringLiteral("/EvRec.cnf"),
                                                configfile::configTemplate(other ? 2 : 1)));
        ASSERT_TRUE(testutil::writeFile(module + (other ? QStringLiteral("/desc/0x00010A02_0.tmf")
                                                        : QStringLiteral("/desc/0x00010A01_0.tmf")),
                                        describing(other ? "Other" : "Named")));
    });
    const QString module = named() + QLatin1Char('/') + leaf();
    const QString cnf = module + QStringLiteral("/EvRec.cnf");

    moduletest::Environment env;
    auto client = std::make_unique<ToMaX_Client>();
    const QByteArray bytes = QFile::encodeName(cnf);
    ASSERT_LT(bytes.size(), int(sizeof client->ImageFilePath)) << "the client takes a path this long";
    qstrncpy(client->ImageFilePath, bytes.constData(), sizeof client->ImageFilePath);
    client->Transport = ToMaX_Client::TRANSPORT_IMAGE_FILE;
    // Both ways of naming the description folder.
    EXPECT_EQ(ConnectAndLoadDescription(client.get(), 1, QStringList{module + QStringLiteral("/desc/")}), 0);
    EXPECT_EQ(GetModuleSignature(client.get()), 0x00010A01u);
    ASSERT_GT(client->ParameterCount, 0);
    EXPECT_STREQ(client->Parameters[0].name, "Named");
    client->Close();
    auto again = std::make_unique<ToMaX_Client>();
    qstrncpy(again->ImageFilePath, bytes.constData(), sizeof again->ImageFilePath);
    again->Transport = ToMaX_Client::TRANSPORT_IMAGE_FILE;
    EXPECT_EQ(ConnectAndLoadDescription(again.get(), 1, tomaxtext::widePath(module + QStringLiteral("/desc/"))), 0);
    ASSERT_GT(again->ParameterCount, 0);
    EXPECT_STREQ(again->Parameters[0].name, "Named");
    again->Close();

    // The configuration file written and read again by its name.
    configfile::Image image = configfile::configTemplate(1);
    image[200] = 0x5A;
    QString error;
    ASSERT_TRUE(configfile::writeConfigFile(cnf, image, &error)) << error.toStdString();
    configfile::Image read{};
    ASSERT_TRUE(configfile::readConfigFile(cnf, &read, &error)) << error.toStdString();
    EXPECT_EQ(read, image);
}

// The card mounted at a folder so named, the log image kept in another.
TEST_P(PathDevices, TheCardGetsItsFilesInTheFolderNamed)
{
    prepare([](const QString &folder, const QString &name) {
        ASSERT_TRUE(makeFolder(folder + QLatin1Char('/') + name));
        ASSERT_TRUE(makeFolder(folder + QStringLiteral("/images")));
        ASSERT_TRUE(makeFolder(folder + QStringLiteral("/images/") + name));
    });
    for (const QString &folder : {plain(), named()}) {
        sdcard::Request request;
        request.capacityMiB = 100;
        request.moduleType = 6;
        request.cardRoot = folder + QLatin1Char('/') + leaf();
        request.imageFolder = folder + QStringLiteral("/images/") + leaf();
        request.stepBytes = 4096;
        std::atomic<bool> abort{false};
        const sdcard::Result result = sdcard::prepareCard(request, abort, [](int, int) {});
        ASSERT_EQ(result.status, sdcard::Result::Done) << result.error.toStdString();
    }
    const auto made = tree(named());
    EXPECT_EQ(made, tree(plain()));
    EXPECT_TRUE(made.contains(QFile::encodeName(QLatin1Char('/') + leaf()) + "/EvRec.log"));
    EXPECT_TRUE(made.contains(QFile::encodeName(QLatin1Char('/') + leaf()) + "/EvRec.cnf"));
}

// The logger's trace goes into the folder named, numbered past the traces
// already there (and only those).
TEST_P(PathDevices, TheLiveCanTraceIsWrittenIntoTheFolderNamed)
{
    prepare([this](const QString &folder, const QString &name) {
        ASSERT_TRUE(makeFolder(folder + QLatin1Char('/') + name));
        // The "?" form holds a later measurement than the folder named.
        const QString earlier = folder == sibling() ? QStringLiteral("/run_M7_F0.asc") : QStringLiteral("/run_M2_F0.asc");
        ASSERT_TRUE(testutil::writeFile(folder + QLatin1Char('/') + name + earlier, "date\n"));
    });
    const QString folder = named() + QLatin1Char('/') + leaf();
    {
        AscLogger log(folder, QStringLiteral("run"), [] { return QDateTime(QDate(1980, 1, 2), QTime(2, 3, 55)); },
                      std::chrono::hours(1));
        log.startMeasurement(folder, QStringLiteral("run"), 15);
        EXPECT_EQ(log.measurementNumber(), 3);
        EXPECT_EQ(log.currentPath(), folder + QStringLiteral("/run_M3_F0.asc"));
        log.queueHeader(true);
        log.queueFrameLine("12.34500000", "1A3             Rx   d 8 11 22 33 44 10 00 00 00");
        log.queueEnd();
        log.stop();
        EXPECT_FALSE(log.writeFailed());
    }
    const QByteArray trace = testutil::readFile(folder + QStringLiteral("/run_M3_F0.asc"));
    EXPECT_TRUE(trace.startsWith("date Wed Jan 02 02:03:55 1980\n")) << trace.constData();
    EXPECT_TRUE(trace.contains("   12.34500000 1  1A3")) << trace.constData();
    EXPECT_TRUE(trace.endsWith(AscLogger::kEndLine));
}

// A base folder so named: the settings file in it is read, saved (a folder
// setting that is the base folder itself) and read back; the action log
// below a documents folder so named.
TEST_P(PathDevices, TheSettingsFileAndTheActionLogAreKeptInTheFolderNamed)
{
    prepare([](const QString &folder, const QString &name) {
        ASSERT_TRUE(QDir().mkpath(folder + QLatin1Char('/') + name + QStringLiteral("/Ini")));
        ASSERT_TRUE(testutil::writeFile(folder + QLatin1Char('/') + name + QStringLiteral("/Ini/EvrinViewer.ini"),
                                        "Language=ENG\r\nExplorerPath=C:\\\r\n"));
    });
    const QString base = named() + QLatin1Char('/') + leaf();
    {
        IniSettings ini(base, QString());
        ASSERT_TRUE(ini.fileRead()) << ini.errorString().toStdString();
        EXPECT_EQ(ini.iniPath(), base + QStringLiteral("/Ini/EvrinViewer.ini"));
        EXPECT_EQ(ini.value(QStringLiteral("Language")), QStringLiteral("ENG"));
        ini.setPathValue(QStringLiteral("ExplorerPath"), base);
        ASSERT_TRUE(ini.save()) << ini.errorString().toStdString();
    }
    EXPECT_EQ(IniSettings(base, QString()).nativePathValue(QStringLiteral("ExplorerPath")), base);

    {
        ActionLog log(100, true, true, true, true, true, base);
        ASSERT_TRUE(log.openNextFile());
        EXPECT_TRUE(log.currentPath().startsWith(base + QLatin1Char('/'))) << log.currentPath().toStdString();
        log.writeEntry(ActionLogKind::ZOOM_IN, QStringLiteral("Zoom-in to 1 s."));
        log.close();
    }
    const QByteArray entries =
        testutil::readFile(base + QStringLiteral("/Tarvik/Evrin-Viewer/LogFile/EvrinViewer_0.txt"));
    EXPECT_TRUE(entries.contains("ZOOM_IN:      [Zoom-in to 1 s.] \r\n")) << entries.constData();
}

INSTANTIATE_TEST_SUITE_P(Folders, PathDevices, allCases(), caseName);

// The module client's wide paths keep every name: a character past the BMP
// as one unit, a byte that is no UTF-8 as its escape; a file so named opens.
TEST(ModuleWidePaths, EveryNameRoundTripsAndOpens)
{
    QTemporaryDir dir;
    const QString names[] = {
        QStringLiteral("plain"),
        QString::fromUtf8("\xC5\x81\xC3\xB3" "d\xC5\xBA"),
        QString::fromUtf8("\xF0\x9F\x98\x80 smile"),
        QFile::decodeName("Lauf\xE9\xFF" "1"),
        QFile::decodeName("\xED\xA0\x80 surrogate bytes"),
    };
    for (const QString &name : names) {
        SCOPED_TRACE(QFile::encodeName(name).toHex().toStdString());
        const QString path = dir.path() + QLatin1Char('/') + name;
        const std::wstring wide = tomaxtext::widePath(path);
        EXPECT_EQ(tomaxtext::pathOfWide(wide.c_str()), path);
        ASSERT_TRUE(testutil::writeFile(path, "x"));
        std::FILE *f = tomaxtext::openWide(wide.c_str());
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(std::fgetc(f), 'x');
        std::fclose(f);
    }
    // A character past the BMP is one wide unit, as wchar_t holds it here.
    EXPECT_EQ(tomaxtext::widePath(QString::fromUtf8("\xF0\x9F\x98\x80")), std::wstring(1, wchar_t(0x1F600)));
}

} // namespace
