// The math tool's number fields typed into key by key in each language: the
// block takes the whole text typed, or the field is named in a refusal and the
// block keeps its value.
#include "mathtool_fixture.h"

#include "common/languagetexts.h"
#include "core/language.h"
#include "core/numberfield.h"
#include "core/translation.h"

#include <QLineEdit>
#include <QTest>

#include <cmath>

namespace {

using testutil::LanguageScope;

using Probe = MathToolProbe;

// Ten rounds of event processing, each up to 20 ms, so that whatever Return set off, such as a
// refusal's message box, has been handled before the checks read the block or the seen messages.
void settle()
{
    for (int i = 0; i < 10; ++i)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Replaces the widget's text by `text`, one key at a time, and presses Return.
void typeAndReturn(QWidget *w, const char *text)
{
    w->setFocus();
    if (auto *box = qobject_cast<QAbstractSpinBox *>(w))
        box->selectAll();
    else if (auto *edit = qobject_cast<QLineEdit *>(w))
        edit->selectAll();
    // Backspace removes the selected text, so the field then holds only what keyClicks types; for
    // "" the field is left empty, which the Empty case needs.
    QTest::keyClick(w, Qt::Key_Backspace);
    QTest::keyClicks(w, QString::fromLatin1(text));
    QTest::keyClick(w, Qt::Key_Return);
    settle();
}

// How a typed text ends: Taken, or the reason for the refusal; refusalOf turns each reason into
// its message key.
enum Why { Taken, NaN, NotWhole, Decimals, Range, Empty };

// The refusal of `why` for a field, split around the text typed: the
// message must start with the first part and end with the second.
QPair<QString, QString> refusalOf(Why why, const QString &field, const QString &typed)
{
    // A control character is passed where the typed text goes, so that the finished message can be
    // split at its place.
    const QString mark = QStringLiteral("\x01");
    QString whole;
    switch (why) {
    case NaN:
        // The third argument is 1234.5 as the current QLocale writes it, so the expected example
        // follows the language in force.
        whole = tk("Tk:Evrin-Viewer:FIELD_NOT_A_NUMBER").arg(field, mark, QLocale().toString(1234.5, 'f', 1));
        break;
    case NotWhole:
        whole = tk("Tk:Evrin-Viewer:FIELD_NOT_WHOLE").arg(field, mark);
        break;
    case Decimals:
        // The 2 is the number of decimals the decimal fields allow, as Typed notes.
        whole = tk("Tk:Evrin-Viewer:FIELD_TOO_MANY_DECIMALS").arg(field, mark).arg(2);
        break;
    case Range:
        // The value as the field reads it, then the range.
        whole = tk("Tk:Evrin-Viewer:FIELD_OUT_OF_RANGE").arg(field, mark, QStringLiteral("\x02"), QStringLiteral("\x03"));
        // Cut just after the mark: the value and range that follow are not predicted, so the end
        // part returned below is empty and only the start is matched.
        whole = whole.left(whole.indexOf(mark) + 1);
        break;
    case Empty:
        // This refusal names only the field, so the whole message is the start to match and
        // nothing is checked at the end.
        return {tk("Tk:Evrin-Viewer:FIELD_EMPTY").arg(field), QString()};
    case Taken:
        break;
    }
    const int at = whole.indexOf(mark);
    // A range refusal shows the value as the field reads it, not the quoted typed text, so nothing
    // is appended for it.
    const QString quoted = why == Range ? QString() : QLatin1Char('"') + typed + QLatin1Char('"');
    // E.g. NotWhole for "0.5": the text before the mark plus "0.5" in quotes must start the
    // message, and the text after the mark must end it.
    return {whole.left(at) + quoted, whole.mid(at + 1)};
}

// One typed text with its outcome for each kind of field and language; the German columns also
// serve Portuguese.
struct Typed
{
    const char *text;
    double value; // when taken
    Why wholeEng, wholeGer; // buffer size: 2 to 9.000.000
    Why decimalEng, decimalGer; // offset, amplification, constant: -100 to 100, 2 decimals
};

// The cases the window was seen to get wrong, and their neighbours.
// Portuguese writes numbers as German does.
const Typed kTyped[] = {
    {"1e3", 1000, Taken, Taken, Range, Range},
    {"0.5", 0.5, NotWhole, NaN, Taken, NaN},
    {"0,5", 0.5, NaN, NotWhole, NaN, Taken},
    {"1.000,5", 0, NaN, NotWhole, NaN, Range},
    {"0,001", 0, NaN, NotWhole, NaN, Decimals},
    {"abc", 0, NaN, NaN, NaN, NaN},
    {"", 0, Empty, Empty, Empty, Empty},
    {"1e7", 0, Range, Range, Range, Range},
    {"-1e1", -10, Range, Range, Taken, Taken},
};

struct FieldOf
{
    const char *label;
    std::function<QAbstractSpinBox *(MathTool &)> box;
    std::function<double(const DiagramItem &)> held;
    // True picks the buffer-size columns of Typed, false the decimal columns.
    bool whole;
};

} // namespace

TEST(MathToolTyped, EveryBlockFieldTakesOrRefusesTheWholeTextInEachLanguage)
{
    const FieldOf fields[] = {
        {"Tk:Evrin-Viewer:MATH_TOOL_BUFFER_SIZE", [](MathTool &t) { return Probe::bufferSizeSpin(t); },
         [](const DiagramItem &b) { return double(b.bufferSize()); }, true},
        {"Tk:Evrin-Viewer:MATH_TOOL_AMPLIFY", [](MathTool &t) { return Probe::valueSpin(t); },
         [](const DiagramItem &b) { return double(b.amplifier()); }, false},
        {"Tk:Tokens:OFFSET", [](MathTool &t) { return Probe::offsetSpin(t); },
         [](const DiagramItem &b) { return double(b.offset()); }, false},
    };
    for (const char *code : {"ENG", "GER", "PTB"}) {
        LanguageScope language(code);
        // Only ENG reads the English columns; GER and PTB both take the German ones.
        const bool english = code[0] == 'E';
        MathToolFolder folder;
        MathTool tool(folder.settings.get(), folder.path());
        tool.show();
        // The effective result shows a field of each kind.
        auto *block = new DiagramItem(calc::EffectiveResult, nullptr);
        tool.scene()->addItem(block);
        block->setPos(400, 300);
        // The double-click opens the block's settings, whose spin boxes the probes return.
        sceneDoubleClick(*tool.scene(), block);
        for (const FieldOf &f : fields) {
            // The refusal names the field by the name numberfield derives from its translated
            // label.
            const QString name = numberfield::nameOfLabel(tk(f.label));
            for (const Typed &t : kTyped) {
                SCOPED_TRACE(std::string(code) + " " + f.label + " \"" + t.text + "\"");
                QAbstractSpinBox *box = f.box(tool);
                ASSERT_NE(box, nullptr);
                const double before = f.held(*block);
                // E.g. "1.000,5" typed in GER into the offset reads as 1000.5, beyond 100, so
                // Range; in ENG it is not a number at all.
                const Why why = f.whole ? (english ? t.wholeEng : t.wholeGer) : (english ? t.decimalEng : t.decimalGer);
                MessageBoxCloser boxes;
                typeAndReturn(box, t.text);
                if (why == Taken) {
                    EXPECT_TRUE(boxes.seen.isEmpty()) << boxes.seen.join('|').toStdString();
                    // The expected value is rounded to float first; 1000, 0.5 and -10 are exact
                    // either way.
                    EXPECT_EQ(f.held(*block), float(t.value));
                } else {
                    ASSERT_EQ(boxes.seen.size(), 1);
                    const auto expected = refusalOf(why, name, QString::fromLatin1(t.text));
                    EXPECT_TRUE(boxes.seen.first().startsWith(expected.first)) << boxes.seen.first().toStdString();
                    EXPECT_TRUE(boxes.seen.first().endsWith(expected.second)) << boxes.seen.first().toStdString();
                    EXPECT_EQ(f.held(*block), before) << "the block keeps its value";
                    // The refused text stays in the field as typed, not reset to the old value.
                    EXPECT_EQ(box->findChild<QLineEdit *>()->text(), QLatin1String(t.text)) << "kept to be mended";
                }
            }
        }
        // Typed texts that are taken are shown as the language writes them.
        typeAndReturn(Probe::bufferSizeSpin(tool), "1e6");
        // The taken value is shown again with the language's group separators, whatever form it
        // was typed in.
        EXPECT_EQ(Probe::bufferSizeSpin(tool)->text(), english ? QStringLiteral("1,000,000") : QStringLiteral("1.000.000"));
        EXPECT_EQ(block->bufferSize(), 1000000);
    }
}

TEST(MathToolTyped, TheFontSizeIsReadWholeAndRefusedByName)
{
    LanguageScope language("GER");
    MathToolFolder folder;
    MathTool tool(folder.settings.get(), folder.path());
    tool.show();
    // In this mode the click at (100, 100) places one text item, checked next.
    tool.scene()->setMode(DiagramScene::PlaceTextMode);
    sceneClick(*tool.scene(), {100, 100});
    ASSERT_EQ(itemsOfType<DiagramTextItem>(*tool.scene()).size(), 1);
    DiagramTextItem *text = itemsOfType<DiagramTextItem>(*tool.scene()).first();
    text->setPlainText(QStringLiteral("Notiz"));
    tool.scene()->clearSelection();
    // Only this item is selected, so the font-size box acts on it.
    text->setSelected(true);
    QComboBox *combo = Probe::fontSizeBox(tool);
    // Kept to show that no typed size is appended to the list.
    const int items = combo->count();
    struct Case
    {
        const char *typed;
        int size; // 0: refused
    };
    // A size of 0 marks a refusal: in German "1,5e1" reads as 15, while "100", "0,5", "abc" and ""
    // are each refused.
    const Case cases[] = {{"1e1", 10}, {"13", 13}, {"1,5e1", 15}, {"abc", 0}, {"100", 0}, {"0,5", 0}, {"", 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        const int before = text->font().pointSize();
        MessageBoxCloser boxes;
        typeAndReturn(combo->lineEdit(), c.typed);
        if (c.size) {
            EXPECT_TRUE(boxes.seen.isEmpty()) << boxes.seen.join('|').toStdString();
            EXPECT_EQ(text->font().pointSize(), c.size);
        } else {
            ASSERT_EQ(boxes.seen.size(), 1) << boxes.seen.join('|').toStdString();
            // The German refusal starts with the field's name and a colon, whatever the reason.
            EXPECT_TRUE(boxes.seen.first().startsWith(QString::fromUtf8("Schriftgröße: ")))
                << boxes.seen.first().toStdString();
            EXPECT_EQ(text->font().pointSize(), before);
        }
        EXPECT_EQ(combo->count(), items) << "typed sizes are not added to the list";
    }
}
