#pragma once

#include "plot/xaxisrange.h"

#include <QDialog>
#include <QVector>

class QDateEdit;
class QLineEdit;
class QPushButton;
class QTimeEdit;

// Start, end and division time of the time axis, typed by the user. Numbers
// on a seconds axis, date and time editors on a date/time axis. Not modal;
// Apply is the plot view's.
class XAxisConfigDialog : public QDialog
{
    Q_OBJECT

public:
    XAxisConfigDialog(QWidget *parent, bool secondsAxis, double lower, double upper,
                      const QVector<double> &majorTicks);

    bool secondsAxis() const { return m_seconds; }
    // What the fields hold, checked (not yet bounded to the recording).
    XRangeInput input() const;
    // The number field of a refused input; none on a date/time axis.
    QLineEdit *edit(XRangeInput::Field field) const;

    QLineEdit *m_xStartEdit = nullptr;
    QLineEdit *m_xEndEdit = nullptr;
    QDateEdit *m_xStartDateEdit = nullptr;
    QDateEdit *m_xEndDateEdit = nullptr;
    QTimeEdit *m_xStartTimeEdit = nullptr;
    QTimeEdit *m_xEndTimeEdit = nullptr;
    QLineEdit *m_xDivisionEdit = nullptr;
    QPushButton *m_applyButton = nullptr;

signals:
    void applyRequested();

private:
    void makeDateTime(double value, QDateEdit **date, QTimeEdit **time);

    bool m_seconds;
};
