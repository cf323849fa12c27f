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
#include <QValidator>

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

// Takes every key: the text is read whole when it is committed.
class EveryKey : public QValidator
{
public:
    EveryKey(const Field &field, const QLocale &locale, QObject *parent)
        : QValidator(parent), m_field(field), m_locale(locale)
    {
    }
    State validate(QString &input, int &) const override
    {
        return read(input, m_field, m_locale).ok() ? Acceptable : Intermediate;
    }

private:
    Field m_field;
    QLocale m_locale;
};

// Sets the box to the value read: what it shows and emits is what was typed.
void setBoxValue(QAbstractSpinBox *box, double value)
{
    if (auto *spin = qobject_cast<QSpinBox *>(box))
        spin->setValue(int(value));
    else if (auto *spin = qobject_cast<QDoubleSpinBox *>(box))
        spin->setValue(value);
}

bool isStep(const QEvent *event)
{
    switch (event->type()) {
    case QEvent::Wheel:
    case QEvent::MouseButtonPress: // the arrow buttons: the text area is the line edit's
        return true;
    case QEvent::KeyPress:
        switch (static_cast<const QKeyEvent *>(event)->key()) {
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
            return true;
        default:
            return false;
        }
    default:
        return false;
    }
}

bool isReturn(const QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    const int key = static_cast<const QKeyEvent *>(event)->key();
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

// Reads the box's text whole when it is committed, before the box reads it
// its own way.
class SpinBoxWatch : public QObject
{
public:
    SpinBoxWatch(QAbstractSpinBox *box, const Field &field, QWidget *parent, WatchMode mode)
        : QObject(box), m_box(box), m_field(field), m_parent(parent), m_mode(mode)
    {
        if (auto *spin = qobject_cast<QDoubleSpinBox *>(box))
            m_field.decimals = spin->decimals();
        // A value only when committed: "1" of "1e3" is never taken on its own.
        box->setKeyboardTracking(false);
        if (auto *edit = box->findChild<QLineEdit *>(QString(), Qt::FindDirectChildrenOnly))
            edit->setValidator(new EveryKey(m_field, box->locale(), edit));
        box->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_box)
            return false;
        const bool leaving = event->type() == QEvent::FocusOut;
        const bool entered = isReturn(event);
        const bool step = isStep(event);
        if (!leaving && !entered && !step)
            return false;
        const Reading r = read(typedText(m_box), m_field, m_box->locale());
        if (r.ok()) {
            setBoxValue(m_box, r.value);
            return false;
        }
        if (leaving) {
            // The box would go back to its last value without a word (or
            // read what it can of the text): the text stays. Said when the
            // user leaves it, not when the window loses the focus (to the
            // refusal's own box among others); a box read by take is
            // refused by take.
            const auto reason = static_cast<QFocusEvent *>(event)->reason();
            const bool left = reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason;
            if (m_mode == WatchMode::Announce && left && !m_showing && !r.refusal.isEmpty())
                refuseLater(r.refusal);
            return true;
        }
        if (!m_showing && !r.refusal.isEmpty())
            refuseNow(r.refusal);
        return true;
    }

private:
    QWidget *parentWidget() const { return m_parent ? m_parent.data() : m_box->window(); }

    void refuseNow(const QString &message)
    {
        m_showing = true;
        refuse(message, m_box, parentWidget());
        m_showing = false;
    }

    // A message box inside a focus change would take the focus it is changing.
    void refuseLater(const QString &message)
    {
        QPointer<QAbstractSpinBox> box = m_box;
        m_showing = true;
        QTimer::singleShot(0, this, [this, message, box] {
            if (box)
                refuse(message, box, parentWidget());
            m_showing = false;
        });
    }

    QAbstractSpinBox *m_box;
    Field m_field;
    QPointer<QWidget> m_parent;
    WatchMode m_mode;
    bool m_showing = false;
};

// Refuses on Return what take would refuse, before anything reads it.
class LineEditWatch : public QObject
{
public:
    LineEditWatch(QLineEdit *edit, const Field &field, QWidget *parent)
        : QObject(edit), m_edit(edit), m_field(field), m_parent(parent)
    {
        edit->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_edit || !isReturn(event))
            return false;
        const Reading r = read(m_edit->text(), m_field, m_edit->locale());
        if (r.ok() || r.refusal.isEmpty())
            return false;
        refuse(r.refusal, m_edit, m_parent ? m_parent.data() : m_edit->window());
        return true;
    }

private:
    QLineEdit *m_edit;
    Field m_field;
    QPointer<QWidget> m_parent;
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
    if (!ok && std::isinf(v)) {
        // A number, but beyond any a double holds.
        r.status = Reading::OutOfRange;
        r.refusal = tk("Tk:Evrin-Viewer:FIELD_OUT_OF_RANGE")
                        .arg(field.name, typed, rangeText(field.min, locale), rangeText(field.max, locale));
        r.value = v;
        return r;
    }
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
    // More decimals than the field holds would be rounded away.
    if (field.decimals >= 0 && !field.whole) {
        const double scale = std::pow(10.0, field.decimals);
        if (std::fabs(v) < 1e15 / scale && std::round(v * scale) / scale != v) {
            r.status = Reading::TooManyDecimals;
            r.refusal = tk("Tk:Evrin-Viewer:FIELD_TOO_MANY_DECIMALS").arg(field.name, quoted(typed)).arg(field.decimals);
            return r;
        }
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

void watch(QLineEdit *edit, const Field &field, QWidget *parent)
{
    new LineEditWatch(edit, field, parent);
}

} // namespace numberfield
