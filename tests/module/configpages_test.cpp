// The module configuration dialog on a configuration file and on the
// simulated module.
#include "core/inisettings.h"
#include "core/regstrings.h"
#include "core/numberfield.h"
#include "core/translation.h"
#include "common/moduledescription.h"
#include "common/testutil.h"
#include "module/configdialog.h"
#include "module/configfile.h"
#include "module/moduleconnection.h"
#include "module/parameterconversion.h"
#include "moduletestsupport.h"
#include "platform/filereplace.h"
#include "simmodule.h"

#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>
#include <QFile>
#include <QLCDNumber>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

namespace {

using moduletest::Environment;
using moduletest::SIM_PORT;

// The parameters of a module behind template 06: GLOBAL_PAR in the layout of
// the template's bytes, then CAN_BaseId and the fast-mode fields (zero in
// the template).
QByteArray globalParDescription(const char *signature)
{
    // Builds the text of a .tmf description: each "TM_type name;" line declares a parameter, "//
    // #value: text" lines list its constants and "// [low high]" gives its range. The trailing
    // comments count each parameter's byte offset in GLOBAL_PAR, with TM_UCHAR taking 1 byte,
    // TM_UINT and TM_INT 2 and TM_ULONG 4: Chan_I_CAN_ID_low at 22 is two bytes, so CAN_RESUME_TO
    // follows at 24. Tests add 8 to reach the file offset, as in 8 + 22.
    QByteArray t;
    t += "// Target = MICROCHIP_C18\n";
    // The signature goes in unchanged; SetUp writes one such file per signature, named after it
    // with the suffix _0.tmf.
    t += QByteArray("#define TM_SIGNATURE ") + signature + "\n";
    t += "typedef struct {\n";
    // The text after "#value:" keeps its leading space, which is why combos show " Normal" and "
    // 250k".
    t += "TM_UCHAR Measure_Mode;\n// #0: Off\n// #4: Normal\n";       // 0
    t += "TM_UCHAR Measure_Speed;\n// #0: Slow\n// #1: Fast\n";       // 1
    t += "TM_UCHAR Ext_Ave;\n// [0 100]\n";                            // 2
    t += "TM_UCHAR CAN_Baudrate;\n// #0: 125k\n// #1: 250k\n// #2: 500k\n"; // 3
    t += "TM_UCHAR CAN_Xtd;\n// #0: Standard\n// #1: Extended\n";     // 4
    t += "TM_UCHAR CAN_Term;\n// #0: Off\n// #1: On\n";               // 5
    t += "TM_UCHAR CAN_Mode;\n// #0: Cyclic\n// #1: Event\n";         // 6
    t += "TM_UCHAR CAN_StartDelay;\n";                                 // 7
    t += "TM_UCHAR Chan_I_Path;\n// #0x40: Auto\n// #1: Low\n";       // 8
    t += "TM_UCHAR Chan_I_Delta;\n";                                   // 9
    t += "TM_UCHAR Chan_I_Delta_Mode;\n// #0: Absolute\n// #1: Relative\n"; // 10
    t += "TM_UCHAR Chan_I_Autorange;\n// #0: Off\n// #1: On\n";       // 11
    t += "TM_UCHAR Chan_I_N_part;\nTM_UCHAR Spare0;\n";                // 12, 13
    t += "TM_UCHAR Chan_A_Path;\n// #0: Off\n// #1: Voltage\n";       // 14
    t += "TM_UCHAR Chan_A_Delta;\nTM_UCHAR Chan_A_Delta_Mode;\n// #0: Absolute\n// #1: Relative\n";
    t += "TM_UCHAR Chan_A_N_part;\n";                                  // 17
    t += "TM_UCHAR Chan_B_Path;\n// #0: Off\n// #1: Voltage\n";       // 18
    t += "TM_UCHAR Chan_B_Delta;\nTM_UCHAR Chan_B_Delta_Mode;\n// #0: Absolute\n// #1: Relative\n";
    t += "TM_UCHAR Chan_B_N_part;\n";                                  // 21
    // Chan_I_CAN_ID_low's [0 2047] is the range that refusals of the CAN ID low field quote as
    // 0x0000 to 0x07FF.
    t += "TM_UINT Chan_I_CAN_ID_low;\n// [0 2047]\n";                 // 22
    t += "TM_UCHAR CAN_RESUME_TO;\n// [0 60]\n";                      // 24
    t += "TM_UCHAR Spare1;\nTM_UINT Chan_I_CAN_ID_high;\n// [0 2047]\n"; // 25, 26
    t += "TM_UCHAR Spare2;\nTM_UCHAR Spare3;\nTM_UINT Chan_A_CAN_ID_high;\n// [0 2047]\n"; // 28, 29, 30
    t += "TM_UINT Chan_A_CAN_ID_low;\n// [0 2047]\n";                 // 32
    t += "TM_UCHAR CURR_STATE_ENABLE;\n// #0: Off\n// #1: On\n";      // 34
    t += "TM_UCHAR Spare4;\nTM_UINT Chan_B_CAN_ID_high;\n// [0 2047]\n"; // 35, 36
    t += "TM_UCHAR Spare5;\nTM_UCHAR Spare6;\nTM_UINT Chan_Charge_CAN_ID_high;\n"; // 38, 39, 40
    t += "TM_UINT Chan_B_CAN_ID_low;\n// [0 2047]\n";                 // 42
    t += "TM_UINT Chan_DisCharge_CAN_ID_high;\nTM_UINT Chan_Charge_CAN_ID_low;\n"; // 44, 46
    t += "TM_UINT Chan_Balance_CAN_ID_high;\nTM_UINT Chan_DisCharge_CAN_ID_low;\n"; // 48, 50
    t += "TM_UINT FD_SERNU_CAN_ID_high;\nTM_UINT Chan_Balance_CAN_ID_low;\n"; // 52, 54
    t += "TM_UINT FD_KALIB_CAN_ID_high;\nTM_UINT CB_Reset_Delay;\n"; // 56, 58
    t += "TM_UINT FD_SERNU_CAN_ID_low;\nTM_UINT Spare7;\nTM_UINT FD_KALIB_CAN_ID_low;\nTM_UINT Spare8;\n"; // 60..66
    t += "TM_ULONG CS_LOWER_LEVEL;\nTM_ULONG CS_UPPER_LEVEL;\n";      // 68, 72
    t += "TM_UINT CS_TO_LOWER_LEVEL;\nTM_UINT CS_TO_UPPER_LEVEL;\n";  // 76, 78
    t += "TM_UCHAR CS_MINWAKEUP;\nTM_UCHAR Spare9;\nTM_UCHAR CS_MAXWAKEUP;\n"; // 80, 81, 82
    // CAN_BaseId at 83 is a two-byte value on an odd offset; the variant 11 cases expect it at
    // file offset 8 + 83.
    t += "TM_UINT CAN_BaseId;\n// [0 2047]\n";                        // 83
    t += "TM_UCHAR Fast_Enable;\n// #0: Off\n// #1: On\n";            // 85
    t += "TM_UCHAR Fast_Speed;\n// #0: Slow\n// #1: Fast\n";          // 86
    // A signed range: Fast_StartLevel is TM_INT, so -5000 is a valid lower bound.
    t += "TM_INT Fast_StartLevel;\n// [-5000 5000]\n";                // 87
    t += "TM_INT Fast_StopLevel;\n// [-5000 5000]\n";                 // 89
    t += "TM_INT Fast_Duration;\n// [0 3600]\n";                      // 91
    t += "TM_UCHAR Fast_StartDir;\n// #0: Up\n// #1: Down\n";         // 93
    t += "TM_UCHAR Fast_StopDir;\n// #0: Up\n// #1: Down\n";          // 94
    t += "TM_UCHAR AltTemp_Enable;\n";                                 // 95
    t += "} GLOBAL_PAR;\n";
    return t;
}

// A dialog whose boxes are recorded instead of shown, on a folder of
// descriptions for the signatures the tests use.
class ConfigDialogTest : public ::testing::Test
{
protected:
    // The order matters: the language is loaded first, the two settings are saved, the description
    // folder is pointed at the temporary folder and filled, and only then is the dialog built, so
    // its construction already sees these settings.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // The messages are read in English, with their file and port names filled in.
        static const bool english = loadLanguageFile(QStringLiteral(EVRIN_DIST_DIR "/Lang/LANG_ENG.txt")) == 0;
        ASSERT_TRUE(english);
        m_descriptionBefore = regDescriptionPath.getValue();
        m_portBefore = regOnLineComPort.getValue();
        // The trailing slash is kept because the description path is used as a folder prefix.
        regDescriptionPath.setValue(dir.path() + "/");
        // 0x00010A03 also gets a description, so its later refusal as an unknown module cannot
        // come from a missing description.
        for (const char *s : {"0x00010A01", "0x00010A06", "0x00010A0A", "0x00010A0B", "0x00010A03"})
            ASSERT_TRUE(testutil::writeFile(dir.filePath(QString::fromLatin1(s) + "_0.tmf"), globalParDescription(s)));
        dialog = std::make_unique<ConfigDialog>(QString(), nullptr);
        // The hook records each message box instead of showing it, so tests can count boxes and
        // compare icon, title and text without a modal window.
        dialog->setMessageHook([this](QMessageBox::Icon icon, const QString &title, const QString &text) {
            boxes.append({icon, title, text});
        });
    }
    void TearDown() override
    {
        // The dialog is destroyed before the two settings it may change, the description folder
        // and the online COM port, are put back.
        dialog.reset();
        regDescriptionPath.setValue(m_descriptionBefore);
        regOnLineComPort.setValue(m_portBefore);
    }

