#include "core/numberfield.h"

#include "core/translation.h"

#include <QAbstractSpinBox>
#include <QDoubleSpinBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QSpinBox>
#include <QTimer>

#include <cmath>

namespace numberfield {

namespace {

// Fixed notation holds every digit of a double below this.
constexpr double kFixedLimit = 1e15;

// How the locale writes a number, shown in the refusal as the example to follow.
QString example(const QLocale &locale)
{
    return locale.toString(1234.5, 'f', 1);
}

QString rangeText(double value, const QLocale &locale)
{
    return significant(value, 6, locale);
}

QString quoted(const QString &text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// "0.001" in German or "0,001" in English: the locale reads 1, but nobody
// writes 1 so; it is the other convention's decimal mark.
bool groupAfterLeadingZero(const QString &typed, const QLocale &locale)
{
    const int at = typed.startsWith(locale.negativeSign()) || typed.startsWith(locale.positiveSign()) ? 1 : 0;
    return typed.size() > at + 1 && typed.at(at) == locale.zeroDigit() && typed.at(at + 1) == locale.groupSeparator();
}

QString typedText(QAbstractSpinBox *box)
{
    if (auto *spin = qobject_cast<QSpinBox *>(box))
        return spin->cleanText();
    if (auto *spin = qobject_cast<QDoubleSpinBox *>(box))
        return spin->cleanText();
    return box->text();
}

// Looks at the text before the box interprets it (and drops what it cannot take).
class SpinBoxWatch : public QObject
{
public:
    SpinBoxWatch(QAbstractSpinBox *box, const Field &field, QWidget *parent, WatchMode mode)
        : QObject(box), m_box(box), m_field(field), m_parent(parent), m_mode(mode)
    {
        box->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_box || m_showing)
            return false;
        const bool leaving = event->type() == QEvent::FocusOut;
        const bool entered = event->type() == QEvent::KeyPress
                             && (static_cast<QKeyEvent *>(event)->key() == Qt::Key_Return
                                 || static_cast<QKeyEvent *>(event)->key() == Qt::Key_Enter);
        if (!leaving && !entered)
            return false;
        const Reading r = read(typedText(m_box), m_field, m_box->locale());
        if (r.ok() || r.refusal.isEmpty())
            return false;
        if (m_mode == WatchMode::KeepForTake) {
            // Left: the text stays for take. Return: refused at once.
            if (entered)
                refuse(r.refusal, m_box, m_parent ? m_parent.data() : m_box->window());
            return true;
        }
        // Shown once the box has handled the event: a message box inside a
        // focus change would take the focus it is changing.
        const QString message = r.refusal;
        QPointer<QAbstractSpinBox> box = m_box;
        QPointer<QWidget> parent = m_parent;
        m_showing = true;
        QTimer::singleShot(0, this, [this, message, box, parent] {
            if (box)
                refuse(message, box, parent ? parent.data() : box->window());
            m_showing = false;
        });
        return false;
    }

private:
    QAbstractSpinBox *m_box;
    Field m_field;
    QPointer<QWidget> m_parent;
    WatchMode m_mode;
    bool m_showing = false;
};

} // namespace

Reading read(const QString &typedText, const Field &field, const QLocale &locale)
{
    Reading r;
    const QString typed = typedText.trimmed();
    if (typed.isEmpty()) {
        r.status = Reading::Empty;
        if (!field.emptyAllowed)
            r.refusal = tk("Tk:Evrin-Viewer:FIELD_EMPTY").arg(field.name);
        return r;
    }
    bool ok = false;
    const double v = locale.toDouble(typed, &ok);
    if (!ok || !std::isfinite(v) || groupAfterLeadingZero(typed, locale)) {
        r.status = Reading::NotANumber;
        r.refusal = tk("Tk:Evrin-Viewer:FIELD_NOT_A_NUMBER").arg(field.name, quoted(typed), example(locale));
        return r;
    }
    if (field.whole && v != std::floor(v)) {
        r.status = Reading::NotWhole;
        r.refusal = tk("Tk:Evrin-Viewer:FIELD_NOT_WHOLE").arg(field.name, quoted(typed));
        return r;
    }
    if (v < field.min || v > field.max) {
        r.status = Reading::OutOfRange;
        const QString shown = field.whole ? text(v, 0, locale) : significant(v, 6, locale);
        r.refusal = tk("Tk:Evrin-Viewer:FIELD_OUT_OF_RANGE")
                        .arg(field.name, shown, rangeText(field.min, locale), rangeText(field.max, locale));
        r.value = v;
        return r;
    }
    r.status = Reading::Ok;
    r.value = v == 0.0 ? 0.0 : v; // no "-0" from a typed "-0"
    return r;
}

QString text(double value, int decimals, const QLocale &locale)
{
    if (!std::isfinite(value))
        return locale.toString(value);
    decimals = qBound(0, decimals, 15);
    const double magnitude = std::fabs(value);
    if (magnitude >= kFixedLimit || (magnitude > 0.0 && magnitude < 0.5 * std::pow(10.0, -decimals)))
        return locale.toString(value, 'g', 6);
    QString out = locale.toString(value, 'f', decimals);
    const QChar point = locale.decimalPoint();
    if (out.contains(point)) {
        while (out.endsWith(locale.zeroDigit()))
            out.chop(1);
        if (out.endsWith(point))
            out.chop(1);
    }
    if (out == QString(locale.negativeSign()) + locale.zeroDigit())
        out = locale.zeroDigit();
    return out;
}

QString significant(double value, int digits, const QLocale &locale)
{
    if (!std::isfinite(value) || value == 0.0)
        return text(value, 0, locale);
    const int whole = int(std::floor(std::log10(std::fabs(value)))) + 1;
    const int decimals = std::max(0, digits - whole);
    // Far below 1 fixed notation would be all zeros: the exponent form.
    if (decimals > 15)
        return locale.toString(value, 'g', digits);
    return text(value, decimals, locale);
}

QString whole(qint64 value, const QLocale &locale)
{
    return locale.toString(value);
}

QString nameOfLabel(const QString &label)
{
    QString name = label;
    name.remove(QLatin1Char('&'));
    name = name.trimmed();
    while (name.endsWith(QLatin1Char(':')))
        name.chop(1);
    return name.trimmed();
}

QString nameOf(const QWidget *field)
{
    if (!field->accessibleName().isEmpty())
        return nameOfLabel(field->accessibleName());
    for (const QLabel *label : field->window()->findChildren<QLabel *>())
        if (label->buddy() == field)
            return nameOfLabel(label->text());
    return QString();
}

void refuse(const QString &message, QWidget *field, QWidget *parent)
{
    QMessageBox::warning(parent, tk("Tk:Evrin-Viewer:WARNING_TITLE"), message, QMessageBox::Ok);
    if (field) {
        field->setFocus(Qt::OtherFocusReason);
        if (auto *edit = qobject_cast<QLineEdit *>(field))
            edit->selectAll();
        else if (auto *box = qobject_cast<QAbstractSpinBox *>(field))
            box->selectAll();
    }
}

bool take(QLineEdit *edit, const Field &field, double *value, QWidget *parent)
{
    const Reading r = read(edit->text(), field);
    if (!r.refusal.isEmpty())
        refuse(r.refusal, edit, parent);
    if (!r.ok())
        return false;
    *value = r.value;
    return true;
}

bool take(QAbstractSpinBox *box, const Field &field, double *value, QWidget *parent)
{
    // The text as typed: a spin box's value() still holds the last one it took.
    const Reading r = read(typedText(box), field, box->locale());
    if (!r.refusal.isEmpty())
        refuse(r.refusal, box, parent);
    if (!r.ok())
        return false;
    *value = r.value;
    return true;
}

void watch(QAbstractSpinBox *box, const Field &field, QWidget *parent, WatchMode mode)
{
    new SpinBoxWatch(box, field, parent, mode);
}

} // namespace numberfield
