/*
 * Builds the overlap question as a column of group boxes: the message, the last and overlapping
 * time stamps, a checkable group with date and time edits, the time stamp to apply, and four
 * answer buttons. The apply label starts at the last time stamp. Date or time edits are merged
 * with the apply label's current value and accepted only when not earlier than the last time
 * stamp; otherwise reportError is called and the label stays. Any button stores its Answer and
 * accepts the dialog, so answer() tells callers which one was pressed.
 */
#include "recording/ui/overlapdialog.h"

#include "core/translation.h"

#include <QCalendarWidget>
#include <QDateEdit>
#include <QDateTime>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace {

// Single-letter fields parse without leading zeros and print without them, so a time of 07:04:09
// prints as 7:4:9.
const char kFormat[] = "yyyy-M-d H:m:s";

// The content widget, if any, is reparented into the box. With nullptr the box gets an empty
// vertical layout that the caller may replace.
QGroupBox *group(QVBoxLayout *column, const QString &title, QWidget *content, QWidget *parent)
{
    auto *box = new QGroupBox(title, parent);
    auto *layout = new QVBoxLayout(box);
    if (content) {
        content->setParent(box);
        layout->addWidget(content);
    }
    column->addWidget(box);
    return box;
}

// Local time is forced so that seconds since the epoch follow the local zone. Text that cannot be
// parsed gives an invalid QDateTime, which every caller checks.
QDateTime parse(const QString &text)
{
    QDateTime t = QDateTime::fromString(text, QLatin1String(kFormat));
    t.setTimeSpec(Qt::LocalTime);
    return t;
}

} // namespace

OverlapDialog::OverlapDialog(const QString &lastTimeStamp, const QString &overlappingTimeStamp, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowTitleHint)
{
    // The default reporter shows a critical box. It is a public member, so it can be replaced, and
    // applyIfNotBefore skips it when it is empty.
    reportError = [this](const QString &title, const QString &text) {
        QMessageBox::critical(this, title, text, QMessageBox::Ok);
    };

    auto *column = new QVBoxLayout(this);

    auto *message = new QLabel(tk("Tk:Evrin-Viewer:OVERLAP_ERROR_MSG"));
    message->setAlignment(Qt::AlignCenter);
    message->setWordWrap(true);
    group(column, tk("Tk:Evrin-Viewer:ERROR_TITLE"), message, this);

    m_lastLabel = new QLabel(lastTimeStamp);
    group(column, tk("Tk:Evrin-Viewer:OVERLAP_ERROR_LAST_TS"), m_lastLabel, this);
    group(column, tk("Tk:Evrin-Viewer:OVERLAP_ERROR_OL_TS"), new QLabel(overlappingTimeStamp), this);

    // The group starts unchecked, so Qt keeps the date and time edits disabled until the user
    // ticks it.
    m_newTimeGroup = group(column, tk("Tk:Evrin-Viewer:OVERLAP_ERROR_NEW_TS"), nullptr, this);
    m_newTimeGroup->setCheckable(true);
    m_newTimeGroup->setChecked(false);
    // group() gave the box a vertical layout. It is deleted first because a widget holds only one
    // layout, and the edits need to sit side by side.
    delete m_newTimeGroup->layout();
    auto *row = new QHBoxLayout(m_newTimeGroup);
    m_dateEdit = new QDateEdit(QDate::currentDate(), m_newTimeGroup);
    m_dateEdit->setCalendarPopup(true);
    QCalendarWidget *calendar = m_dateEdit->calendarWidget();
    calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    calendar->setDateEditEnabled(true);
    calendar->setGridVisible(true);
    calendar->setMaximumWidth(300);
    m_timeEdit = new QTimeEdit(QTime::currentTime(), m_newTimeGroup);
    row->addWidget(m_dateEdit);
    row->addWidget(m_timeEdit);

    // The apply label starts as the last time stamp, which is what applies if no new time is
    // picked.
    m_applyLabel = new QLabel(lastTimeStamp);
    group(column, tk("Tk:Evrin-Viewer:OVERLAP_ERROR_APPLY_TS"), m_applyLabel, this);

    auto *buttons = new QWidget(this);
    auto *buttonRow = new QHBoxLayout(buttons);
    // Buttons are laid out left to right in this order. m_buttons is indexed by Answer, whose
    // values 0 to 3 fit its four slots.
    const struct { Answer answer; const char *key; } order[] = {
        {ConfirmAll, "Tk:Evrin-Viewer:BUTTON_CONFIRM_ALL"},
        {Confirm, "Tk:Evrin-Viewer:BUTTON_CONFIRM"},
        {Skip, "Tk:Evrin-Viewer:BUTTON_SKIP"},
        {Abort, "Tk:Evrin-Viewer:BUTTON_ABORT"},
    };
    for (const auto &b : order) {
        auto *button = new QPushButton(tk(b.key), buttons);
        button->setAutoDefault(false);
        buttonRow->addWidget(button);
        m_buttons[b.answer] = button;
        const Answer a = b.answer;
        // a is captured by value, so each lambda keeps its own answer.
        connect(button, &QPushButton::clicked, this, [this, a] { answerWith(a); });
    }
    column->addWidget(buttons);

    // These are connected after the edits got their start values, so those values never reach the
    // apply label.
    connect(m_newTimeGroup, &QGroupBox::clicked, this, &OverlapDialog::errorSelectionChecked);
    connect(m_dateEdit, &QDateEdit::dateChanged, this, &OverlapDialog::errorCalendarSelectionChanged);
    connect(m_timeEdit, &QTimeEdit::timeChanged, this, &OverlapDialog::errorTimeEditChanged);

    setWindowTitle(tk("Tk:Evrin-Viewer:ERROR_TITLE"));
}

