/*
 * Tests how a client connects to a module and picks its description file. The Lookup fixture
 * writes a configuration file of template 1, points the client at it through the image-file
 * transport, and puts description files into a temporary folder. connect() then runs
 * ConnectAndLoadDescription, and loaded() reports the first parameter's name, which describing()
 * sets so the files can be told apart. The cases cover which file name wins, connect and signature
 * failures, a chosen file that cannot be read, stored folder paths with backslashes, the order in
 * which folders are searched, and a connection over a pseudo-terminal to a simulated module.
 */
#include "core/regstrings.h"
#include "module/configfile.h"
#include "module/moduleconnection.h"
#include "moduletestsupport.h"
#include "simmodule.h"

#include "common/moduledescription.h"
#include "common/testutil.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using moduletest::descriptionText;
using moduletest::Environment;
using moduletest::SIM_PORT;

// A description whose one parameter names the file it came from.
QByteArray describing(const char *name)
{
    // The name becomes the first parameter's name, so loaded() shows which file was read.
    return QByteArray("typedef struct {\n  TM_UCHAR ") + name + ";\n} GLOBAL_PAR;\n";
}

// A module configuration file of signature 0x00010A01 and a description folder.
class Lookup : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(QDir(dir.path()).mkdir("desc"));
        folder = dir.filePath("desc") + "/";
        cnf = dir.filePath("EvRec.cnf");
        ASSERT_TRUE(configfile::writeConfigFile(cnf, configfile::configTemplate(1)));
        // qstrncpy cuts the path to the buffer's size and terminates it. With the image-file
        // transport, Connect then opens this configuration file instead of a serial port.
        qstrncpy(client->ImageFilePath, QFile::encodeName(cnf).constData(), sizeof client->ImageFilePath);
        client->Transport = ToMaX_Client::TRANSPORT_IMAGE_FILE;
    }
    // Close runs before the members are destroyed, so the connection ends while the temporary
    // folder still exists.
    void TearDown() override { client->Close(); }
    void put(const QString &name, const QByteArray &text) { ASSERT_TRUE(testutil::writeFile(folder + name, text)); }
    int connect() { return ConnectAndLoadDescription(client.get(), 1, folder.toStdWString()); }
    // An empty name means no description was loaded. ParameterCount is checked first, so an empty
    // table is never indexed.
    std::string loaded() { return client->ParameterCount > 0 ? client->Parameters[0].name : ""; }

    // It is declared first, so it is destroyed last, after the client and the folder. Its
    // destructor resets the beeper and the simulated port's device.
    Environment env;
    QTemporaryDir dir;
    QString folder;
    QString cnf;
    std::unique_ptr<ToMaX_Client> client = std::make_unique<ToMaX_Client>();
};

TEST_F(Lookup, TheFileNumberedZeroIsLoaded)
{
    put("0x00010A01_1.tmf", describing("One"));
    put("0x00010A01_0.tmf", describing("Zero"));
    put("0x00010A02_0.tmf", describing("OtherModule"));
    EXPECT_EQ(connect(), 0);
    // The file numbered 0 wins over the one numbered 1, even though that one was written first.
    // The file of signature 0x00010A02 is ignored.
    EXPECT_EQ(loaded(), "Zero");
    EXPECT_EQ(client->Connected, 1u);
    EXPECT_EQ(GetModuleSignature(client.get()), 0x00010A01u);
    // A null client gives signature 0 rather than failing.
    EXPECT_EQ(GetModuleSignature(nullptr), 0u);
}

