// Numbers typed into fields and shown in them, in each language's convention.
#include "core/language.h"
#include "core/numberfield.h"
#include "core/translation.h"

#include <QApplication>
#include <QDoubleSpinBox>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using numberfield::Reading;

// The texts of one language loaded for the test, the window's locale set.
class LanguageScope
{
public:
    // Clears the dictionary before loading so no text of an earlier language survives, expects 0
    // back from loading the shipped file, and sets the default locale; the cases below show that
    // read calls given no locale follow this scope, since the same text reads differently per
    // language.
    explicit LanguageScope(const char *code)
    {
        TranslationDictionary.clear();
        EXPECT_EQ(loadLanguageFile(QStringLiteral(EVRIN_DIST_DIR "/Lang/LANG_%1.txt").arg(QLatin1String(code))), 0);
        QLocale::setDefault(displayLocaleOf(QLatin1String(code)));
    }
    // Leaves no translations and the C locale behind, so a later test does not inherit this
    // language's texts or its number convention.
    ~LanguageScope()
    {
        TranslationDictionary.clear();
        QLocale::setDefault(QLocale::c());
    }
};

// NaN marks a refused case because no parsed value can stand for it; it never compares equal, so
// the loop tests it with std::isnan, not ==.
constexpr double kRefused = std::numeric_limits<double>::quiet_NaN();

// What a typed text gives in English, German and Portuguese: a value, or
// kRefused with the status in `why`.
struct Typed
{
    // One expected value per language in the order the loop's column picks them: English, German,
    // Portuguese.
    const char *text;
    double eng, ger, ptb;
    // Statuses default to Ok, so a text read in all three languages needs only its three values,
    // as with "1.000".
    Reading::Status engWhy = Reading::Ok, gerWhy = Reading::Ok, ptbWhy = Reading::Ok;
};

// Short aliases keep each table row on one line.
constexpr auto NaN = Reading::NotANumber;
constexpr auto Ok = Reading::Ok;

} // namespace