    // Template 06 with another signature.
    QString writeCnf(uint32_t signature, const char *name = "EvRec.cnf")
    {
        // Template 06 with the signature written little-endian at offsets 4 to 7: 0x00010A0B
        // becomes the bytes 0B 0A 01 00.
        configfile::Image image = configfile::configTemplate(6);
        for (int i = 0; i < 4; ++i)
            image[4 + i] = uint8_t(signature >> (8 * i));
        const QString path = dir.filePath(QString::fromLatin1(name));
        // The file always gets all 256 image bytes.
        EXPECT_TRUE(testutil::writeFile(path, QByteArray(reinterpret_cast<const char *>(image.data()), 256)));
        return path;
    }

    // One recorded message box.
    struct Box { QMessageBox::Icon icon; QString title; QString text; };
    QTemporaryDir dir;
    // Tests read env.beeper.tones() to check that no tone was played.
    Environment env;
    std::unique_ptr<ConfigDialog> dialog;
    QVector<Box> boxes;

private:
    QString m_descriptionBefore;
    QString m_portBefore;
};

TEST_F(ConfigDialogTest, FreshDialogShowsTheInitialTextsAllDisabled)
{
    // Before any file the fields hold the dialog's reset texts, which later tests use to tell
    // filled fields from untouched ones.
    MainConfigurationPage *m = dialog->m_mainPage;
    EXPECT_EQ(m->m_canBaseIdEdit->text(), "0x0700");
    EXPECT_EQ(m->m_fastStartLevelEdit->text(), "-1000");
    EXPECT_EQ(m->m_csHighLowFirst->text(), "0x000100");
    EXPECT_EQ(dialog->m_channelI->m_canIdLoEdit->text(), "0x072D");
    EXPECT_EQ(dialog->m_channelA->m_canIdLoEdit->text(), "0x0772");
    EXPECT_EQ(dialog->m_channelB->m_canIdLoEdit->text(), "0x0720");
    // All line edits start disabled except the COM port edit and the editors that belong to spin
    // boxes.
    for (QLineEdit *e : dialog->m_window->findChildren<QLineEdit *>()) {
        if (e != dialog->m_timePage->m_comPortEdit && e->parent() && !qobject_cast<QAbstractSpinBox *>(e->parent()))
            EXPECT_FALSE(e->isEnabled()) << e->text().toStdString();
    }
    // The main page's combos stay empty and disabled until a description fills them.
    for (QComboBox *c : m->findChildren<QComboBox *>()) {
        EXPECT_FALSE(c->isEnabled());
        EXPECT_EQ(c->count(), 0);
    }
    EXPECT_FALSE(dialog->m_saveButton->isEnabled());
    EXPECT_FALSE(dialog->m_connectButton->isEnabled());
    EXPECT_EQ(dialog->m_pageStack->count(), 4);

    // Connect belongs to the clock page only.
    dialog->m_pageList->setCurrentRow(2);
    EXPECT_TRUE(dialog->m_connectButton->isEnabled());
    EXPECT_EQ(dialog->m_pageStack->currentWidget(), dialog->m_timePage);
    dialog->m_pageList->setCurrentRow(1);
    EXPECT_FALSE(dialog->m_connectButton->isEnabled());
}

TEST_F(ConfigDialogTest, Variant6FileFillsItsFieldsAndEnablesThem)
{
    // A file with signature 0x00010A06 must select variant 6 and fill its fields from the template
    // bytes.
    dialog->openWithFile(writeCnf(0x00010A06));
    ASSERT_EQ(dialog->m_moduleLoaded, 1);
    EXPECT_EQ(dialog->m_moduleVariant, 6);
    MainConfigurationPage *m = dialog->m_mainPage;
    // The signature is shown as eight hex digits and can never be edited.
    EXPECT_EQ(m->m_signatureEdit->text(), "00010A06");
    EXPECT_FALSE(m->m_signatureEdit->isEnabled());
    EXPECT_EQ(m->m_measureModeCombo->currentText(), " Normal");
    EXPECT_EQ(m->m_canBaudrateCombo->currentText(), " 250k");
    EXPECT_EQ(m->m_resToEdit->text(), "6");
    EXPECT_TRUE(m->m_resToEdit->isEnabled());
    EXPECT_EQ(dialog->m_channelI->m_pathCombo->currentText(), " Auto");
    EXPECT_EQ(dialog->m_channelI->m_deltaModeCombo->currentText(), " Relative");
    EXPECT_EQ(dialog->m_channelI->m_canIdLoEdit->text(), "0x072D");
    EXPECT_TRUE(dialog->m_channelI->m_canIdLoEdit->isEnabled());
    EXPECT_EQ(dialog->m_channelA->m_pathCombo->currentText(), " Voltage");
    EXPECT_EQ(dialog->m_channelB->m_canIdLoEdit->text(), "0x0720");
    EXPECT_EQ(m->m_chargeIdSecond->text(), "0x0721");
    EXPECT_EQ(m->m_fdCalibSecond->text(), "0x0725");
    // TM_ULONG values are shown with eight hex digits, TM_UINT values with four.
    EXPECT_EQ(m->m_csHighLowFirst->text(), "0x000003E8");
    EXPECT_EQ(m->m_csHighLowSecond->text(), "0x00000064");
    EXPECT_EQ(m->m_csToSecond->text(), "0x012C");
    EXPECT_EQ(m->m_csMinMaxSecond->text(), "10");
    EXPECT_TRUE(m->m_currStateCombo->isEnabled());
    // The value 10 is no constant of CURR_STATE: shown as it is.
    EXPECT_EQ(m->m_currStateCombo->currentText(), "10");
    // Three entries: the two constants Off and On plus the raw value 10 that matches neither.
    EXPECT_EQ(m->m_currStateCombo->count(), 3);
    // Not variant 6's: CAN base id, CAN mode, fast mode.
    EXPECT_EQ(m->m_canBaseIdEdit->text(), "0x0700");
    EXPECT_FALSE(m->m_canBaseIdEdit->isEnabled());
    EXPECT_EQ(m->m_canModeCombo->count(), 0);
    EXPECT_FALSE(m->m_canModeCombo->isEnabled());
    EXPECT_FALSE(m->m_fastEnableCombo->isEnabled());
    // Fields variant 6 does not use keep the text they had before the file.
    EXPECT_EQ(m->m_fastDurationEdit->text(), "600");
    // Never enabled.
    EXPECT_FALSE(dialog->m_channelI->m_nPartEdit->isEnabled());
    EXPECT_FALSE(dialog->m_channelA->m_autorangeCombo->isEnabled());
    EXPECT_TRUE(dialog->m_saveButton->isEnabled());
    EXPECT_TRUE(boxes.isEmpty());
}

TEST_F(ConfigDialogTest, VariantsDecideWhichFieldsAreFilledAndEnabled)
{
    // Per variant, which rows are filled, which are enabled, and whether the CAN ids are filled
    // from the file though not enabled.
    struct Case {
        uint32_t signature; int variant;
        bool baudrate, currState, fast, baseId, idsEnabled, idsFilled;
    };
    const Case cases[] = {
        {0x00010A01, 1, false, false, false, false, false, false},
        {0x00010A06, 6, true, true, false, false, true, true},
        {0x00010A0A, 10, true, false, true, false, true, true},
        {0x00010A0B, 11, true, false, true, true, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.variant);
        // resetAll between cases keeps one variant's filled fields and enabled rows from carrying
        // over.
        dialog->resetAll();
        dialog->openWithFile(writeCnf(c.signature));
        ASSERT_EQ(dialog->m_moduleLoaded, 1);
        EXPECT_EQ(dialog->m_moduleVariant, c.variant);
        MainConfigurationPage *m = dialog->m_mainPage;
        EXPECT_EQ(m->m_canBaudrateCombo->count() > 0, c.baudrate);
        EXPECT_EQ(m->m_canBaudrateCombo->isEnabled(), c.baudrate);
        EXPECT_EQ(m->m_currStateCombo->count() > 0, c.currState);
        EXPECT_EQ(m->m_currStateCombo->isEnabled(), c.currState);
        EXPECT_EQ(m->m_csToFirst->isEnabled(), c.currState);
        EXPECT_EQ(m->m_fastEnableCombo->count() > 0, c.fast);
        EXPECT_EQ(m->m_fastEnableCombo->isEnabled(), c.fast);
        // A variant with fast mode fills the level from the template's zero bytes; without it the
        // reset text -1000 stays.
        EXPECT_EQ(m->m_fastStartLevelEdit->text(), c.fast ? "0" : "-1000");
        EXPECT_EQ(m->m_canBaseIdEdit->text(), c.baseId ? "0x0000" : "0x0700");
        EXPECT_EQ(m->m_canBaseIdEdit->isEnabled(), c.baseId);
        EXPECT_EQ(m->m_chargeIdSecond->isEnabled(), c.idsEnabled);
        EXPECT_EQ(dialog->m_channelA->m_canIdLoEdit->isEnabled(), c.idsEnabled);
        // Filled from the file: channel B's low id is 0x0720 there, the reset text 0x0772.
        EXPECT_EQ(dialog->m_channelB->m_canIdLoEdit->text(), c.idsFilled ? "0x0720" : "0x0772");
        // Rows of every variant.
        EXPECT_EQ(m->m_measureModeCombo->currentText(), " Normal");
        EXPECT_TRUE(dialog->m_channelI->m_pathCombo->isEnabled());
        // The signature text is eight uppercase hex digits of the signature, "%08X".
        EXPECT_EQ(m->m_signatureEdit->text(), QString::asprintf("%08X", c.signature));
    }

    // Without a loaded set every field is disabled, the base id included.
    dialog->enableWidgetsForVariant(false);
    for (QWidget *w : dialog->m_mainPage->findChildren<QLineEdit *>())
        EXPECT_FALSE(w->isEnabled());
}

