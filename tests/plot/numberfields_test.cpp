// The number fields of the x-axis dialog and the graphic settings in the
// window's language: what they show, what they take and what they refuse.
#include "core/language.h"
#include "core/numberfield.h"
#include "core/translation.h"
#include "plot/graphicsettingsdialog.h"
#include "plot/xaxisdialog.h"

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <cmath>

namespace {

// Loads one language into the global dictionary and sets its display locale as the default; the
// destructor empties the dictionary and goes back to the C locale.
class LanguageScope
{
public:
    explicit LanguageScope(const char *code)
    {
        TranslationDictionary.clear();
        // A nonzero result from loading the language file fails the test.
        EXPECT_EQ(loadLanguageFile(QStringLiteral(EVRIN_DIST_DIR "/Lang/LANG_%1.txt").arg(QLatin1String(code))), 0);
        QLocale::setDefault(displayLocaleOf(QLatin1String(code)));
    }
    ~LanguageScope()
    {
        TranslationDictionary.clear();
        QLocale::setDefault(QLocale::c());
    }
};

// The field name that numberfield derives from a translated label; each refusal message begins
// with it.
QString fieldName(const char *key)
{
    return numberfield::nameOfLabel(tk(key));
}

// Answers the next message box and keeps its text.
class BoxAnswer
{
public:
    // The zero-delay timer fires inside the next event loop, which is the modal box's own loop if
    // a box opens. The lambda keeps the box text and accepts the box. Callers run processEvents
    // afterwards, so the timer fires while this object still lives.
    BoxAnswer()
    {
        QTimer::singleShot(0, [this] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                text = box->text();
                box->accept();
            }
        });
    }
    QString text;
};

// A value no case expects as a real result; it marks a refusal.
constexpr double kRefused = -12345.0;

// Replaces the field's text by `text`, one key at a time, as the user types.
void typeInto(QLineEdit *edit, const char *text)
{
    // Selecting all and pressing Backspace empties the field, so an empty case leaves it empty.
    // keyClicks then sends one key per character, as typing would.
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, QString::fromLatin1(text));
}

} // namespace

TEST(NumberFields, XAxisDialogInEachLanguage)
{
    struct Typed
    {
        const char *start, *end, *division;
        double eng, ger; // the division taken, in seconds; kRefused for a refusal
        XRangeInput::Field engField, gerField;
    };
    const auto None = XRangeInput::NoField;
    // The division is typed in milliseconds and taken in seconds, so "100" gives 0.1. PTB uses the
    // German column.
    const Typed cases[] = {
        // A German "1.000" is a thousand milliseconds, never one.
        {"0", "600", "1.000", 0.001, 1.0, None, None},
        {"0", "600", "1,5", kRefused, 0.0015, XRangeInput::DivisionField, None},
        {"0", "600", "1.5", 0.0015, kRefused, None, XRangeInput::DivisionField},
        {"0", "600", "", 0.0, 0.0, None, None}, // automatic ticks
        {"0", "600", "abc", kRefused, kRefused, XRangeInput::DivisionField, XRangeInput::DivisionField},
        {"0", "600", "-1", kRefused, kRefused, XRangeInput::DivisionField, XRangeInput::DivisionField},
        {"0,5", "600", "100", kRefused, 0.1, XRangeInput::StartField, None},
        {"0.5", "600", "100", 0.1, kRefused, None, XRangeInput::StartField},
        {"0", "", "100", kRefused, kRefused, XRangeInput::EndField, XRangeInput::EndField},
        {"0", "2e10", "100", kRefused, kRefused, XRangeInput::EndField, XRangeInput::EndField},
    };
    // english is true only for ENG, so PTB gets the German separators and results.
    for (const char *code : {"ENG", "GER", "PTB"}) {
        LanguageScope language(code);
        const bool english = code[0] == 'E';
        SCOPED_TRACE(code);
        // Shown as the axis labels them: grouped, never in exponent form.
        XAxisConfigDialog d(nullptr, true, 3.0517578125e-05, 1200.5, {0, 100, 200});
        EXPECT_EQ(d.m_xStartEdit->text(), english ? QStringLiteral("0.000031") : QStringLiteral("0,000031"));
        EXPECT_EQ(d.m_xEndEdit->text(), english ? QStringLiteral("1,200.5") : QStringLiteral("1.200,5"));
        EXPECT_EQ(d.m_xDivisionEdit->text(), english ? QStringLiteral("100,000") : QStringLiteral("100.000"));
        // Applied unchanged, the fields give the axis back.
        XRangeInput unchanged = d.input();
        EXPECT_EQ(unchanged.error, XRangeInput::None);
        // The start is shown rounded to six decimals, so it comes back only within 1e-6.
        EXPECT_NEAR(unchanged.start, 3.0517578125e-05, 1e-6);
        EXPECT_DOUBLE_EQ(unchanged.end, 1200.5);
        EXPECT_DOUBLE_EQ(unchanged.division, 100.0);

        for (const Typed &c : cases) {
            SCOPED_TRACE(std::string(c.start) + " | " + c.end + " | " + c.division);
            typeInto(d.m_xStartEdit, c.start);
            typeInto(d.m_xEndEdit, c.end);
            typeInto(d.m_xDivisionEdit, c.division);
            const XRangeInput in = d.input();
            const double expected = english ? c.eng : c.ger;
            const XRangeInput::Field refused = english ? c.engField : c.gerField;
            // A refusal names its field twice: the message starts with the field name and a colon,
            // and edit() returns the matching line edit.
            if (expected == kRefused) {
                EXPECT_NE(in.error, XRangeInput::None);
                EXPECT_EQ(in.field, refused);
                const char *label = refused == XRangeInput::StartField ? "Tk:Evrin-Viewer:START_TIME"
                                    : refused == XRangeInput::EndField ? "Tk:Evrin-Viewer:END_TIME"
                                                                       : "Tk:Evrin-Viewer:DIVISION_TIME";
                EXPECT_TRUE(in.refusal.startsWith(fieldName(label) + QStringLiteral(": "))) << in.refusal.toStdString();
                EXPECT_EQ(d.edit(in.field), refused == XRangeInput::StartField ? d.m_xStartEdit
                                            : refused == XRangeInput::EndField ? d.m_xEndEdit
                                                                               : d.m_xDivisionEdit);
            } else {
                EXPECT_EQ(in.error, XRangeInput::None) << in.refusal.toStdString();
                EXPECT_TRUE(in.refusal.isEmpty());
                EXPECT_DOUBLE_EQ(in.division, expected);
            }
        }
    }
}

