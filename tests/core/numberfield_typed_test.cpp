// Spin boxes typed into key by key, as a user types: the whole text typed is
// taken or refused with the field named, never what Qt's own validation left
// of it.
#include "common/languagetexts.h"
#include "core/language.h"
#include "core/numberfield.h"
#include "core/translation.h"

#include <QApplication>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>

#include <cmath>

namespace {

using testutil::LanguageScope;

using numberfield::Reading;

// Answers every message box and keeps its text.
class Boxes
{
public:
    Boxes()
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                shown << box->text();
                box->accept();
            }
        });
        m_timer.start(5);
    }
    QStringList shown;

private:
    QTimer m_timer;
};

void settle()
{
    for (int i = 0; i < 10; ++i)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Replaces the box's text by `text`, one key at a time.
void typeInto(QAbstractSpinBox *box, const char *text)
{
    box->setFocus();
    box->selectAll();
    QTest::keyClick(box, Qt::Key_Backspace);
    QTest::keyClicks(box, QString::fromLatin1(text));
}

// A value taken, or a refusal of this kind.
struct Outcome
{
    double value = 0.0;
    Reading::Status why = Reading::Ok;
};
Outcome taken(double v)
{
    return {v, Reading::Ok};
}
Outcome refused(Reading::Status why)
{
    return {0.0, why};
}

struct Typed
{
    const char *text;
    Outcome wholeEng, wholeGer; // buffer-size kind: 2 to 9.000.000
    Outcome decimalEng, decimalGer; // offset kind: -100 to 100, 2 decimals
};

const auto NaN = refused(Reading::NotANumber);
const auto Range = refused(Reading::OutOfRange);
const auto NotWhole = refused(Reading::NotWhole);
const auto Decimals = refused(Reading::TooManyDecimals);
const auto Empty = refused(Reading::Empty);

// Portuguese writes numbers as German does.
const Typed kTyped[] = {
    {"1e3", taken(1000), taken(1000), Range, Range},
    {"0.5", NotWhole, NaN, taken(0.5), NaN},
    {"0,5", NaN, NotWhole, NaN, taken(0.5)},
    {"1.000,5", NaN, NotWhole, NaN, Range},
    {"1,000.5", NotWhole, NaN, Range, NaN},
    {"0,001", NaN, NotWhole, NaN, Decimals},
    {"-2,25", NaN, NotWhole, NaN, taken(-2.25)},
    {"1.234.567", NaN, taken(1234567), NaN, Range},
    {"abc", NaN, NaN, NaN, NaN},
    {"", Empty, Empty, Empty, Empty},
    {"1", Range, Range, taken(1), taken(1)},
    {"9000001", Range, Range, Range, Range},
    {"1e400", Range, Range, Range, Range},
};

enum class Kind { Whole, Decimal };

struct Box
{
    QAbstractSpinBox *box;
    numberfield::Field field;
};

Box makeBox(Kind kind, QWidget *window)
{
    numberfield::Field field;
    if (kind == Kind::Whole) {
        auto *spin = new QSpinBox(window);
        spin->setRange(2, 9000000);
        spin->setGroupSeparatorShown(true);
        spin->setValue(4);
        field.name = QStringLiteral("Buffer");
        field.min = 2;
        field.max = 9000000;
        field.whole = true;
        return {spin, field};
    }
    auto *spin = new QDoubleSpinBox(window);
    spin->setRange(-100.0, 100.0);
    spin->setValue(2.5);
    field.name = QStringLiteral("Offset");
    field.min = -100.0;
    field.max = 100.0;
    field.decimals = 2;
    return {spin, field};
}

double valueOf(QAbstractSpinBox *box)
{
    if (auto *spin = qobject_cast<QSpinBox *>(box))
        return spin->value();
    return static_cast<QDoubleSpinBox *>(box)->value();
}

} // namespace