TEST_F(ConfigDialogTest, EditedFieldsAndCommentGiveTheExpectedBytes)
{
    const QString path = writeCnf(0x00010A06);
    // A TM_ULONG from 2^31 up must survive an open and a save.
    QByteArray original = testutil::readFile(path);
    // Offset 8 + 72 is CS_UPPER_LEVEL; the bytes F0 FF FF FF read little-endian give 0xFFFFFFF0,
    // which must be shown unsigned and written back unchanged.
    original.replace(8 + 72, 4, QByteArray::fromHex("F0FFFFFF"));
    ASSERT_TRUE(testutil::writeFile(path, original));

    dialog->openWithFile(path);
    ASSERT_EQ(dialog->m_moduleLoaded, 1);
    EXPECT_EQ(dialog->m_mainPage->m_csHighLowSecond->text(), "0xFFFFFFF0");
    // 0x07FF for Chan_I_CAN_ID_low is stored little-endian as FF 07 at 8 + 22.
    dialog->m_channelI->m_canIdLoEdit->setText("0x07FF");
    dialog->m_mainPage->m_extAveEdit->setText("12");
    // The shown delta text is kept so the field can be put back after the refused attempt.
    const QString deltaShown = dialog->m_channelI->m_deltaEdit->text();
    dialog->m_comments->m_textEdit->setPlainText("Hello");

    // A decimal field that is no number is refused by its label before anything is written.
    dialog->m_channelI->m_deltaEdit->setText("12x");
    dialog->saveFile();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].icon, QMessageBox::Warning);
    // The message is built from the translated template with the field's label name, the typed
    // text in quotes and the example format 1234.5.
    EXPECT_EQ(boxes[0].text, translateText("Tk:Evrin-Viewer:FIELD_NOT_A_NUMBER")
                                 .arg(numberfield::nameOfLabel(translateText("Tk:Evrin-Viewer:MENU_DELTA")),
                                      QStringLiteral("\"12x\""), QStringLiteral("1234.5")));
    // The refusal comes before any write, so the file is unchanged even though other fields were
    // edited.
    EXPECT_EQ(testutil::readFile(path), original);
    EXPECT_TRUE(env.beeper.tones().isEmpty());
    boxes.clear();

    dialog->m_channelI->m_deltaEdit->setText(deltaShown);
    dialog->saveFile();
    ASSERT_EQ(boxes.size(), 1) << boxes.last().text.toStdString();
    EXPECT_EQ(boxes[0].icon, QMessageBox::Information) << boxes[0].text.toStdString();
    EXPECT_TRUE(env.beeper.tones().isEmpty());
    QByteArray expected = original;
    // Only the three edits may change the file: ExtAve at 8 + 2 becomes 12, the CAN id becomes FF
    // 07 and the comment "Hello" starts at 170.
    expected[8 + 2] = 12;
    expected.replace(8 + 22, 2, QByteArray::fromHex("FF07"));
    expected.replace(170, 5, "Hello");
    EXPECT_EQ(testutil::readFile(path).toHex(' '), expected.toHex(' '));

    // Reopened, the comment comes back; zero bytes inside it are skipped.
    QByteArray withGap = testutil::readFile(path);
    // "a\0b\0\0\0" places zero bytes inside the comment; reading must skip them and give "ab".
    withGap.replace(170, 6, QByteArray("a\0b\0\0\0", 6));
    ASSERT_TRUE(testutil::writeFile(path, withGap));
    dialog->resetAll();
    dialog->openWithFile(path);
    EXPECT_EQ(dialog->m_comments->m_textEdit->toPlainText(), "ab");

    // A comment longer than the field is cut at its end; the file keeps 256 bytes.
    dialog->m_comments->m_textEdit->setPlainText(QString(100, QLatin1Char('x')));
    dialog->saveFile();
    const QByteArray cut = testutil::readFile(path);
    EXPECT_EQ(cut.size(), 256);
    // The comment field runs from offset 170 to the end of the 256-byte file, 86 bytes, so 100 x's
    // are cut to 86.
    EXPECT_EQ(cut.mid(170), QByteArray(86, 'x'));
}

// Every number field of the pages, decimal or hexadecimal, is read whole
// before anything is written: the first that cannot be taken is refused by
// its label with the reason, gets the focus, and the file keeps every byte,
// though another field and the comment were changed too. A field that is
// taken is written as typed, never held to its range.
TEST_F(ConfigDialogTest, EveryNumberFieldIsTakenOrRefusedBeforeAnythingIsWritten)
{
    using Edit = QLineEdit *(*)(ConfigDialog &);
    // Each accessor picks one field of the freshly built dialog, since the dialog's widgets are
    // found anew after each reset.
    const Edit extAve = [](ConfigDialog &d) { return d.m_mainPage->m_extAveEdit; };         // TM_UCHAR [0 100]
    const Edit canIdLo = [](ConfigDialog &d) { return d.m_channelI->m_canIdLoEdit; };       // TM_UINT [0 2047]
    const Edit csLower = [](ConfigDialog &d) { return d.m_mainPage->m_csHighLowFirst; };    // TM_ULONG
    const Edit baseId = [](ConfigDialog &d) { return d.m_mainPage->m_canBaseIdEdit; };      // TM_UINT [0 2047], plain row
    struct Case
    {
        uint32_t signature;
        Edit field;
        const char *typed;
        const char *said; // the refusal, empty when taken
        int offset;       // taken: where the value lies in the file
        QByteArray bytes; // and its bytes
    };
    // Variant 11 is needed for the base id, which variant 6 leaves disabled.
    const uint32_t v6 = 0x00010A06, v11 = 0x00010A0B;
    // Refusals show the value in the type's hex width, so "0x800" is quoted as 0x0800. The length
    // limit is 11 characters: "0x0000000001F" has 13 and is refused as too long before its value
    // is looked at. "0xFFFFFFFF" is taken as the top of a TM_ULONG, and one more, 0x100000000, is
    // out of range.
    const Case cases[] = {
        // Decimal.
        {v6, extAve, "12", "", 8 + 2, QByteArray::fromHex("0C")},
        {v6, extAve, " 100 ", "", 8 + 2, QByteArray::fromHex("64")},
        {v6, extAve, "300", "External average: 300 lies outside the range from 0 to 100.", 0, {}},
        {v6, extAve, "-1", "External average: -1 lies outside the range from 0 to 100.", 0, {}},
        {v6, extAve, "123456789012", "External average: 123456789012 lies outside the range from 0 to 100.", 0, {}},
        {v6, extAve, "0xZZ", "External average: \"0xZZ\" is not a number. Please write numbers as in 1234.5.", 0, {}},
        {v6, extAve, "", "External average: please enter a number.", 0, {}},
        // Hexadecimal: with or without "0x", any case.
        {v6, canIdLo, "0x07FF", "", 8 + 22, QByteArray::fromHex("FF07")},
        {v6, canIdLo, "7ff", "", 8 + 22, QByteArray::fromHex("FF07")},
        {v6, canIdLo, "0x1FFF", "CAN ID low: 0x1FFF lies outside the range from 0x0000 to 0x07FF.", 0, {}},
        {v6, canIdLo, "0x800", "CAN ID low: 0x0800 lies outside the range from 0x0000 to 0x07FF.", 0, {}},
        {v6, canIdLo, "0xZZ", "CAN ID low: \"0xZZ\" is not a hexadecimal number. Please write it as in 0x07FF.", 0, {}},
        {v6, canIdLo, "7 ff", "CAN ID low: \"7 ff\" is not a hexadecimal number. Please write it as in 0x07FF.", 0, {}},
        {v6, canIdLo, "0x", "CAN ID low: \"0x\" is not a hexadecimal number. Please write it as in 0x07FF.", 0, {}},
        {v6, canIdLo, "", "CAN ID low: please enter a number.", 0, {}},
        {v6, canIdLo, "0x0000000001F", "CAN ID low: \"0x0000000001F\" is too long; a value has at most 11 characters.", 0, {}},
        {v6, csLower, "0xFFFFFFFF", "", 8 + 68, QByteArray::fromHex("FFFFFFFF")},
        {v6, csLower, "0x100000000",
         "Lower / upper level (1): 0x100000000 lies outside the range from 0x00000000 to 0xFFFFFFFF.", 0, {}},
        {v6, csLower, "0x0123456789AB",
         "Lower / upper level (1): \"0x0123456789AB\" is too long; a value has at most 11 characters.", 0, {}},
        // The base id's row has no range of its own: the parameter's is kept all the same.
        {v11, baseId, "0x0123", "", 8 + 83, QByteArray::fromHex("2301")},
        {v11, baseId, "0x1FFF", "CAN base ID: 0x1FFF lies outside the range from 0x0000 to 0x07FF.", 0, {}},
    };
    // Each case starts from a reset dialog and a freshly written file so the cases do not see each
    // other's bytes.
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.typed) + " " + std::to_string(c.signature));
        dialog->resetAll();
        const QString path = writeCnf(c.signature);
        dialog->openWithFile(path);
        ASSERT_EQ(dialog->m_moduleLoaded, 1);
        // The window is shown and waited on until active, since focus and selection can only be
        // checked on an active window.
        dialog->showDialog();
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog->m_window));
        const QByteArray before = testutil::readFile(path);
        boxes.clear();
        // Another field and the comment are changed as well, and can be taken.
        dialog->m_channelB->m_canIdLoEdit->setText("0x0100");
        dialog->m_comments->m_textEdit->setPlainText("Hello");
        QLineEdit *field = c.field(*dialog);
        field->setText(QString::fromLatin1(c.typed));
        // Moving to row 3 puts another page in front, so a refusal has to bring the field's own
        // page back.
        dialog->m_pageList->setCurrentRow(3);
        dialog->saveFile();
        ASSERT_EQ(boxes.size(), 1);
        // An empty refusal text marks a case that must be taken.
        if (*c.said) {
            EXPECT_EQ(boxes[0].icon, QMessageBox::Warning);
            EXPECT_EQ(boxes[0].text, QString::fromLatin1(c.said));
            EXPECT_EQ(testutil::readFile(path), before);
            // Its page and tab are in front and it has the focus.
            EXPECT_TRUE(field->isVisible());
            EXPECT_EQ(QApplication::focusWidget(), field);
            // The whole text is selected so the user can type over it at once.
            EXPECT_EQ(field->selectedText(), field->text());
        } else {
            EXPECT_EQ(boxes[0].icon, QMessageBox::Information) << boxes[0].text.toStdString();
            QByteArray expected = before;
            expected.replace(c.offset, c.bytes.size(), c.bytes);
            expected.replace(8 + 42, 2, QByteArray::fromHex("0001"));
            expected.replace(170, 5, "Hello");
            EXPECT_EQ(testutil::readFile(path).toHex(' '), expected.toHex(' '));
        }
        EXPECT_TRUE(env.beeper.tones().isEmpty());
    }
}