TEST(NumberField, EachLanguageReadsItsOwnConventionAndRefusesTheOthers)
{
    // A row traced: "1,000" in English groups to 1000, while German and Portuguese take the comma
    // as the decimal mark and read 1,000 as 1; "1.0000" is 1 in English but refused elsewhere,
    // because a group of four digits breaks the grouping.
    const Typed cases[] = {
        // "1.000" is one in English and a thousand in German and Portuguese.
        {"1.000", 1, 1000, 1000},
        {"1,000", 1000, 1, 1},
        {"1,5", kRefused, 1.5, 1.5, NaN, Ok, Ok},
        {"1.5", 1.5, kRefused, kRefused, Ok, NaN, NaN},
        {"9000,5", kRefused, 9000.5, 9000.5, NaN, Ok, Ok},
        {"1.000,5", kRefused, 1000.5, 1000.5, NaN, Ok, Ok},
        {"1,000.5", 1000.5, kRefused, kRefused, Ok, NaN, NaN},
        {"400.000.000", kRefused, 4e8, 4e8, NaN, Ok, Ok},
        {"400,000,000", 4e8, kRefused, kRefused, Ok, NaN, NaN},
        {"-3,2", kRefused, -3.2, -3.2, NaN, Ok, Ok},
        // The other convention's decimal mark after a 0 is no group mark.
        {"0,001", kRefused, 0.001, 0.001, NaN, Ok, Ok},
        {"0.001", 0.001, kRefused, kRefused, Ok, NaN, NaN},
        {"-0.5", -0.5, kRefused, kRefused, Ok, NaN, NaN},
        {"-0", 0, 0, 0},
        {" 42 ", 42, 42, 42},
        {"1e3", 1000, 1000, 1000},
        {"1,5e3", kRefused, 1500, 1500, NaN, Ok, Ok},
        // A group mark out of its place is no number in any language.
        {"1.0000", 1, kRefused, kRefused, Ok, NaN, NaN},
        {"4.00.000", kRefused, kRefused, kRefused, NaN, NaN, NaN},
        {"1,2,3", kRefused, kRefused, kRefused, NaN, NaN, NaN},
        {"1 000", kRefused, kRefused, kRefused, NaN, NaN, NaN},
        {"abc", kRefused, kRefused, kRefused, NaN, NaN, NaN},
        {"12abc", kRefused, kRefused, kRefused, NaN, NaN, NaN},
        {"0x10", kRefused, kRefused, kRefused, NaN, NaN, NaN},
        {"nan", kRefused, kRefused, kRefused, NaN, NaN, NaN},
        {"inf", kRefused, kRefused, kRefused, NaN, NaN, NaN},
        {"1e400", kRefused, kRefused, kRefused, Reading::OutOfRange, Reading::OutOfRange, Reading::OutOfRange},
        {"", kRefused, kRefused, kRefused, Reading::Empty, Reading::Empty, Reading::Empty},
        {"   ", kRefused, kRefused, kRefused, Reading::Empty, Reading::Empty, Reading::Empty},
    };
    // Only the name is set; no case in the table hits a bound, so refusals here come from the text
    // alone and must start with "Max: ".
    numberfield::Field field;
    field.name = QStringLiteral("Max");
    for (const char *code : {"ENG", "GER", "PTB"}) {
        LanguageScope language(code);
        // Picks the table column by the code's first letter: E gives 0, G gives 1, anything else
        // (PTB) gives 2.
        const int column = code[0] == 'E' ? 0 : code[0] == 'G' ? 1 : 2;
        for (const Typed &c : cases) {
            // Each failure is labelled with the language and the text, since one loop covers 87
            // readings.
            SCOPED_TRACE(std::string(code) + " \"" + c.text + "\"");
            const double expected = column == 0 ? c.eng : column == 1 ? c.ger : c.ptb;
            const Reading::Status why = column == 0 ? c.engWhy : column == 1 ? c.gerWhy : c.ptbWhy;
            const Reading r = numberfield::read(QString::fromLatin1(c.text), field);
            // A NaN expectation means a refusal, whose kind is then checked against the row's
            // status.
            if (std::isnan(expected)) {
                EXPECT_EQ(r.status, why);
                // Never a value in disguise, and always said with the field's name.
                EXPECT_FALSE(r.ok());
                EXPECT_TRUE(r.refusal.startsWith(QStringLiteral("Max: "))) << r.refusal.toStdString();
                // The refusal must carry no "Tk:" text, only the field's name as its prefix.
                EXPECT_FALSE(r.refusal.contains(QLatin1String("Tk:"))) << r.refusal.toStdString();
            } else {
                // The refusal text is streamed so that a wrongly refused case shows why.
                EXPECT_EQ(r.status, Reading::Ok) << r.refusal.toStdString();
                EXPECT_DOUBLE_EQ(r.value, expected);
                EXPECT_TRUE(r.refusal.isEmpty());
                // EXPECT_DOUBLE_EQ counts -0 and 0 as equal, so a zero result also gets its sign
                // bit checked; "-0" must give plain 0.
                if (expected == 0.0)
                    EXPECT_FALSE(std::signbit(r.value)) << "no -0 from \"-0\"";
            }
        }
    }
}