TEST_F(Lookup, NamesMatchInAnyCaseAndInNameOrder)
{
    struct Case { QStringList names; const char *chosen; };
    // A name numbered 2 alone is no match, while the suffixes abc and -0 are both chosen. Case is
    // ignored in 0X and in .TMF. Names compare byte by byte: _0.tmf sorts before _00.tmf because
    // '.' precedes '0', and _00 sorts before _x. The last case shows that the name needs the exact
    // signature, the underscore, nothing in front and the .tmf ending.
    const Case cases[] = {
        {{"0x00010A01_2.tmf"}, nullptr},
        {{"0x00010A01_abc.tmf"}, "0x00010A01_abc.tmf"},
        {{"0X00010a01_0.TMF"}, "0X00010a01_0.TMF"},
        {{"0x00010A01_7.tmf", "0x00010A01_-0.tmf"}, "0x00010A01_-0.tmf"},
        // Several numbered 0: the first by name, whatever the order of creation.
        {{"0x00010A01_00.tmf", "0x00010A01_x.tmf", "0x00010A01_0.tmf"}, "0x00010A01_0.tmf"},
        {{"0x00010A01_x.tmf", "0x00010A01_00.tmf"}, "0x00010A01_00.tmf"},
        {{"0x00010A01.tmf", "0x00010A010_0.tmf", "x0x00010A01_0.tmf", "0x00010A01_0.tmf.bak"}, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.names.join(' ').toStdString());
        // Each case starts from an empty folder, so files left by the case before cannot win.
        QDir(folder).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(folder));
        for (const QString &name : c.names)
            put(name, describing(qPrintable(QString(name).replace('-', 'm').replace('.', '_'))));
        if (c.chosen) {
            EXPECT_EQ(connect(), 0);
            EXPECT_EQ(loaded(), QString(c.chosen).replace('-', 'm').replace('.', '_').toStdString());
            // findDescriptionFile returns the folder plus the name as written, with its case kept.
            EXPECT_EQ(findDescriptionFile(folder, 0x00010A01), folder + c.chosen);
        } else {
            // When no file qualifies, the result is 4 and the client stays unconnected.
            EXPECT_EQ(connect(), 4);
            EXPECT_EQ(client->Connected, 0u);
        }
    }
}

TEST_F(Lookup, ConnectAndSignatureFailures)
{
    put("0x00010A01_0.tmf", describing("Zero"));
    // The file the module stands for is missing, or not a configuration file.
    ASSERT_TRUE(QFile::remove(cnf));
    // The result is 5 when the configuration file is gone, and again when it holds bytes that are
    // not a configuration file.
    EXPECT_EQ(connect(), 5);
    ASSERT_TRUE(testutil::writeFile(cnf, QByteArray::fromHex("4301000001")));
    EXPECT_EQ(connect(), 5);
    // The acceptance mask refuses the signature.
    ASSERT_TRUE(configfile::writeConfigFile(cnf, configfile::configTemplate(1)));
    // A full mask with a value other than the file's 0x00010A01 gives 12. Clearing both lets the
    // same file connect again.
    client->AcceptanceMask = 0xFFFFFFFF;
    client->AcceptanceValue = 0x00010A06;
    EXPECT_EQ(connect(), 12);
    EXPECT_EQ(client->Connected, 0u);
    client->AcceptanceMask = client->AcceptanceValue = 0;
    EXPECT_EQ(connect(), 0);
}

TEST_F(Lookup, AChosenFileThatCannotBeReadIsNoSuccess)
{
    put("0x00010A01_0.tmf", describing("Zero"));
    ASSERT_EQ(connect(), 0);
    // The file found by the first connect is now unreadable. The test shows that a chosen file
    // which fails to load counts as a failure, not a success.
    ASSERT_EQ(::chmod(QFile::encodeName(folder + "0x00010A01_0.tmf").constData(), 0), 0);
    // Root reads anything: take another user's rights for the read (the
    // client's file and the folder stay open to it).
    const bool root = ::geteuid() == 0;
    if (root) {
        // QTemporaryDir creates its folder for its owner only, so opening the folder and the
        // configuration file lets the other user reach them.
        ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(cnf).constData(), 0666), 0);
        ASSERT_EQ(::seteuid(65534), 0);
    }
    const int result = connect();
    // The results are copied before switching back, and the checks run afterwards, so no failing
    // check can end the test while the process runs under the other user id.
    const unsigned connected = client->Connected;
    if (root)
        ASSERT_EQ(::seteuid(0), 0);
    EXPECT_EQ(result, 4);
    EXPECT_EQ(connected, 0u);
}

TEST_F(Lookup, TheFolderSettingIsAStoredPath)
{
    put("0x00010A01_0.tmf", describing("Zero"));
    // A stored Windows-style folder reaches the same files.
    QString stored = folder;
    stored.replace('/', '\\');
    const QString before = regDescriptionPath.getValue();
    regDescriptionPath.setValue(stored);
    // descriptionFolder() gives the stored backslash path back with forward slashes, equal to
    // folder.
    EXPECT_EQ(descriptionFolder(), folder);
    EXPECT_EQ(ConnectAndLoadDescription(client.get(), 1, descriptionFolder().toStdWString()), 0);
    // ConnectAndLoadDescription also accepts the backslash form directly.
    EXPECT_EQ(ConnectAndLoadDescription(client.get(), 1, stored.toStdWString()), 0);
    EXPECT_EQ(loaded(), "Zero");
    // The setting is put back so later tests see its earlier value.
    regDescriptionPath.setValue(before);
}