// The opens for writing of one file refused as the system refuses them to
// a user who may not write it (root writes past the permission bits).
class WriteProtected : public platform::FileWriteCalls
{
public:
    // For its lifetime the object is the platform's file-write hook, and it refuses with EACCES
    // only opens of this one path, encoded as the file system names it; every other open goes to
    // the base class.
    explicit WriteProtected(const QString &path) : m_path(QFile::encodeName(path))
    {
        platform::setFileWriteCalls(this);
    }
    ~WriteProtected() override { platform::setFileWriteCalls(nullptr); }
    int openForWriting(const char *path, int flags, mode_t mode) override
    {
        // The comparison is on the encoded bytes, so the path must reach this call in the same
        // encoding as QFile::encodeName gives.
        if (m_path == path) {
            errno = EACCES;
            return -1;
        }
        return FileWriteCalls::openForWriting(path, flags, mode);
    }

private:
    QByteArray m_path;
};

// A write-protected file is shown; Save is off, and the box says why.
TEST_F(ConfigDialogTest, AWriteProtectedFileIsShownWithSaveOff)
{
    const QString path = writeCnf(0x00010A06);
    const QByteArray bytes = testutil::readFile(path);
    ASSERT_TRUE(QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    const WriteProtected protectedFile(path);
    dialog->openWithFile(path);
    ASSERT_EQ(dialog->m_moduleLoaded, 1);
    EXPECT_EQ(dialog->m_mainPage->m_resToEdit->text(), "6");
    EXPECT_FALSE(dialog->m_saveButton->isEnabled());
    EXPECT_FALSE(dialog->m_saveButton->toolTip().isEmpty());
    ASSERT_EQ(boxes.size(), 1);
    // The read-only message names the file with native separators.
    EXPECT_EQ(boxes[0].text, translateText("Tk:Evrin-Viewer:CNF_READ_ONLY").arg(QDir::toNativeSeparators(path)));
    // A writable one after it has Save again.
    boxes.clear();
    // Opening a writable file after the protected one must turn Save back on and show no box.
    dialog->openWithFile(writeCnf(0x00010A06, "Other.cnf"));
    EXPECT_TRUE(dialog->m_saveButton->isEnabled());
    EXPECT_TRUE(boxes.isEmpty());
    // Opening and reopening must not touch the protected file's bytes.
    EXPECT_EQ(testutil::readFile(path), bytes);

    // Saved all the same (the button's shortcut, a stale window), it fails
    // and says so, and the file keeps its bytes.
    dialog->openWithFile(path);
    ASSERT_EQ(dialog->m_moduleLoaded, 1);
    dialog->m_comments->m_textEdit->setPlainText("Hello");
    boxes.clear();
    dialog->saveFile();
    ASSERT_EQ(boxes.size(), 1);
    // The failed write is reported as Critical, and the bytes stay those written first.
    EXPECT_EQ(boxes[0].icon, QMessageBox::Critical);
    EXPECT_EQ(testutil::readFile(path), bytes);
}

TEST_F(ConfigDialogTest, PickingAConstantWritesItTheRawValueIsKept)
{
    const QString path = writeCnf(0x00010A06);
    dialog->openWithFile(path);
    QComboBox *currState = dialog->m_mainPage->m_currStateCombo;
    // The raw value 10, which matches no constant, is what the combo shows.
    ASSERT_EQ(currState->currentText(), "10");
    // Saving without a choice writes the raw value back: byte 8 + 34 (CURR_STATE_ENABLE) stays
    // 0x0A.
    dialog->saveFile();
    EXPECT_EQ(uint8_t(testutil::readFile(path)[8 + 34]), 0x0A);
    // Index 1 is the constant " On", whose value 1 replaces the raw byte.
    currState->setCurrentIndex(1); // " On"
    dialog->saveFile();
    EXPECT_EQ(uint8_t(testutil::readFile(path)[8 + 34]), 0x01);
}

// Every file that is not a module configuration is refused by name and
// reason, and leaves nothing of the file before on the pages.
TEST_F(ConfigDialogTest, BadConfigurationFilesAreRefusedWithTheirNameAndReason)
{
    const configfile::Image good = configfile::configTemplate(6);
    const QByteArray goodBytes(reinterpret_cast<const char *>(good.data()), 256);
    QByteArray random(256, '\0');
    // The bytes come from a fixed formula, so the "random" file is the same on each run.
    for (int i = 0; i < 256; ++i)
        random[i] = char((i * 73 + 41) & 0xFF);
    QByteArray wrongHeader = goodBytes;
    // Only the first header byte differs from a valid template.
    wrongHeader[0] = 0x44;
    struct Case { const char *name; QByteArray bytes; const char *reason; };
    // Each reason is a substring the message must contain; "text.cnf" is refused on its size, so
    // its message must say how many bytes a configuration has.
    const Case cases[] = {
        {"empty.cnf", QByteArray(), "it has 0 bytes"},
        {"random.cnf", random, "does not begin like"},
        {"header.cnf", wrongHeader, "does not begin like"},
        {"text.cnf", "Measure_Mode=4\nCAN_Baudrate=2\n", "bytes; a module configuration has 256"},
        {"short60.cnf", goodBytes.left(60), "it has 60 bytes"},
        {"short100.cnf", goodBytes.left(100), "it has 100 bytes"},
        {"long.cnf", goodBytes + QByteArray(4, '\0'), "it has 260 bytes"},
    };
    const QString goodPath = writeCnf(0x00010A06, "good.cnf");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case first loads the good file and edits its comment, so the refusal has to clear a
        // loaded set rather than start from an empty one.
        dialog->openWithFile(goodPath);
        ASSERT_EQ(dialog->m_moduleLoaded, 1);
        dialog->m_comments->m_textEdit->setPlainText("from the good file");
        boxes.clear();

        const QString path = dir.filePath(QString::fromLatin1(c.name));
        ASSERT_TRUE(testutil::writeFile(path, c.bytes));
        dialog->openWithFile(path);
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_EQ(boxes[0].icon, QMessageBox::Critical);
        EXPECT_TRUE(boxes[0].text.contains(QDir::toNativeSeparators(path))) << boxes[0].text.toStdString();
        EXPECT_TRUE(boxes[0].text.contains(QLatin1String(c.reason))) << boxes[0].text.toStdString();
        EXPECT_EQ(dialog->m_moduleLoaded, 0);
        EXPECT_FALSE(dialog->m_saveButton->isEnabled());
        // A refused file is not kept as the opened file, so a later save has no target.
        EXPECT_TRUE(dialog->openedFile().isEmpty());
        // Nothing of the good file stays behind.
        EXPECT_EQ(dialog->m_mainPage->m_signatureEdit->text(), "");
        EXPECT_EQ(dialog->m_comments->m_textEdit->toPlainText(), "");
        EXPECT_EQ(dialog->m_mainPage->m_measureModeCombo->count(), 0);
        for (QWidget *w : dialog->m_mainPage->findChildren<QLineEdit *>())
            EXPECT_FALSE(w->isEnabled());
        // Save writes nothing and claims nothing.
        boxes.clear();
        dialog->saveFile();
        EXPECT_TRUE(boxes.isEmpty());
        EXPECT_EQ(testutil::readFile(path), c.bytes);
    }

    // A signature of no known module, and a file that is not there.
    boxes.clear();
    // The signature 0x00010A03 has a description from SetUp yet no module, and the message must
    // name the signature, spelled in either case.
    const QString unknown = writeCnf(0x00010A03, "unknown.cnf");
    const QByteArray before = testutil::readFile(unknown);
    dialog->openWithFile(unknown);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].text.contains("00010a03", Qt::CaseInsensitive)) << boxes[0].text.toStdString();
    // A save after the refusal must not write the unknown file.
    dialog->saveFile();
    EXPECT_EQ(testutil::readFile(unknown), before);
    boxes.clear();
    // A missing file is refused with its name and leaves nothing loaded.
    dialog->openWithFile(dir.filePath("missing.cnf"));
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].text.contains("missing.cnf"));
    EXPECT_EQ(dialog->m_moduleLoaded, 0);
}