TEST(NumberField, RefusalsNameTheFieldTheTextAndTheRangeInTheWindowsWords)
{
    numberfield::Field field;
    // nameOfLabel drops the label's trailing colon, giving "Teilung (ms)" as the prefix of each
    // refusal below.
    field.name = numberfield::nameOfLabel(QStringLiteral("Teilung (ms):"));
    field.min = -9999;
    field.max = 9999;
    {
        LanguageScope german("GER");
        // A text that is no number is quoted as typed, and the refusal shows an example in the
        // window's own convention.
        EXPECT_EQ(numberfield::read(QStringLiteral("1.5"), field).refusal,
                  QString::fromUtf8("Teilung (ms): \"1.5\" ist keine Zahl. Bitte schreiben Sie Zahlen wie 1.234,5."));
        // A number out of range is not quoted but written again in the language's grouping, and so
        // are the bounds: 500000000 becomes 500.000.000.
        const Reading beyond = numberfield::read(QStringLiteral("500000000"), field);
        EXPECT_EQ(beyond.status, Reading::OutOfRange);
        EXPECT_EQ(beyond.refusal,
                  QString::fromUtf8("Teilung (ms): 500.000.000 liegt außerhalb des Bereichs von -9.999 bis 9.999."));
        EXPECT_EQ(numberfield::read(QString(), field).refusal,
                  QStringLiteral("Teilung (ms): Bitte geben Sie eine Zahl ein."));
        // A whole-number field refuses "1,5" as NotWhole, yet "1.000" passes, because the German
        // dot groups and the value is 1000.
        numberfield::Field whole = field;
        whole.whole = true;
        EXPECT_EQ(numberfield::read(QStringLiteral("1,5"), whole).status, Reading::NotWhole);
        EXPECT_EQ(numberfield::read(QStringLiteral("1.000"), whole).value, 1000.0);
        // The bounds themselves are inside.
        EXPECT_TRUE(numberfield::read(QStringLiteral("-9.999"), field).ok());
        EXPECT_EQ(numberfield::read(QStringLiteral("9.999,01"), field).status, Reading::OutOfRange);
    }
    {
        LanguageScope english("ENG");
        EXPECT_EQ(numberfield::read(QStringLiteral("1,5"), field).refusal,
                  QStringLiteral("Teilung (ms): \"1,5\" is not a number. Please write numbers as in 1,234.5."));
        EXPECT_EQ(numberfield::read(QStringLiteral("-10000"), field).refusal,
                  QStringLiteral("Teilung (ms): -10,000 lies outside the range from -9,999 to 9,999."));
    }
    {
        LanguageScope portuguese("PTB");
        EXPECT_EQ(numberfield::read(QStringLiteral("x"), field).refusal,
                  QString::fromUtf8("Teilung (ms): \"x\" não é um número. Escreva os números como em 1.234,5."));
    }
    // An empty field that may stay empty is no refusal.
    numberfield::Field optional = field;
    // With emptyAllowed set, a blank text still reports Empty but carries no refusal, so the
    // status tells an empty field from a value.
    optional.emptyAllowed = true;
    const Reading empty = numberfield::read(QStringLiteral(" "), optional);
    EXPECT_EQ(empty.status, Reading::Empty);
    EXPECT_TRUE(empty.refusal.isEmpty());

    // The mnemonic ampersand, the colon and surrounding spaces are all removed; inner spaces, as
    // in "Kanal 1", stay.
    EXPECT_EQ(numberfield::nameOfLabel(QStringLiteral("&Start:")), QStringLiteral("Start"));
    EXPECT_EQ(numberfield::nameOfLabel(QStringLiteral(" Kanal 1: ")), QStringLiteral("Kanal 1"));
}