QPushButton *OverlapDialog::button(Answer a) const
{
    // Answers outside Confirm to ConfirmAll (0 to 3), such as NoAnswer, give nullptr instead of
    // reading past the array.
    return a >= Confirm && a <= ConfirmAll ? m_buttons[a] : nullptr;
}

QString OverlapDialog::lastText() const
{
    return m_lastLabel->text();
}

QString OverlapDialog::applyText() const
{
    return m_applyLabel->text();
}

// *seconds is written only on success; when the text does not parse, it is left unchanged and
// false is returned.
bool OverlapDialog::secondsOf(const QString &text, double *seconds)
{
    const QDateTime t = parse(text);
    if (!t.isValid())
        return false;
    *seconds = double(t.toSecsSinceEpoch());
    return true;
}

QString OverlapDialog::textOf(const QDateTime &time)
{
    return time.toString(QLatin1String(kFormat));
}

void OverlapDialog::keyPressEvent(QKeyEvent *event)
{
    // The event is accepted and not passed on, so QDialog::keyPressEvent never sees Escape and
    // never rejects the dialog.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void OverlapDialog::answerWith(Answer a)
{
    // The answer is stored before done(), so it is set when exec() returns. Every button accepts,
    // so exec()'s own result does not tell the answers apart.
    m_answer = a;
    done(QDialog::Accepted);
}

// Only unchecking acts: the apply label falls back to the last time stamp. Checking the group
// keeps the label until the date or time is edited.
void OverlapDialog::errorSelectionChecked(bool on)
{
    if (!on)
        m_applyLabel->setText(m_lastLabel->text());
}

void OverlapDialog::applyIfNotBefore(const QDateTime &candidate, const char *errorKey)
{
    // The floor is read again from the last label on each call; if either time fails to parse,
    // nothing changes.
    const QDateTime last = parse(m_lastLabel->text());
    if (!candidate.isValid() || !last.isValid())
        return;
    // The comparison is in whole seconds, so a candidate equal to the last time stamp is accepted.
    // For example, last 10:0:5 and candidate 10:0:4 is refused and the label keeps its value.
    if (candidate.toSecsSinceEpoch() < last.toSecsSinceEpoch()) {
        if (reportError)
            reportError(tk("Tk:Evrin-Viewer:ERROR_TITLE"), translateText(QLatin1String(errorKey)));
        return;
    }
    m_applyLabel->setText(textOf(candidate));
}

void OverlapDialog::errorCalendarSelectionChanged(const QDate &date)
{
    // The new date is combined with the time already applied, not the time edit's value, so a
    // refused time edit does not carry over into the date change.
    const QDateTime apply = parse(m_applyLabel->text());
    if (!apply.isValid())
        return;
    applyIfNotBefore(QDateTime(date, apply.time(), Qt::LocalTime), "Tk:Evrin-Viewer:OVERLAP_ERROR_ERROR_DATE");
}

void OverlapDialog::errorTimeEditChanged(const QTime &time)
{
    const QDateTime apply = parse(m_applyLabel->text());
    if (!apply.isValid())
        return;
    // Seconds only: the field shows no milliseconds.
    const QTime whole(time.hour(), time.minute(), time.second());
    // The whole-second time is paired with the applied date. For example, with 10:0:0 applied on
    // the last time stamp's date, picking 9:30:0 is refused with the time error.
    applyIfNotBefore(QDateTime(apply.date(), whole, Qt::LocalTime), "Tk:Evrin-Viewer:OVERLAP_ERROR_ERROR_TIME");
}