// Over the serial port, against the simulated module.
TEST(LookupOnPty, SignatureChecksumAndSuccess)
{
    SimModule sim;
    ASSERT_TRUE(sim.ok());
    Environment env;
    platform::setSerialPortDevice(SIM_PORT, sim.slavePath());
    QTemporaryDir dir;
    ASSERT_TRUE(testutil::writeFile(dir.filePath("0x00010A06_0.tmf"), descriptionText()));
    auto client = std::make_unique<ToMaX_Client>();
    const std::wstring folder = (dir.path() + "/").toStdWString();

    sim.setScript(SimModule::Script::BadChecksum);
    // A bad checksum from the module gives 10, and no parameters are loaded.
    EXPECT_EQ(ConnectAndLoadDescription(client.get(), SIM_PORT, folder), 10);
    EXPECT_EQ(client->Connected, 0u);
    EXPECT_EQ(client->ParameterCount, 0);

    sim.setScript(SimModule::Script::Normal);
    EXPECT_EQ(ConnectAndLoadDescription(client.get(), SIM_PORT, folder), 0);
    EXPECT_EQ(client->Connected, 1u);
    // The 24 parameters come from descriptionText(), saved under the signature 0x00010A06 that
    // this connection matched.
    EXPECT_EQ(client->ParameterCount, 24);
    // Memory set after connecting still shows, so the value is read from the module when asked:
    // 0x26 is 38.
    sim.setMemory(36, QByteArray::fromHex("26"));
    EXPECT_STREQ(client->GetParValueStr("REAL_TIME_CLOCK", "Year"), "38");
    client->Close();
}

} // namespace

// Without a chosen folder an installed program looks where a user may put a
// file without rights (their own data folder) and then in its own data
// folder; never in the parent of its binary's folder (/usr/Description).
TEST_F(Lookup, TheUsersOwnFolderThenTheProgramsAndAChosenFolderFirst)
{
    const QByteArray dataHomeBefore = qgetenv("XDG_DATA_HOME");
    // userDescriptionFolder() is expected under this variable, so redirecting it keeps the test
    // inside the temporary folder.
    qputenv("XDG_DATA_HOME", dir.filePath("data").toLocal8Bit());
    const QString before = regDescriptionPath.getValue();
    setChosenDescriptionFolder(nullptr, QString());   // the default: nothing chosen

    const QString user = dir.filePath("data") + "/Tarvik/Evrin-Viewer/Description/";
    EXPECT_EQ(userDescriptionFolder(), user);
    EXPECT_EQ(descriptionFolders(), (QStringList{user, programDescriptionFolder()}));
    EXPECT_TRUE(programDescriptionFolder().endsWith("/Description/"));
    // Neither default folder holds a file for the signature yet, so the result is 4.
    EXPECT_EQ(ConnectAndLoadDescription(client.get(), 1, descriptionFolders()), 4);

    ASSERT_TRUE(QDir().mkpath(user));
    ASSERT_TRUE(testutil::writeFile(user + "0x00010A01_0.tmf", describing("User")));
    EXPECT_EQ(ConnectAndLoadDescription(client.get(), 1, descriptionFolders()), 0);
    EXPECT_EQ(loaded(), "User");

    // A folder chosen in the window is searched first and kept.
    put("0x00010A01_0.tmf", describing("Chosen"));
    // Choosing a folder puts it in front of the two defaults.
    setChosenDescriptionFolder(nullptr, folder);
    EXPECT_EQ(descriptionFolders(), (QStringList{folder, user, programDescriptionFolder()}));
    EXPECT_EQ(ConnectAndLoadDescription(client.get(), 1, descriptionFolders()), 0);
    EXPECT_EQ(loaded(), "Chosen");
    // Where the chosen folder lacks the file the others still answer.
    QFile::remove(folder + "0x00010A01_0.tmf");
    // A chosen folder without a matching file is skipped, not treated as a failure.
    EXPECT_EQ(ConnectAndLoadDescription(client.get(), 1, descriptionFolders()), 0);
    EXPECT_EQ(loaded(), "User");

    // Both settings changed at the start are put back for later tests.
    regDescriptionPath.setValue(before);
    qputenv("XDG_DATA_HOME", dataHomeBefore);
}