// A description that cannot describe the pages refuses the file, naming both.
TEST_F(ConfigDialogTest, BadDescriptionFilesAreRefusedAndNothingIsWritten)
{
    // 4096 bytes from a formula that are no description text and declare nothing.
    QByteArray binary(4096, '\0');
    for (int i = 0; i < binary.size(); ++i)
        binary[i] = char((i * 131 + 7) & 0xFF);
    QByteArray tooMany = "#define TM_SIGNATURE 0x00010A06\ntypedef struct {\n";
    // 2100 parameters are more than the dialog takes, which must be refused.
    for (int i = 0; i < 2100; ++i)
        tooMany += "TM_UCHAR P" + QByteArray::number(i) + ";\n";
    tooMany += "} GLOBAL_PAR;\n";
    QByteArray otherGroup = globalParDescription("0x00010A06");
    // Renaming the struct leaves every parameter but removes GLOBAL_PAR.
    otherGroup.replace("} GLOBAL_PAR;", "} OTHER_PAR;");
    struct Case { const char *name; QByteArray text; const char *reason; };
    const Case cases[] = {
        {"empty", QByteArray(), "declares no parameters"},
        {"binary", binary, "declares no parameters"},
        {"too many", tooMany, "more than the program takes"},
        {"other group", otherGroup, "it lacks GLOBAL_PAR."},
    };
    const QString description = dir.filePath("0x00010A06_0.tmf");
    const QString good = globalParDescription("0x00010A06");
    const QString path = writeCnf(0x00010A06);
    const QByteArray before = testutil::readFile(path);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The good description is written back and loaded first, so each bad description has to
        // unload a set that was loaded.
        ASSERT_TRUE(testutil::writeFile(description, globalParDescription("0x00010A06")));
        dialog->openWithFile(path);
        ASSERT_EQ(dialog->m_moduleLoaded, 1);
        boxes.clear();
        ASSERT_TRUE(testutil::writeFile(description, c.text));
        dialog->openWithFile(path);
        ASSERT_EQ(boxes.size(), 1);
        // The message names both the configuration file and the description file with native
        // separators.
        EXPECT_TRUE(boxes[0].text.contains(QDir::toNativeSeparators(path))) << boxes[0].text.toStdString();
        EXPECT_TRUE(boxes[0].text.contains(QDir::toNativeSeparators(description))) << boxes[0].text.toStdString();
        EXPECT_TRUE(boxes[0].text.contains(QLatin1String(c.reason))) << boxes[0].text.toStdString();
        EXPECT_EQ(dialog->m_moduleLoaded, 0);
        EXPECT_FALSE(dialog->m_saveButton->isEnabled());
        EXPECT_EQ(dialog->m_mainPage->m_measureModeCombo->count(), 0);
        boxes.clear();
        dialog->saveFile();
        EXPECT_TRUE(boxes.isEmpty());
        EXPECT_TRUE(env.beeper.tones().isEmpty());
        EXPECT_EQ(testutil::readFile(path), before);
    }

    // No description for the signature: the folder and the expected name.
    QFile::remove(description);
    boxes.clear();
    dialog->openWithFile(path);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].text.contains("0x00010A06_0.tmf")) << boxes[0].text.toStdString();
    EXPECT_TRUE(boxes[0].text.contains(QDir::toNativeSeparators(dir.path()))) << boxes[0].text.toStdString();
}

// One encoding of the path from the file dialog to the file: a folder with a
// name outside ASCII opens, saves and keeps its description.
TEST_F(ConfigDialogTest, AFolderNamedMuellerOpensAndSaves)
{
    // The folder name is given as UTF-8 bytes with one character outside ASCII, and the file name
    // below has another.
    const QString folder = dir.filePath(QString::fromUtf8("M\xC3\xBCller"));
    ASSERT_TRUE(QDir().mkpath(folder + "/Description"));
    regDescriptionPath.setValue(folder + "/Description/");
    ASSERT_TRUE(testutil::writeFile(folder + "/Description/0x00010A06_0.tmf", globalParDescription("0x00010A06")));
    const configfile::Image image = configfile::configTemplate(6);
    const QString path = folder + QString::fromUtf8("/Pr\xC3\xBC" "fstand.cnf");
    // The file is written through Qt's own path handling, so the dialog must open it under the
    // same name.
    ASSERT_TRUE(testutil::writeFile(path, QByteArray(reinterpret_cast<const char *>(image.data()), 256)));

    dialog->openWithFile(path);
    ASSERT_EQ(dialog->m_moduleLoaded, 1) << (boxes.isEmpty() ? QString() : boxes[0].text).toStdString();
    EXPECT_TRUE(boxes.isEmpty());
    EXPECT_TRUE(dialog->m_saveButton->isEnabled());
    dialog->m_mainPage->m_extAveEdit->setText("12");
    dialog->m_comments->m_textEdit->setPlainText("Hello");
    dialog->saveFile();
    ASSERT_EQ(boxes.size(), 1);
    // The translated success message is the only box.
    EXPECT_EQ(boxes[0].text, translateText("Tk:Evrin-Viewer:SAVE_FILE_SUCCESS"));
    const QByteArray saved = testutil::readFile(path);
    EXPECT_EQ(saved.size(), 256);
    EXPECT_EQ(saved[8 + 2], char(12));
    EXPECT_EQ(saved.mid(170, 5), QByteArray("Hello"));
    // No second file under a doubly encoded name.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 1);
}

TEST_F(ConfigDialogTest, ConnectStoresThePortEvenWhenItFails)
{
    // An empty port edit with a stored port 8: connect must refuse with SET_COM and leave the
    // stored port as it was.
    dialog->m_timePage->m_comPortEdit->setText(QString());
    regOnLineComPort.setValue("8");
    dialog->connectModule();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].text, translateText("Tk:Evrin-Viewer:SET_COM"));
    EXPECT_EQ(regOnLineComPort.getValue(), "8");

    // One message, naming the port and its device; no box of the failed
    // system call on top of it.
    boxes.clear();
    // Port 3 is mapped to a device file that does not exist, so the open fails with ENOENT.
    platform::setSerialPortDevice(3, dir.filePath("no-such-tty"));
    dialog->m_timePage->m_comPortEdit->setText("3");
    dialog->connectModule();
    // The queued failure report from the link is delivered here; it must not add a second box to
    // the dialog's own message.
    QCoreApplication::processEvents();
    platform::setSerialPortDevice(3, QString());
    // The port typed is stored even though the connect fails.
    EXPECT_EQ(regOnLineComPort.getValue(), "3");
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].text, translateText("Tk:Evrin-Viewer:PORT_OPEN_FAILED")
                                 .arg(dir.filePath("no-such-tty"))
                                 .arg(3)
                                 .arg(QString::fromLocal8Bit(std::strerror(ENOENT))));
    EXPECT_EQ(dialog->m_moduleLoaded, 0);
    EXPECT_FALSE(dialog->m_disconnectButton->isEnabled());

    // A port without any device says how to name one.
    boxes.clear();
    // With no settings lookup port 250 has no device, and the message must name the ini key
    // ComPortDevice250 to add.
    platform::setSerialPortSettingLookup(nullptr);
    dialog->m_timePage->m_comPortEdit->setText("250");
    dialog->connectModule();
    QCoreApplication::processEvents();
    // A lookup through serialDeviceSetting without a settings object is put back for the tests
    // that follow.
    platform::setSerialPortSettingLookup([](int port) { return ConfigDialog::serialDeviceSetting(nullptr, port); });
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].text, translateText("Tk:Evrin-Viewer:PORT_NO_DEVICE")
                                 .arg(250)
                                 .arg(QStringLiteral("EvrinViewer.ini")));
    EXPECT_TRUE(boxes[0].text.contains("ComPortDevice250"));
}

