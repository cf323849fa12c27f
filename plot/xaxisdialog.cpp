/*
 * Builds the modeless x-axis dialog and reads it back. On a seconds axis, the constructor puts
 * plain number fields at each end. On a date/time axis, it puts a date editor with its own
 * calendar popup and a millisecond time editor at each end. Both kinds get a division field in
 * milliseconds. Apply only emits applyRequested. input() then turns the fields into a checked
 * XRangeInput through the xaxisrange helpers. edit() maps a refused field back to its widget so
 * the refusal can point at it.
 */
#include "plot/xaxisdialog.h"

#include "core/displayformat.h"
#include "core/translation.h"

#include <QCalendarWidget>
#include <QDateEdit>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimeEdit>

namespace {

// Typed in the window's convention and read when applied: what cannot be
// read is refused then, with the field named.
QLineEdit *numberEdit(const QString &text, QWidget *parent)
{
    return new QLineEdit(text, parent);
}

} // namespace

XAxisConfigDialog::XAxisConfigDialog(QWidget *parent, bool secondsAxis, double lower, double upper,
                                     const QVector<double> &majorTicks)
    : QDialog(parent)
    , m_seconds(secondsAxis)
{
    // Closing frees the dialog and every editor and calendar parented to it.
    setAttribute(Qt::WA_DeleteOnClose);
    auto *startLabel = new QLabel(tk("Tk:Evrin-Viewer:START_TIME"));
    auto *endLabel = new QLabel(tk("Tk:Evrin-Viewer:END_TIME"));
    auto *divisionLabel = new QLabel(tk("Tk:Evrin-Viewer:DIVISION_TIME"));
    m_applyButton = new QPushButton(tk("Tk:Evrin-Viewer:BUTTON_APPLY"));
    connect(m_applyButton, &QPushButton::clicked, this, &XAxisConfigDialog::applyRequested);

    // The field starts at the current tick spacing. When the laid step is not positive, it shows
    // 100, which is 0.1 s.
    m_xDivisionEdit = numberEdit(xAxisNumberText(xAxisDivisionMs(majorTicks)), this);

    auto *grid = new QGridLayout(this);
    grid->addWidget(startLabel, 0, 0);
    grid->addWidget(endLabel, 1, 0);
    grid->addWidget(divisionLabel, 2, 0);
    if (m_seconds) {
        m_xStartEdit = numberEdit(xAxisNumberText(lower), this);
        m_xEndEdit = numberEdit(xAxisNumberText(upper), this);
        grid->addWidget(m_xStartEdit, 0, 1);
        grid->addWidget(m_xEndEdit, 1, 1);
    } else {
        makeDateTime(lower, &m_xStartDateEdit, &m_xStartTimeEdit);
        makeDateTime(upper, &m_xEndDateEdit, &m_xEndTimeEdit);
        grid->addWidget(m_xStartDateEdit, 0, 1);
        grid->addWidget(m_xStartTimeEdit, 0, 2);
        grid->addWidget(m_xEndDateEdit, 1, 1);
        grid->addWidget(m_xEndTimeEdit, 1, 2);
    }
    grid->addWidget(m_xDivisionEdit, 2, 1);
    grid->addWidget(m_applyButton, 3, 1);
    setWindowFlags(windowFlags() | Qt::CustomizeWindowHint);
    setWindowTitle(tk("Tk:Evrin-Viewer:MENU_X_AXIS_CONF"));
}

void XAxisConfigDialog::makeDateTime(double value, QDateEdit **date, QTimeEdit **time)
{
    // The axis value is split into local date and time, rounded to the millisecond. Each end gets
    // its own calendar, parented to the dialog.
    const QDateTime dt = xAxisDateTime(value);
    auto *calendar = new QCalendarWidget(this);
    calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    calendar->setDateEditEnabled(true);
    calendar->setGridVisible(true);
    calendar->setMaximumWidth(300);
    *date = new QDateEdit(dt.date(), this);
    // Date and milliseconds written as the title above the plot writes them.
    (*date)->setDisplayFormat(display::datePattern());
    (*date)->setCalendarPopup(true);
    (*date)->setCalendarWidget(calendar);
    *time = new QTimeEdit(this);
    (*time)->setDisplayFormat(QStringLiteral("HH:mm:ss") + QLocale().decimalPoint() + QStringLiteral("zzz"));
    (*time)->setTime(dt.time());
}

XRangeInput XAxisConfigDialog::input() const
{
    // On a seconds axis, all three texts are parsed, and any of them can be refused by name.
    if (m_seconds)
        return parseXRange(m_xStartEdit->text(), m_xEndEdit->text(), m_xDivisionEdit->text());
    // On a date/time axis, start and end come from the editors as numbers, so only the division
    // text can be refused with a field named.
    return checkXRange(xAxisSeconds(m_xStartDateEdit->date(), m_xStartTimeEdit->time()),
                       xAxisSeconds(m_xEndDateEdit->date(), m_xEndTimeEdit->time()), m_xDivisionEdit->text());
}

QLineEdit *XAxisConfigDialog::edit(XRangeInput::Field field) const
{
    switch (field) {
    // On a date/time axis, start and end give null here, because only number fields exist.
    case XRangeInput::StartField: return m_xStartEdit;
    case XRangeInput::EndField: return m_xEndEdit;
    case XRangeInput::DivisionField: return m_xDivisionEdit;
    case XRangeInput::NoField: break;
    }
    return nullptr;
}