TEST(NumberFields, GraphicSettingsInEachLanguage)
{
    // Bounds of plus and minus 4e8 test grouping of large numbers.
    const QVector<GraphicSettingsDialog::Curve> curves = {
        {QStringLiteral("I"), QColor(Qt::red), -4e8, 4e8},
        {QStringLiteral("U"), QColor(Qt::blue), -2.5, 9000.5},
    };
    struct Typed
    {
        const char *max;
        double eng, ger; // kRefused for a refusal
    };
    // "1e3" is taken in every language; "500.000.000" only with German grouping.
    const Typed cases[] = {
        {"9000,5", kRefused, 9000.5},
        {"9000.5", 9000.5, kRefused},
        {"500000000", 5e8, 5e8},
        {"500.000.000", kRefused, 5e8},
        {"1e3", 1000, 1000},
        {"2e12", kRefused, kRefused}, // beyond the field's own range
        {"", kRefused, kRefused},
        {"abc", kRefused, kRefused},
    };
    for (const char *code : {"ENG", "GER", "PTB"}) {
        LanguageScope language(code);
        const bool english = code[0] == 'E';
        SCOPED_TRACE(code);
        GraphicSettingsDialog d(nullptr, QStringLiteral("t"), curves, {});
        // Beside axes labelled "400.000.000" the fields do not say "4e+08".
        EXPECT_EQ(d.m_graphicMaxEdit->text(), english ? QStringLiteral("400,000,000") : QStringLiteral("400.000.000"));
        EXPECT_EQ(d.m_graphicMinEdit->text(), english ? QStringLiteral("-400,000,000") : QStringLiteral("-400.000.000"));
        // m_graphicMaxs holds each curve's Max text; the second curve's 9000.5 is shown grouped.
        EXPECT_EQ(d.m_graphicMaxs.at(1), english ? QStringLiteral("9,000.5") : QStringLiteral("9.000,5"));
        // A stored curve set's preview writes its bounds as the fields do.
        d.showPreview({{QStringLiteral("I"), QStringLiteral("#ff0000"), -2.5, 3595089.0}});
        QStringList preview;
        for (const QLabel *label : d.m_predefinitionPreviewBox->findChildren<QLabel *>())
            preview << label->text();
        EXPECT_EQ(preview, QStringList({tk("Tk:Evrin-Viewer:PREDEFINITION_MIN")
                                            + (english ? QStringLiteral(" -2.5") : QStringLiteral(" -2,5")),
                                        tk("Tk:Evrin-Viewer:PREDEFINITION_MAX")
                                            + (english ? QStringLiteral(" 3,595,089") : QStringLiteral(" 3.595.089"))}));
        QVector<CurveSettingsRow> rows;
        ASSERT_TRUE(d.readRows({0, 0}, &rows)) << "shown values are taken back";
        EXPECT_DOUBLE_EQ(rows.at(0).yMax, 4e8);
        EXPECT_DOUBLE_EQ(rows.at(1).yMax, 9000.5);

        for (const Typed &c : cases) {
            SCOPED_TRACE(c.max);
            // Typed into the second curve's Max, then the first curve shown.
            d.on_channelConfigListClicked(d.m_graphicChannelList->item(1));
            typeInto(d.m_graphicMaxEdit, c.max);
            d.on_channelConfigListClicked(d.m_graphicChannelList->item(0));
            d.storeFields();
            const double expected = english ? c.eng : c.ger;
            rows.clear();
            // Set up before readRows so that a refusal box is answered; processEvents then lets
            // the timer fire even if no box opened.
            BoxAnswer box;
            const bool read = d.readRows({0, 0}, &rows);
            QApplication::processEvents();
            if (expected == kRefused) {
                EXPECT_FALSE(read);
                EXPECT_TRUE(rows.isEmpty()) << "nothing is set, least of all a 0";
                // The message starts with the field and the name of the second curve.
                EXPECT_TRUE(box.text.startsWith(QStringLiteral("Max (U): "))) << box.text.toStdString();
                // The refused curve is shown with its field.
                EXPECT_EQ(d.m_graphicChannelList->currentRow(), 1);
                EXPECT_EQ(d.m_graphicMaxEdit->text(), QLatin1String(c.max));
            } else {
                EXPECT_TRUE(read) << box.text.toStdString();
                EXPECT_TRUE(box.text.isEmpty());
                ASSERT_EQ(rows.size(), 2);
                EXPECT_DOUBLE_EQ(rows.at(1).yMax, expected);
            }
        }
    }
}