// A device the user may not open, of the group dialout the user is not in:
// one box with the system's reason and what an administrator can do.
TEST_F(ConfigDialogTest, ADialoutDeviceTheUserMayNotOpenSaysWhyAndWhatToDo)
{
    // The stub reports EACCES for the device, gives it the group dialout, and says the user tester
    // is neither in that group in this process nor listed in it, which leads to the adduser
    // advice.
    struct Access : platform::SerialDeviceAccess
    {
        int accessError(const QString &) override { return EACCES; }
        QString deviceGroup(const QString &) override { return QStringLiteral("dialout"); }
        QString userName() override { return QStringLiteral("tester"); }
        bool processHasGroup(const QString &) override { return false; }
        bool userListedInGroup(const QString &, const QString &) override { return false; }
    } access;
    platform::setSerialDeviceAccess(&access);
    // Each serial port made for the connect fails its open with EACCES.
    platform::setSerialPortFactory([] {
        auto port = std::make_unique<platform::ScriptedSerialPort>(nullptr);
        port->setOpenError(EACCES);
        return port;
    });
    platform::setSerialPortDevice(3, QStringLiteral("/dev/ttyS0"));
    dialog->m_timePage->m_comPortEdit->setText("3");
    dialog->connectModule();
    QCoreApplication::processEvents();
    // The globals are reset before any assertion, so an early return from a failed ASSERT cannot
    // leave them installed.
    platform::setSerialPortDevice(3, QString());
    platform::setSerialPortFactory(nullptr);
    platform::setSerialDeviceAccess(nullptr);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].text,
              QStringLiteral("The serial device /dev/ttyS0 of port 3 cannot be opened: %1.\n\nYour user is not in the "
                             "group dialout, which may use serial devices: an administrator can add you (sudo adduser "
                             "tester dialout), then log in again.")
                  .arg(QString::fromLocal8Bit(std::strerror(EACCES))));
    EXPECT_EQ(dialog->m_moduleLoaded, 0);
}

TEST_F(ConfigDialogTest, EscapeResetsAndTheWindowReportsItsEnd)
{
    int ended = 0;
    // Counts each rejected signal, which escape and Close must emit once each.
    QObject::connect(dialog.get(), &QDialog::rejected, [&ended] { ++ended; });
    dialog->openWithFile(writeCnf(0x00010A06));
    dialog->showDialog();
    ASSERT_TRUE(dialog->m_window->isVisible());
    dialog->m_comments->m_textEdit->setPlainText("x");
    // Escape rejects the dialog and resets it: nothing loaded, Save off, the comment empty and
    // channel B's id back to its reset text.
    QTest::keyClick(dialog->m_window, Qt::Key_Escape);
    EXPECT_FALSE(dialog->m_window->isVisible());
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(dialog->m_moduleLoaded, 0);
    EXPECT_FALSE(dialog->m_saveButton->isEnabled());
    EXPECT_EQ(dialog->m_comments->m_textEdit->toPlainText(), "");
    EXPECT_EQ(dialog->m_channelB->m_canIdLoEdit->text(), "0x0772");
    EXPECT_FALSE(dialog->m_mainPage->m_measureModeCombo->isEnabled());

    // The Close button ends it once too.
    dialog->showDialog();
    // After showing again, the Close button must end it with a second rejected.
    QTest::mouseClick(dialog->m_closeButton, Qt::LeftButton);
    EXPECT_FALSE(dialog->m_window->isVisible());
    EXPECT_EQ(ended, 2);
}

// The clock over the serial port.
class ConfigDialogOnPty : public ConfigDialogTest
{
protected:
    void SetUp() override
    {
        // The base SetUp runs first so the language, settings and dialog exist before the port and
        // the description are replaced.
        ConfigDialogTest::SetUp();
        ASSERT_TRUE(sim.ok());
        platform::setSerialPortDevice(SIM_PORT, sim.slavePath());
        ASSERT_TRUE(testutil::writeFile(dir.filePath("0x00010A06_0.tmf"), moduletest::descriptionText()));
        // The simulated module answers the clock commands 0x0103 and 0x0102; its clock bytes are
        // the ones the tests expect shown as 2026-12-31 23:59:59.
        sim.setClock(0x0103, 0x0102, 36, moduletest::hex("26 12 31 23 59 59 05"));
        // The port edit names SIM_PORT, which SetUp has mapped to the simulated module's device.
        dialog->m_timePage->m_comPortEdit->setText(QString::number(SIM_PORT));
    }
    SimModule sim;
};

TEST_F(ConfigDialogOnPty, ConnectShowsTheModuleClock)
{
    // The clock page is put in front before connecting, so the button states are those of that
    // page.
    dialog->m_pageList->setCurrentRow(2);
    dialog->connectModule();
    ASSERT_EQ(dialog->m_moduleLoaded, 1) << (boxes.isEmpty() ? QString() : boxes[0].text).toStdString();
    EXPECT_TRUE(boxes.isEmpty());
    EXPECT_EQ(dialog->m_timePage->moduleTimeText(), "2026-12-31 23:59:59");
    EXPECT_TRUE(dialog->m_timePage->m_setFromCurrentTimeButton->isEnabled());
    EXPECT_TRUE(dialog->m_disconnectButton->isEnabled());
    EXPECT_FALSE(dialog->m_connectButton->isEnabled());
    EXPECT_EQ(regOnLineComPort.getValue(), QString::number(SIM_PORT));
    // A connect sends only one command, 0x0103, the clock read given to setClock.
    EXPECT_EQ(sim.commands(), (QVector<uint16_t>{0x0103}));
    // The pages stay as they were: a serial module does not fill them.
    EXPECT_EQ(dialog->m_mainPage->m_measureModeCombo->count(), 0);

    // Disconnect must drop the client from both the dialog and the time page and disable setting
    // the time.
    dialog->OnButtonDisconnect();
    EXPECT_EQ(dialog->m_client, nullptr);
    EXPECT_EQ(dialog->m_timePage->m_client, nullptr);
    EXPECT_FALSE(dialog->m_timePage->m_setFromCurrentTimeButton->isEnabled());
}

TEST_F(ConfigDialogOnPty, FailedConnectsShowTheirMessages)
{
    struct Case { SimModule::Script script; bool description; QMessageBox::Icon icon; QString text; };
    // Ports are named in messages as "number (device)".
    const QString port = QStringLiteral("%1 (%2)").arg(SIM_PORT).arg(sim.slavePath());
    // Without a description the message lists the folders searched and names the button for the
    // user folder; with a bad checksum it names the port in the signature message.
    const Case cases[] = {
        {SimModule::Script::Normal, false, QMessageBox::Critical,
         translateText("Tk:Evrin-Viewer:DESC_FILE_NOT_IN_FOLDER")
             .arg("0x00010A06_0.tmf", descriptionFolders().join(", "), userDescriptionFolder(),
                  translateText("Tk:Evrin-Viewer:BUTTON_DESCRIPTION_FOLDER"))},
        {SimModule::Script::BadChecksum, true, QMessageBox::Critical,
         translateText("Tk:Evrin-Viewer:MODULE_SIGNATURE_FAILED").arg(port)},
    };
    for (const Case &c : cases) {
        boxes.clear();
        sim.setScript(c.script);
        if (!c.description)
            QFile::remove(dir.filePath("0x00010A06_0.tmf"));
        else
            ASSERT_TRUE(testutil::writeFile(dir.filePath("0x00010A06_0.tmf"), moduletest::descriptionText()));
        // The stored port is set to 1 first, so the case shows that the edit's port replaces it
        // even when the connect fails.
        regOnLineComPort.setValue("1");
        dialog->connectModule();
        EXPECT_EQ(dialog->m_moduleLoaded, 0);
        EXPECT_EQ(regOnLineComPort.getValue(), QString::number(SIM_PORT));
        ASSERT_EQ(boxes.size(), 1) << c.text.toStdString();
        EXPECT_EQ(boxes[0].icon, c.icon);
        EXPECT_EQ(boxes[0].text, c.text);
        EXPECT_FALSE(dialog->m_disconnectButton->isEnabled());
    }
}

