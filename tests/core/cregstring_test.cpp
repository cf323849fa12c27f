/*
 * Tests of the named settings: their count, unique keys, order and defaults, how a folder setting
 * derives its default from the program's path, and that setValue changes only the one object, for
 * the life of the process.
 */
#include <QCoreApplication>
#include <QSet>
#include <gtest/gtest.h>

#include "core/cregstring.h"
#include "core/regstrings.h"

TEST(CRegString, DefaultsOfTheNamedSettings)
{
    const auto &all = allRegStrings();
    // 80 objects and, below, 80 distinct keys: no two settings share a key.
    ASSERT_EQ(all.size(), 80u);
    QSet<QString> keys;
    for (CRegString *s : all)
        keys.insert(s->key());
    EXPECT_EQ(keys.size(), 80);

    struct Case { CRegString *setting; const char *key; const char *value; };
    const Case cases[] = {
        {&regLanguage, "Language", "EN"},
        {&regOnLineComPort, "OnLine ComPort", "8"},
        {&regHour, "Hour", "Hours"},
        {&regDayOfWeek, "Day of week", "Day"},
        {&regSetTimeSCommand, "Set Time's Command", "CMD_SET_TIME"},
        {&regResetChargeBallanceCommand, "Reset charge ballance command", "CMD_RESET_BALANCE"},
        {&regSDConfigGroupName, "SD-Config Group Name", "GLOBAL_PAR"},
        {&regChannelISPath, "Channel-I 's Path", "Chan_I_Path"},
        {&regChannelISDeltaMode, "Channel-I's Delta Mode", "Chan_I_Delta_Mode"},
        {&regChannelASNPart, "Channel-A 's N-Part", "Chan_A_N_part"},
        {&regDischargeCANIDHI, "Discharge CAN ID HI", "Chan_DisCharge_CAN_ID_high"},
        {&regCANResumeTO, "CAN Resume TO", "CAN_RESUME_TO"},
        {&regAltTempEnable, "AltTemp_Enable", "AltTemp_Enable"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.setting->key(), QString::fromLatin1(c.key));
        EXPECT_EQ(c.setting->getValue(), QString::fromLatin1(c.value)) << c.key;
    }
    EXPECT_EQ(all.front(), &regLanguage);
    EXPECT_EQ(all.back(), &regAltTempEnable);
}

TEST(CRegString, FolderDefaultsBesideTheProgramFolder)
{
    struct Case { const char *key; const char *program; const char *expected; };
    // A folder default keeps the separator style of the program path and drops both the file name
    // and the folder holding it. For example, /tmp/app/bin/evrin-viewer loses evrin-viewer and
    // bin, leaving /tmp/app, then gains /WorkDir/ImportDir/. A program one level down, as
    // C:\App\Evrin-Viewer.exe or /evrin-viewer, is cut to the root.
    const Case cases[] = {
        {"Import Dir.", "C:\\Tools\\App\\bin\\Evrin-Viewer.exe", "C:\\Tools\\App\\WorkDir\\ImportDir\\"},
        {"Config Dir.", "C:\\App\\Evrin-Viewer.exe", "C:\\Parameter"},
        {"Description Path", "/tmp/app/bin/evrin-viewer", "/tmp/app/Description/"},
        {"Import Dir.", "/tmp/app/bin/evrin-viewer", "/tmp/app/WorkDir/ImportDir/"},
        {"DIAExport Dir.", "/opt/ev/bin/evrin-viewer", "/opt/ev/WorkDir/ExportDir/DIADem"},
        {"CSVExport Dir.", "/opt/ev/bin/evrin-viewer", "/opt/ev/WorkDir/ExportDir/CSV"},
        {"ASCExport Dir.", "/opt/ev/bin/evrin-viewer", "/opt/ev/WorkDir/ExportDir/ASC"},
        {"Evrin-Config Dir.", "/opt/ev/bin/evrin-viewer", "/opt/ev/WorkDir/CfgDir"},
        {"Log Dir.", "/opt/ev/bin/evrin-viewer", "/opt/ev/LogFile"},
        {"CNF Dir.", "/opt/ev/bin/evrin-viewer", "/opt/ev/LogFile"},
        {"Reg Dir.", "/opt/ev/bin/evrin-viewer", "/opt/ev/WorkDir/ImportDir"},
        {"Config Dir.", "/App/evrin-viewer", "/Parameter"},
        {"Config Dir.", "/evrin-viewer", "/Parameter"},
        {"Log Dir.", "/my folder/with \xE4/bin/evrin-viewer", "/my folder/with \xE4/LogFile"},
        {"Sec", "/opt/ev/bin/evrin-viewer", ""},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(CRegString::folderDefault(QString::fromLatin1(c.key), QString::fromLatin1(c.program)),
                  QString::fromLatin1(c.expected)) << c.key << " " << c.program;
        // A key with no folder default, as Sec, gets an empty folderDefault, and the
        // three-argument constructor then keeps the default it was given.
        CRegString made(QString::fromLatin1(c.key), "fallback", QString::fromLatin1(c.program));
        const QString expected = *c.expected ? QString::fromLatin1(c.expected) : QStringLiteral("fallback");
        EXPECT_EQ(made.getValue(), expected) << c.key;
    }
    // A path longer than the old 255-character buffers is kept whole.
    const QString deep = "/" + QString(300, 'd') + "/bin/evrin-viewer";
    EXPECT_EQ(CRegString::folderDefault("Log Dir.", deep), "/" + QString(300, 'd') + "/LogFile");

    // The global folder settings follow this program's own path.
    const QString program = QCoreApplication::applicationFilePath();
    EXPECT_EQ(regDescriptionPath.getValue(), CRegString::folderDefault("Description Path", program));
    EXPECT_TRUE(regImportDir.getValue().endsWith("/WorkDir/ImportDir/"));
}

TEST(CRegString, SetValueLastsForTheProcessOnly)
{
    CRegString port("OnLine ComPort", "8");
    EXPECT_EQ(port.getValue(), "8");
    // setValue gives 0 here; a fresh object with the same key still reads its own default, so the
    // value set is not seen by any other object.
    EXPECT_EQ(port.setValue("3"), 0);
    EXPECT_EQ(port.getValue(), "3");
    EXPECT_EQ(CRegString("OnLine ComPort", "8").getValue(), "8");

    // A folder set before its default was derived keeps the value that was set.
    CRegString folder("Log Dir.", "");
    folder.setValue("/elsewhere");
    EXPECT_EQ(folder.getValue(), "/elsewhere");
    const QString longText(400, 'p');
    folder.setValue(longText);
    EXPECT_EQ(folder.getValue(), longText);
}
