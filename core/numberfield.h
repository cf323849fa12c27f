#pragma once

// Numbers typed into the window's fields and shown in them, in the window's
// convention (the display locale that start-up makes the default, as the
// axes and read-outs use): "1.000,5" in German is one thousand and a half,
// "1.000" in English is one. A text that is no number in that convention,
// or a value outside the field's range, is refused with the field named; it
// is never read as 0 or as a number of another convention. Files never go
// through here: their numbers stay locale-free.

#include <QLocale>
#include <QString>

#include <limits>

class QAbstractSpinBox;
class QLineEdit;
class QWidget;

namespace numberfield {

// The bounds an axis may be given in a field: far beyond any channel's
// values, short of where fixed notation stops holding every digit.
constexpr double kAxisBoundLimit = 1e12;

// What a field takes, for reading and for its refusal.
struct Field
{
    QString name; // as its label names it
    double min = -std::numeric_limits<double>::max();
    double max = std::numeric_limits<double>::max();
    bool whole = false; // integers only
    bool emptyAllowed = false; // an empty field reads as Empty without refusal
    int decimals = -1; // the decimals the field holds; -1: any
};

struct Reading
{
    enum Status { Ok, Empty, NotANumber, NotWhole, TooManyDecimals, OutOfRange };
    Status status = Empty;
    double value = 0.0;
    QString refusal; // names the field; empty for Ok and an allowed Empty
    bool ok() const { return status == Ok; }
};

// The typed text read in the locale's convention: its decimal mark, its group
// mark only between groups of three, an optional exponent; blanks around it.
// A number beyond the double range ("1e400") lies outside the field's range.
Reading read(const QString &text, const Field &field, const QLocale &locale = QLocale());

// A value as a field shows it, to be typed over: fixed notation grouped by
// threes as the axes label it ("400.000.000", "0,000031"), at most `decimals`
// decimals with trailing zeros dropped. The exponent form only where fixed
// notation would lose the value: from 1e15 on, and for a value that is not 0
// below the last decimal.
QString text(double value, int decimals, const QLocale &locale = QLocale());
// The same with `digits` significant digits behind the point (whole digits
// are never cut).
QString significant(double value, int digits, const QLocale &locale = QLocale());
// A whole number grouped by threes: "1.000.000".
QString whole(qint64 value, const QLocale &locale = QLocale());

// The name of a field from its label's text: "Max:" -> "Max", "&Start:" ->
// "Start".
QString nameOfLabel(const QString &label);

// The name of a field for its refusal: its accessible name when it has one,
// else the text of the label that has it as buddy.
QString nameOf(const QWidget *field);

// Reads the field's text; a refusal is shown in a warning over `parent`, and
// the field gets the focus with its text selected. False on a refusal (and for
// an allowed empty field, whose value is left as it is).
bool take(QLineEdit *edit, const Field &field, double *value, QWidget *parent);
bool take(QAbstractSpinBox *box, const Field &field, double *value, QWidget *parent);
// Qt's spin boxes drop, key by key, what they cannot take ("1e3" becomes 13,
// a German "0.5" becomes 5), and go back to their last value when left with a
// text they cannot read. Watched, a box keeps every key typed and takes a
// value only when the text is committed (Return, leaving it, a step by key,
// wheel or arrow button), read whole by read(): in range and, for a
// QDoubleSpinBox, within its decimals, it becomes the box's value; otherwise
// it is refused. A box whose value is taken as it changes (Announce) says
// the refusal and keeps the text to be mended; a box read by take when a
// button is pressed (KeepForTake) keeps the text for take to refuse, and
// refuses at once on Return or a step.
enum class WatchMode { Announce, KeepForTake };
void watch(QAbstractSpinBox *box, const Field &field, QWidget *parent, WatchMode mode = WatchMode::Announce);
// A line edit whose text is applied on Return: a text that take would refuse
// is refused there and then, and the Return goes no further.
void watch(QLineEdit *edit, const Field &field, QWidget *parent);
// Shows a refusal as take does.
void refuse(const QString &message, QWidget *field, QWidget *parent);

} // namespace numberfield
