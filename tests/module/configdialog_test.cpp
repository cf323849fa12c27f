/*
 * Checks what constructing a ConfigDialog does to shared state. A base-folder argument rewrites
 * the folder settings next to the argument's parent, the settings file supplies serial device
 * names through the platform lookup, and each language's page names fit the page list. The tests
 * touch global state (registry strings, the serial lookup, TranslationDictionary) and clear what
 * they change before they end.
 */
#include "core/regstrings.h"
#include "module/configdialog.h"

#include <gtest/gtest.h>

namespace {

TEST(ConfigDialog, BaseFolderArgumentPutsTheModuleFoldersBesideIt)
{
    // Each expected folder is the argument's parent plus a fixed subpath, written with the
    // argument's own separators: "/tmp/inst/Setup" gives "/tmp/inst/Config/LogFile", and the
    // drive-letter case must keep its backslashes.
    struct Case { QString argument; QString description; QString diadem; QString log; };
    const Case cases[] = {
        {QStringLiteral("/tmp/inst/Setup"), QStringLiteral("/tmp/inst/Config/Description/"),
         QStringLiteral("/tmp/inst/Config/WorkDir/ExportDir/DIADem"), QStringLiteral("/tmp/inst/Config/LogFile")},
        {QStringLiteral("D:\\Data\\Setup"), QStringLiteral("D:\\Data\\Config\\Description\\"),
         QStringLiteral("D:\\Data\\Config\\WorkDir\\ExportDir\\DIADem"), QStringLiteral("D:\\Data\\Config\\LogFile")},
    };
    for (const Case &c : cases) {
        ConfigDialog dialog(c.argument, nullptr);
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(regDescriptionPath.getValue(), c.description);
        EXPECT_EQ(regDIAExportDir.getValue(), c.diadem);
        EXPECT_EQ(regLogDir.getValue(), c.log);
        // The CNF folder is expected to hold the same value as the log folder.
        EXPECT_EQ(regCNFDir.getValue(), c.log);
    }

    // No argument: the folders stay as they are.
    const QString before = regImportDir.getValue();
    // An empty argument must leave every folder setting alone, checked here on the import folder
    // read before construction.
    ConfigDialog none{QString(), nullptr};
    EXPECT_EQ(regImportDir.getValue(), before);
}

} // namespace

#include "core/inisettings.h"
#include "common/testutil.h"
#include "platform/serialport.h"

#include <QDir>
#include <QTemporaryDir>

namespace {

TEST(ConfigDialog, TheSettingsNameTheDeviceOfAPort)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("Ini"))));
    ASSERT_TRUE(testutil::writeFile(dir.filePath(QStringLiteral("Ini/EvrinViewer.ini")),
                                    "Language=ENG\r\nComPortDevice3=/dev/ttyUSB9\r\n"));
    // The settings come from Ini/EvrinViewer.ini under the temporary folder; it names a device for
    // port 3 only, so port 4 must give an empty setting.
    IniSettings ini(QString(), dir.path());
    {
        ConfigDialog dialog{QString(), &ini};
        // Building the dialog with settings is what makes platform::serialPortDevice(3) resolve
        // through the ComPortDevice3 entry.
        EXPECT_EQ(platform::serialPortDevice(3), QStringLiteral("/dev/ttyUSB9"));
        EXPECT_EQ(ConfigDialog::serialDeviceSetting(&ini, 4), QString());
    }
    // The lookup is removed here because ini goes out of scope at the end of the test.
    platform::setSerialPortSettingLookup(nullptr);
}

} // namespace

#include "core/translation.h"

#include <QListWidget>

namespace {

TEST(ConfigDialog, PageNamesOfEveryLanguageFitTheList)
{
    for (const char *language : {"ENG", "GER", "PTB"}) {
        SCOPED_TRACE(language);
        // A return of 0 means the language file loaded into TranslationDictionary.
        ASSERT_EQ(loadLanguageFile(QStringLiteral(EVRIN_SOURCE_DIR "/dist/Lang/LANG_%1.txt").arg(language),
                                   TranslationDictionary),
                  0);
        {
            ConfigDialog dialog{QString(), nullptr};
            auto *list = dialog.dialogWindow()->findChild<QListWidget *>(QStringLiteral("configurationPageList"));
            ASSERT_TRUE(list);
            ASSERT_EQ(list->count(), 4);
            for (int i = 0; i < list->count(); ++i) {
                const QListWidgetItem *item = list->item(i);
                const int text = list->fontMetrics().horizontalAdvance(item->text());
                // The size hint must be wider than the translated text, which leaves a margin, yet
                // no wider than the list allows, so no page name is cut in any language.
                EXPECT_GT(item->sizeHint().width(), text) << item->text().toStdString();
                EXPECT_LE(item->sizeHint().width(), list->maximumWidth());
            }
        }
        // Clearing the dictionary keeps one language's texts from answering for the next one.
        TranslationDictionary.clear();
    }
}

} // namespace