// The stored view is Latin-1 text: a title or curve name typed with a
// character it cannot hold is refused with the character named, never kept
// with "?"; the title it opened with (a folder's name) is not typed and stays.
TEST(NumberFields, GraphicSettingsRefuseTypedTextTheStoredViewCannotHold)
{
    const QVector<GraphicSettingsDialog::Curve> curves = {
        {QStringLiteral("I"), QColor(Qt::red), -1, 1},
        {QStringLiteral("U"), QColor(Qt::blue), -2, 2},
    };
    struct Case
    {
        const char *title;
        const char *secondName;
        const char *refusedStart; // empty: taken
    };
    // A case is taken when refusedStart is empty; otherwise the box text starts with the field,
    // the typed text and its first character outside Latin-1.
    const Case cases[] = {
        {"Запись – 1", "U", ""},                  // the title it opened with
        {"Prüfstand Süd", "Spannung µV", ""},     // Latin-1 holds these
        {"Прогон", "U", "Title: The name \"Прогон\" holds \"П\""},
        {"Запись – 1", "Łódź", "Name: The name \"Łódź\" holds \"Ł\""},
        {"Lauf – warm", "U", "Title: The name \"Lauf – warm\" holds \"–\""},
    };
    LanguageScope language("ENG");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title + std::string(" / ") + c.secondName);
        // Each dialog opens with the first case's title, so that title is taken, while a typed
        // title with the same dash is refused.
        GraphicSettingsDialog d(nullptr, QStringLiteral("Запись – 1"), curves, {});
        d.m_graphicNameEdit->setText(QString::fromUtf8(c.title));
        d.on_channelConfigListClicked(d.m_graphicChannelList->item(1));
        d.m_graphicChannelNameEdit->setText(QString::fromUtf8(c.secondName));
        d.on_channelConfigListClicked(d.m_graphicChannelList->item(0));
        d.storeFields();
        QVector<CurveSettingsRow> rows;
        BoxAnswer box;
        const bool read = d.readRows({0, 0}, &rows);
        QApplication::processEvents();
        if (!*c.refusedStart) {
            EXPECT_TRUE(read) << box.text.toStdString();
            ASSERT_EQ(rows.size(), 2);
            EXPECT_EQ(rows.at(1).name, QString::fromUtf8(c.secondName));
            EXPECT_EQ(d.graphicTitle(), QString::fromUtf8(c.title));
        } else {
            EXPECT_FALSE(read);
            EXPECT_TRUE(rows.isEmpty());
            EXPECT_TRUE(box.text.startsWith(QString::fromUtf8(c.refusedStart))) << box.text.toStdString();
        }
    }
}