TEST(NumberField, ValuesAreShownAsTheAxesLabelThemAndReadBack)
{
    struct Shown
    {
        double value;
        int decimals;
        const char *eng, *ger;
    };
    // 3.0517578125e-05 at 6 decimals rounds to 0.000031, and -0.0 is shown without a sign.
    const Shown cases[] = {
        {4e8, 6, "400,000,000", "400.000.000"},
        {-241973100.0, 6, "-241,973,100", "-241.973.100"},
        {3.0517578125e-05, 6, "0.000031", "0,000031"},
        {1234567.5, 6, "1,234,567.5", "1.234.567,5"},
        {600.0, 6, "600", "600"},
        {-0.0, 6, "0", "0"},
        {1700000000.25, 6, "1,700,000,000.25", "1.700.000.000,25"},
        // Where fixed notation would lose the value: the exponent form.
        {1e-9, 6, "1e-09", "1e-09"},
        {2.5e15, 6, "2.5e+15", "2,5e+15"},
    };
    for (const char *code : {"ENG", "GER", "PTB"}) {
        const QLocale locale = displayLocaleOf(QLatin1String(code));
        const bool english = code[0] == 'E';
        for (const Shown &c : cases) {
            const QString text = numberfield::text(c.value, c.decimals, locale);
            EXPECT_EQ(text, QLatin1String(english ? c.eng : c.ger)) << code << " " << c.value;
            // What a field shows is read back as the value (to its decimals).
            const Reading back = numberfield::read(text, numberfield::Field(), locale);
            ASSERT_TRUE(back.ok()) << code << " " << text.toStdString();
            // The tolerance is 5e-7 or one millionth of the value, whichever is larger: 0.000031
            // is about 4.8e-7 from 3.0517578125e-05, within half a sixth decimal, and the relative
            // term covers values shown in exponent form, such as 2.5e15.
            EXPECT_NEAR(back.value, c.value, std::max(5e-7, std::fabs(c.value) * 1e-6)) << code;
        }
    }
    // In these examples significant keeps six significant digits: 0.000123456789 becomes
    // 0,000123457, while whole values keep all their digits with grouping.
    const QLocale german = displayLocaleOf(QStringLiteral("GER"));
    EXPECT_EQ(numberfield::significant(4e8, 6, german), QStringLiteral("400.000.000"));
    EXPECT_EQ(numberfield::significant(-2.5, 6, german), QStringLiteral("-2,5"));
    EXPECT_EQ(numberfield::significant(0.000123456789, 6, german), QStringLiteral("0,000123457"));
    EXPECT_EQ(numberfield::significant(9000.5, 6, german), QStringLiteral("9.000,5"));
    EXPECT_EQ(numberfield::significant(1e-30, 6, german), QStringLiteral("1e-30"));
    EXPECT_EQ(numberfield::whole(1000000, german), QStringLiteral("1.000.000"));
    EXPECT_EQ(numberfield::whole(1000000, displayLocaleOf(QStringLiteral("ENG"))), QStringLiteral("1,000,000"));
}

TEST(NumberField, FieldsAreNamedByTheirLabelAndRefusedWithFocus)
{
    LanguageScope german("GER");
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *label = new QLabel(QStringLiteral("Puffergröße:"));
    auto *edit = new QLineEdit;
    // With a buddy label, nameOf takes the label's text without its colon; the second edit has no
    // label and is named by its accessible name.
    label->setBuddy(edit);
    auto *named = new QLineEdit;
    named->setAccessibleName(QStringLiteral("CS_TO (2)"));
    for (QWidget *w : {static_cast<QWidget *>(label), static_cast<QWidget *>(edit), static_cast<QWidget *>(named)})
        layout->addWidget(w);
    EXPECT_EQ(numberfield::nameOf(edit), QStringLiteral("Puffergröße"));
    EXPECT_EQ(numberfield::nameOf(named), QStringLiteral("CS_TO (2)"));

    // take: a refused text leaves the value alone and says why in a box.
    QString shown;
    // take shows a modal box and waits on it; the zero-delay timer, started just before take,
    // fires inside that box's loop, keeps its text and accepts it so take can return.
    const auto answerBox = [&shown] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            shown = box->text();
            box->accept();
        }
    };
    numberfield::Field field;
    field.name = numberfield::nameOf(edit);
    field.min = 1;
    field.max = 1000;
    double value = -1.0;
    edit->setText(QStringLiteral("1.5"));
    QTimer::singleShot(0, answerBox);
    // A refused take leaves the value at its old -1 and selects the typed text in the edit so it
    // can be mended.
    EXPECT_FALSE(numberfield::take(edit, field, &value, &window));
    EXPECT_EQ(value, -1.0);
    EXPECT_TRUE(shown.startsWith(QString::fromUtf8("Puffergröße: \"1.5\" ist keine Zahl")))
        << shown.toStdString();
    EXPECT_EQ(edit->selectedText(), QStringLiteral("1.5"));
    edit->setText(QStringLiteral("1.000"));
    EXPECT_TRUE(numberfield::take(edit, field, &value, &window));
    EXPECT_EQ(value, 1000.0);

    // A spin box is read from the text typed, not from the value it last took.
    QSpinBox spin;
    spin.setRange(2, 9000000);
    // With group separators shown under the German default locale, 5000 is displayed as "5.000".
    spin.setGroupSeparatorShown(true);
    spin.setValue(5000);
    EXPECT_EQ(spin.text(), QStringLiteral("5.000"));
    field.min = 2;
    field.max = 9000000;
    field.whole = true;
    // Writing the inner line edit changes only the text; value() stays 5000, so the refusal that
    // follows can only come from the typed "1".
    spin.findChild<QLineEdit *>()->setText(QStringLiteral("1"));
    EXPECT_EQ(spin.value(), 5000);
    shown.clear();
    QTimer::singleShot(0, answerBox);
    EXPECT_FALSE(numberfield::take(&spin, field, &value, &window));
    EXPECT_EQ(shown, QString::fromUtf8("Puffergröße: 1 liegt außerhalb des Bereichs von 2 bis 9.000.000."));
    // German grouping reads "1.234.567" as 1234567, inside the 2 to 9.000.000 range.
    spin.findChild<QLineEdit *>()->setText(QStringLiteral("1.234.567"));
    EXPECT_TRUE(numberfield::take(&spin, field, &value, &window));
    EXPECT_EQ(value, 1234567.0);
}