// Every typed text × both kinds of box × both ways a box is read × the three
// languages: the value taken is the whole text's, a refusal names the field
// and what was typed, and a refused text stays in the box to be mended.
TEST(NumberFieldTyped, SpinBoxesTakeOrRefuseTheWholeTextTyped)
{
    for (const char *code : {"ENG", "GER", "PTB"}) {
        LanguageScope language(code);
        const bool english = code[0] == 'E';
        for (const Kind kind : {Kind::Whole, Kind::Decimal}) {
            for (const numberfield::WatchMode mode :
                 {numberfield::WatchMode::Announce, numberfield::WatchMode::KeepForTake}) {
                for (const Typed &t : kTyped) {
                    const bool announce = mode == numberfield::WatchMode::Announce;
                    SCOPED_TRACE(std::string(code) + (kind == Kind::Whole ? " whole" : " decimal")
                                 + (announce ? " announce" : " take") + " \"" + t.text + "\"");
                    const Outcome expected = kind == Kind::Whole ? (english ? t.wholeEng : t.wholeGer)
                                                                 : (english ? t.decimalEng : t.decimalGer);
                    QWidget window;
                    auto *layout = new QVBoxLayout(&window);
                    Box b = makeBox(kind, &window);
                    layout->addWidget(b.box);
                    window.show();
                    const double before = valueOf(b.box);
                    numberfield::watch(b.box, b.field, &window, mode);
                    const char *signal = kind == Kind::Whole ? SIGNAL(valueChanged(int)) : SIGNAL(valueChanged(double));
                    QSignalSpy changes(b.box, signal);
                    Boxes boxes;

                    typeInto(b.box, t.text);
                    EXPECT_EQ(changes.count(), 0) << "nothing is taken while typing";
                    // Every key kept, whatever the box makes of it.
                    EXPECT_EQ(b.box->findChild<QLineEdit *>()->text(), QLatin1String(t.text));

                    double value = before;
                    bool took = false;
                    if (announce) {
                        QTest::keyClick(b.box, Qt::Key_Return);
                        settle();
                        took = boxes.shown.isEmpty();
                        value = valueOf(b.box);
                    } else {
                        took = numberfield::take(b.box, b.field, &value, &window);
                        settle();
                    }
                    const Reading whole = numberfield::read(QString::fromLatin1(t.text), b.field);
                    if (expected.why == Reading::Ok) {
                        EXPECT_TRUE(took) << boxes.shown.join('|').toStdString();
                        EXPECT_TRUE(boxes.shown.isEmpty());
                        EXPECT_DOUBLE_EQ(value, expected.value);
                        if (announce) {
                            EXPECT_EQ(changes.count(), expected.value == before ? 0 : 1);
                            EXPECT_DOUBLE_EQ(changes.isEmpty() ? before : changes.last().at(0).toDouble(),
                                             expected.value);
                        }
                    } else {
                        EXPECT_FALSE(took);
                        EXPECT_EQ(whole.status, expected.why) << whole.refusal.toStdString();
                        ASSERT_EQ(boxes.shown.size(), 1);
                        EXPECT_EQ(boxes.shown.first(), whole.refusal);
                        EXPECT_TRUE(boxes.shown.first().startsWith(b.field.name + QStringLiteral(": ")));
                        EXPECT_FALSE(boxes.shown.first().contains(QLatin1String("Tk:")));
                        EXPECT_DOUBLE_EQ(valueOf(b.box), before) << "the value taken before stays";
                        EXPECT_EQ(changes.count(), 0);
                        EXPECT_EQ(b.box->findChild<QLineEdit *>()->text(), QLatin1String(t.text))
                            << "the text stays to be mended";
                    }
                }
            }
        }
    }
}

// Leaving a box, or stepping it, commits the text as Return does.
TEST(NumberFieldTyped, LeavingOrSteppingABoxCommitsTheWholeText)
{
    LanguageScope german("GER");
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    Box offset = makeBox(Kind::Decimal, &window);
    Box depth = makeBox(Kind::Whole, &window);
    layout->addWidget(offset.box);
    layout->addWidget(depth.box);
    window.show();
    QApplication::setActiveWindow(&window);
    numberfield::watch(offset.box, offset.field, &window);
    numberfield::watch(depth.box, depth.field, &window, numberfield::WatchMode::KeepForTake);
    Boxes boxes;

    typeInto(offset.box, "0,5");
    depth.box->setFocus(Qt::TabFocusReason);
    settle();
    EXPECT_TRUE(boxes.shown.isEmpty()) << boxes.shown.join('|').toStdString();
    EXPECT_DOUBLE_EQ(valueOf(offset.box), 0.5);

    // A German "0.5" is no number: said when the box is left, and kept.
    typeInto(offset.box, "0.5");
    depth.box->setFocus(Qt::TabFocusReason);
    settle();
    ASSERT_EQ(boxes.shown.size(), 1);
    EXPECT_TRUE(boxes.shown.first().startsWith(QStringLiteral("Offset: \"0.5\" ist keine Zahl")))
        << boxes.shown.first().toStdString();
    EXPECT_DOUBLE_EQ(valueOf(offset.box), 0.5);
    EXPECT_EQ(offset.box->findChild<QLineEdit *>()->text(), QStringLiteral("0.5"));

    // The step goes from the value typed, not from the one before.
    boxes.shown.clear();
    typeInto(offset.box, "1e1");
    QTest::keyClick(offset.box, Qt::Key_Up);
    settle();
    EXPECT_TRUE(boxes.shown.isEmpty()) << boxes.shown.join('|').toStdString();
    EXPECT_DOUBLE_EQ(valueOf(offset.box), 11.0);

    // A box read by take keeps what it cannot take when left, and says it
    // when stepped.
    typeInto(depth.box, "0,001");
    offset.box->setFocus(Qt::TabFocusReason);
    settle();
    EXPECT_TRUE(boxes.shown.isEmpty());
    EXPECT_EQ(depth.box->findChild<QLineEdit *>()->text(), QStringLiteral("0,001"));
    QTest::keyClick(depth.box, Qt::Key_Up);
    settle();
    ASSERT_EQ(boxes.shown.size(), 1);
    EXPECT_EQ(boxes.shown.first(), QStringLiteral("Buffer: \"0,001\" ist keine ganze Zahl."));
    EXPECT_EQ(valueOf(depth.box), 4);
}