TEST_F(ConfigDialogOnPty, SetFromCurrentTimeWritesSevenBcdBytesThenOneCommand)
{
    dialog->connectModule();
    ASSERT_EQ(dialog->m_moduleLoaded, 1);
    sim.clearReceived();
    // Thursday.
    dialog->m_timePage->setNow([] { return QDateTime(QDate(2026, 12, 31), QTime(23, 59, 59, 500)); });
    dialog->m_timePage->setFromCurrentTime();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].text, translateText("Tk:Evrin-Viewer:SET_TIME_FINISHED"));
    // The bytes set are the same seven that give 2026-12-31 23:59:59 on a read, and the set-time
    // command 0x0102 follows them once.
    EXPECT_EQ(sim.clockSet(), moduletest::hex("26 12 31 23 59 59 05"));
    EXPECT_EQ(sim.commands(), (QVector<uint16_t>{0x0102}));
    // After setting, the page shows the module time read back.
    EXPECT_EQ(dialog->m_timePage->moduleTimeText(), "2026-12-31 23:59:59");
    int writes = 0;
    // Frames whose second byte is 'W' are writes; there must be seven, one per clock byte.
    for (const QByteArray &f : sim.frames())
        writes += f.size() > 1 && f[1] == 'W';
    EXPECT_EQ(writes, 7);
}

// A stray byte before a write's ACK is no refusal: every field is taken and
// the set-time command follows, with no error box.
TEST_F(ConfigDialogOnPty, AStrayByteBeforeAClockWriteAckIsNoRefusal)
{
    dialog->connectModule();
    ASSERT_EQ(dialog->m_moduleLoaded, 1);
    // write takes 1, 4 and 7: a stray byte before the first, a middle and the last clock write.
    for (int write = 1; write <= 7; write += 3) {
        SCOPED_TRACE(write);
        boxes.clear();
        sim.clearReceived();
        // The simulated module sends one byte before the ACK of that write; the client must still
        // take the write.
        sim.strayByteBeforeWrite(write);
        dialog->m_timePage->setNow([] { return QDateTime(QDate(2026, 12, 31), QTime(23, 59, 59, 500)); });
        dialog->m_timePage->setFromCurrentTime();
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_EQ(boxes[0].text, translateText("Tk:Evrin-Viewer:SET_TIME_FINISHED"));
        EXPECT_EQ(sim.clockSet(), moduletest::hex("26 12 31 23 59 59 05"));
        EXPECT_EQ(sim.commands(), (QVector<uint16_t>{0x0102}));
    }
}

TEST_F(ConfigDialogOnPty, AFailedClockWriteStopsBeforeTheCommand)
{
    dialog->connectModule();
    ASSERT_EQ(dialog->m_moduleLoaded, 1);
    sim.clearReceived();
    // Nak makes the module refuse writes; after the first refusal no set-time command may be sent.
    sim.setScript(SimModule::Script::Nak);
    dialog->m_timePage->setNow([] { return QDateTime(QDate(2026, 12, 31), QTime(23, 59, 59)); });
    dialog->m_timePage->setFromCurrentTime();
    sim.setScript(SimModule::Script::Normal);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].icon, QMessageBox::Critical);
    EXPECT_TRUE(sim.commands().isEmpty());

    // A year the module cannot hold is refused before anything is sent.
    boxes.clear();
    sim.clearReceived();
    // Year 2100 is refused before any frame reaches the module, with the year-range message.
    dialog->m_timePage->setNow([] { return QDateTime(QDate(2100, 1, 1), QTime(0, 0)); });
    dialog->m_timePage->setFromCurrentTime();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].text, translateText("Tk:Evrin-Viewer:SET_TIME_YEAR_RANGE"));
    EXPECT_TRUE(sim.frames().isEmpty());
}

TEST_F(ConfigDialogOnPty, MonthZeroShowsNoTime)
{
    // Month 00 is not a date: the page shows its placeholder text and no box.
    sim.setClock(0x0103, 0x0102, 36, moduletest::hex("26 00 31 23 59 59 05"));
    dialog->connectModule();
    ASSERT_EQ(dialog->m_moduleLoaded, 1);
    EXPECT_EQ(dialog->m_timePage->moduleTimeText(), "0000-00-00 --:--:--");
    // Month 13 is no date either; the display must not fail.
    sim.setClock(0x0103, 0x0102, 36, moduletest::hex("26 13 31 23 59 59 05"));
    // The marker "x" shows that readModuleClock replaced the text, here with the placeholder for
    // month 13.
    dialog->m_timePage->showModuleTime("x");
    dialog->readModuleClock();
    EXPECT_EQ(dialog->m_timePage->moduleTimeText(), "0000-00-00 --:--:--");
    EXPECT_TRUE(boxes.isEmpty());
}

// The module's port goes away while connected: one message naming the port
// and its device, the dialog back to "not connected", and usable again.
TEST_F(ConfigDialogOnPty, PullingTheModuleAwayGivesOneMessageAndAUsableDialog)
{
    dialog->m_pageList->setCurrentRow(2);
    dialog->connectModule();
    ASSERT_EQ(dialog->m_moduleLoaded, 1);
    const QString device = sim.slavePath();
    sim.unplug();
    QElapsedTimer t;
    t.start();
    // First wait up to a minute for the first box, then go on serving events until 500 ms have
    // passed in all, so that a second report would be seen.
    while (boxes.isEmpty() && t.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // Any further report would have come by now.
    while (t.elapsed() < 500)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].icon, QMessageBox::Critical);
    EXPECT_EQ(boxes[0].text,
              translateText("Tk:Evrin-Viewer:MODULE_LINK_LOST").arg(QStringLiteral("%1 (%2)").arg(SIM_PORT).arg(device)));
    EXPECT_EQ(dialog->m_moduleLoaded, 0);
    EXPECT_EQ(dialog->m_client, nullptr);
    EXPECT_EQ(dialog->m_timePage->m_client, nullptr);
    EXPECT_FALSE(dialog->m_disconnectButton->isEnabled());
    EXPECT_TRUE(dialog->m_connectButton->isEnabled());
    EXPECT_FALSE(dialog->m_timePage->m_setFromCurrentTimeButton->isEnabled());
    // The lost link also clears the module time back to the placeholder.
    EXPECT_EQ(dialog->m_timePage->moduleTimeText(), "0000-00-00 --:--:--");

    // Plugged in again (another device), Connect works as before.
    SimModule again;
    ASSERT_TRUE(again.ok());
    // A second simulated module on a different device with its own clock, to show that the
    // reconnect reads that one.
    again.setClock(0x0103, 0x0102, 36, moduletest::hex("26 06 15 10 20 30 02"));
    platform::setSerialPortDevice(SIM_PORT, again.slavePath());
    boxes.clear();
    dialog->connectModule();
    ASSERT_EQ(dialog->m_moduleLoaded, 1) << (boxes.isEmpty() ? QString() : boxes[0].text).toStdString();
    EXPECT_EQ(dialog->m_timePage->moduleTimeText(), "2026-06-15 10:20:30");
    EXPECT_TRUE(boxes.isEmpty());
}

// The port goes away just before the clock is set: the setting and the
// link's own report make one message between them.
TEST_F(ConfigDialogOnPty, APortLostWhileSettingTheClockGivesOneMessage)
{
    dialog->connectModule();
    ASSERT_EQ(dialog->m_moduleLoaded, 1);
    sim.unplug();
    // The link notices; its report waits in the event queue meanwhile.
    QElapsedTimer t;
    t.start();
    // Only sleeping, not serving events, keeps the link's lost report queued while
    // setFromCurrentTime runs against the lost link; the two must still make one box.
    while (!dialog->m_client->Link.isLost() && t.elapsed() < 60000)
        QThread::msleep(5);
    ASSERT_TRUE(dialog->m_client->Link.isLost());
    dialog->m_timePage->setNow([] { return QDateTime(QDate(2026, 12, 31), QTime(23, 59, 59)); });
    dialog->m_timePage->setFromCurrentTime();
    while (t.elapsed() < 500)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].text, translateText("Tk:Evrin-Viewer:MODULE_LINK_LOST")
                                 .arg(QStringLiteral("%1 (%2)").arg(SIM_PORT).arg(sim.slavePath())));
    // The lost link drops the client, so setting the time is disabled.
    EXPECT_EQ(dialog->m_client, nullptr);
    EXPECT_FALSE(dialog->m_timePage->m_setFromCurrentTimeButton->isEnabled());
}