TEST(NumberField, AWatchedSpinBoxSaysWhatItCannotTake)
{
    LanguageScope german("GER");
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *live = new QDoubleSpinBox;
    live->setRange(-100.0, 100.0);
    live->setValue(2.5);
    auto *kept = new QSpinBox;
    kept->setRange(2, 9000000);
    kept->setValue(4);
    layout->addWidget(live);
    layout->addWidget(kept);
    numberfield::Field value;
    value.name = QStringLiteral("Wert");
    value.min = -100.0;
    value.max = 100.0;
    numberfield::watch(live, value, &window);
    numberfield::Field depth;
    depth.name = QStringLiteral("Messwerte (N)");
    depth.min = 2;
    depth.max = 9000000;
    depth.whole = true;
    numberfield::watch(kept, depth, &window, numberfield::WatchMode::KeepForTake);

    QStringList shown;
    // A repeating 5 ms timer answers each box as it comes, since this test expects several
    // refusals and one single-shot timer would answer only one.
    QTimer boxes;
    QObject::connect(&boxes, &QTimer::timeout, [&shown] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            shown << box->text();
            box->accept();
        }
    });
    boxes.start(5);
    const auto returnIn = [](QAbstractSpinBox *box) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(box, &press);
    };
    // Runs twenty short rounds of the event loop so that boxes opened from deferred events appear
    // and get answered before the checks.
    const auto settle = [] {
        for (int i = 0; i < 20; ++i)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
    };

    // Taken as it changes: a German "1,5" is taken, "1.5" and "150" are refused by name.
    live->findChild<QLineEdit *>()->setText(QStringLiteral("1,5"));
    // In the default mode the German "1,5" is taken on Return and opens no box.
    returnIn(live);
    settle();
    EXPECT_DOUBLE_EQ(live->value(), 1.5);
    EXPECT_TRUE(shown.isEmpty()) << shown.join('|').toStdString();
    // "150" is above 100, so it is refused by the field's name and the value taken before, 1.5,
    // stays.
    live->findChild<QLineEdit *>()->setText(QStringLiteral("150"));
    returnIn(live);
    settle();
    EXPECT_EQ(shown, QStringList{QString::fromUtf8("Wert: 150 liegt außerhalb des Bereichs von -100 bis 100.")});
    EXPECT_DOUBLE_EQ(live->value(), 1.5) << "the value taken before stays";

    // Read when a button is pressed: leaving keeps the text for take, Return refuses at once.
    shown.clear();
    kept->findChild<QLineEdit *>()->setText(QStringLiteral("1"));
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    // In KeepForTake mode, leaving the box opens no box and keeps the typed "1"; Return then
    // refuses it at once.
    QApplication::sendEvent(kept, &out);
    settle();
    EXPECT_TRUE(shown.isEmpty());
    EXPECT_EQ(kept->cleanText(), QStringLiteral("1"));
    returnIn(kept);
    settle();
    EXPECT_EQ(shown, QStringList{QString::fromUtf8("Messwerte (N): 1 liegt außerhalb des Bereichs von 2 bis 9.000.000.")});
}