// A stray byte before one of the clock reads does not shift the fields.
TEST_F(ConfigDialogOnPty, AStrayByteDoesNotShiftTheClock)
{
    sim.setClock(0x0103, 0x0102, 36, moduletest::hex("26 06 15 10 20 30 02"));
    // The answer pause is set to 20 ms for the repeated reads and the default timing restored
    // after the loop.
    const ToMaX_Client::Timing before = ToMaX_Client::defaultTiming();
    ToMaX_Client::Timing quick = before;
    quick.answerPauseMs = 20;
    ToMaX_Client::setDefaultTiming(quick);
    // read takes 1 to 6, so a stray byte comes before each read in turn.
    for (int read = 1; read <= 6; read += 1) {
        SCOPED_TRACE(read);
        boxes.clear();
        sim.strayByteBeforeRead(read);
        dialog->m_timePage->showModuleTime("x");
        // The first pass connects, which reads the clock; later passes read it again on the open
        // link.
        ASSERT_TRUE(dialog->m_moduleLoaded ? dialog->readModuleClock() : (dialog->connectModule(), dialog->m_moduleLoaded == 1));
        EXPECT_EQ(dialog->m_timePage->moduleTimeText(), "2026-06-15 10:20:30");
        EXPECT_TRUE(boxes.isEmpty());
    }
    ToMaX_Client::setDefaultTiming(before);
}

// A module that takes commands but never answers a read: the window goes
// on being served while the client waits, and no time is shown as the
// module's, nor is the dialog left "connected".
TEST_F(ConfigDialogOnPty, ASilentModuleNeitherFreezesTheWindowNorLooksConnected)
{
    // The link's monotonic clock is replaced by a ScaledClock for the connect and set back to
    // nullptr right after.
    platform::ScaledClock fast(10);
    platform::setMonotonicClock(&fast);
    sim.setScript(SimModule::Script::SilentReads);
    dialog->m_pageList->setCurrentRow(2);
    // A 5 ms timer counts ticks during the connect; more than three ticks show the event loop ran
    // while the client waited for the silent module.
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&ticks] { ++ticks; });
    timer.start(5);
    dialog->connectModule();
    timer.stop();
    platform::setMonotonicClock(nullptr);
    EXPECT_GT(ticks, 3);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].text, translateText("Tk:Evrin-Viewer:MODULE_CLOCK_READ_FAILED")
                                 .arg(QStringLiteral("%1 (%2)").arg(SIM_PORT).arg(sim.slavePath())));
    EXPECT_EQ(dialog->m_moduleLoaded, 0);
    EXPECT_EQ(dialog->m_timePage->moduleTimeText(), "0000-00-00 --:--:--");
    EXPECT_FALSE(dialog->m_disconnectButton->isEnabled());
    EXPECT_FALSE(dialog->m_timePage->m_setFromCurrentTimeButton->isEnabled());
    EXPECT_TRUE(dialog->m_connectButton->isEnabled());
}

TEST(ClockFields, BcdBothWays)
{
    struct Case { int value; const char *text; };
    // toBcdText packs the two decimal digits into a byte and prints it as a signed char: 59
    // becomes 0x59, that is 89; 99 becomes 0x99, that is 153, printed -103; 80 becomes 0x80,
    // printed -128.
    const Case bcd[] = {{59, "89"}, {7, "7"}, {23, "35"}, {99, "-103"}, {0, "0"}, {80, "-128"}, {26, "38"}};
    for (const Case &c : bcd)
        EXPECT_EQ(toBcdText(c.value), QString::fromLatin1(c.text)) << c.value;
    // parameterByte reads a byte text either signed or unsigned and decodes the BCD digits: "89"
    // is 0x59, giving 59, and both "-103" and "153" give 99; a leading space is skipped and the
    // empty text gives 0.
    const Case back[] = {{59, "89"}, {0, "0"}, {99, "-103"}, {99, "153"}, {12, " 18"}, {0, ""}};
    for (const Case &c : back)
        EXPECT_EQ(ConfigDialog::parameterByte(c.text), c.value) << c.text;
}

TEST(ParameterConversion, ShowTexts)
{
    struct Case { const char *type, *value, *min, *max; bool clamp; const char *shown; };
    // showText prints unsigned types in hex and signed ones in decimal: 1824 is 0x0720. A TM_ULONG
    // whose maximum is written -1 takes its value unsigned, so -16 is 0xFFFFFFF0. With clamping
    // 3000 becomes 2047, 0x07FF; without it 0x0BB8. TM_FLOAT 1.5 shows 1, and an unknown type 0.
    const Case cases[] = {
        {"TM_UINT", "1824", "0", "65535", true, "0x0720"},
        {"TM_ULONG", "65536", "0", "-1", true, "0x00010000"},
        {"TM_INT", "-1000", "-5000", "5000", true, "-1000"},
        // TM_ULONG from 2^31: printed negative by the client, unsigned here.
        {"TM_ULONG", "-16", "0", "-1", true, "0xFFFFFFF0"},
        {"TM_UINT", "3000", "0", "2047", true, "0x07FF"},
        {"TM_UINT", "3000", "0", "2047", false, "0x0BB8"},
        {"TM_UCHAR", "", "0", "255", true, "0"},
        {"TM_FLOAT", "1.500000", "0", "2", true, "1"},
        {"?", "", "", "", true, "0"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(paramconv::showText(c.type, c.value, c.min, c.max, c.clamp), c.shown) << c.type << " " << c.value;
}

TEST(ParameterConversion, HexFieldsAreReadWhole)
{
    using paramconv::HexField;
    struct Case { const char *text; HexField result; long long value; };
    // A hex field may have "0x" or "0X" and surrounding blanks, but no sign and no inner space. Up
    // to 11 characters count as one value with the prefix included: "0xFFFFFFFFF" and
    // "FFFFFFFFFFF" are taken, while "000000000000" with 12 characters is too long.
    const Case cases[] = {
        {"0x07FF", HexField::Ok, 0x7FF},      {"0X7ff", HexField::Ok, 0x7FF},
        {"12", HexField::Ok, 0x12},           {" \t0x0001 ", HexField::Ok, 1},
        {"0xFFFFFFFFF", HexField::Ok, 0xFFFFFFFFFLL}, {"FFFFFFFFFFF", HexField::Ok, 0xFFFFFFFFFFFLL},
        {"", HexField::Empty, 0},             {"   ", HexField::Empty, 0},
        {"0x", HexField::NotHex, 0},          {"0xZZ", HexField::NotHex, 0},
        {"0x1G", HexField::NotHex, 0},        {"-1", HexField::NotHex, 0},
        {"+0x1", HexField::NotHex, 0},        {"0x 1", HexField::NotHex, 0},
        {"0x0000000001F", HexField::TooLong, 0}, {"000000000000", HexField::TooLong, 0},
    };
    for (const Case &c : cases) {
        // v starts at -7, so a result of Ok must have written it; the other results are not
        // checked for v.
        long long v = -7;
        EXPECT_EQ(paramconv::readHexField(c.text, &v), c.result) << c.text;
        if (c.result == HexField::Ok)
            EXPECT_EQ(v, c.value) << c.text;
    }
    // hexText pads TM_UINT to four digits and TM_ULONG to eight, takes the type name in any case,
    // and does not cut a larger value: 0x100000000 keeps all its digits.
    EXPECT_EQ(paramconv::hexText("TM_UINT", 0x7FF), "0x07FF");
    EXPECT_EQ(paramconv::hexText("tm_ulong", 0x7FF), "0x000007FF");
    EXPECT_EQ(paramconv::hexText("TM_UINT", 0x100000000LL), "0x100000000");
}

TEST(ParameterConversion, StoreTexts)
{
    struct Case { const char *type, *field, *min, *max; bool clamp; bool taken; const char *stored; };
    // storeText reads TM_UINT and TM_ULONG fields as hex even without a prefix, so "12" stores 18,
    // and TM_INT as decimal. Text that is no number stores 0 and is still taken. With clamping
    // -9999 becomes -5000. "12345678901" has 11 characters and is clamped to 5000, while 12
    // characters are refused. Without clamping a TM_ULONG keeps 0x123456789, 4886718345, above 32
    // bits.
    const Case cases[] = {
        {"TM_UINT", "0x1FFF", "0", "2047", true, true, "2047"},
        {"TM_UINT", "12", "0", "2047", true, true, "18"},
        {"tm_uint", "0x0720", "0", "2047", true, true, "1824"},
        {"TM_ULONG", "0xFFFFFFF0", "0", "-1", true, true, "4294967280"},
        {"TM_ULONG", "0x00000100", "0", "-1", true, true, "256"},
        {"TM_INT", "-1000", "-5000", "5000", true, true, "-1000"},
        {"TM_INT", "-9999", "-5000", "5000", true, true, "-5000"},
        {"TM_UCHAR", "abc", "0", "255", true, true, "0"},
        {"TM_UINT", "zz", "0", "2047", true, true, "0"},
        {"TM_INT", "12345678901", "-5000", "5000", true, true, "5000"},
        {"TM_INT", "123456789012", "-5000", "5000", true, false, ""},
        {"TM_ULONG", "0x123456789", "0", "-1", false, true, "4886718345"},
        {"TM_ULONG", "0x1234567890", "0", "-1", false, false, ""},
    };
    for (const Case &c : cases) {
        std::string out;
        // out is compared only when the text is taken.
        EXPECT_EQ(paramconv::storeText(c.type, c.field, c.min, c.max, c.clamp, &out), c.taken) << c.field;
        if (c.taken)
            EXPECT_EQ(out, c.stored) << c.type << " " << c.field;
    }
}

} // namespace
