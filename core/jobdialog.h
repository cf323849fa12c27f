#pragma once

#include <QDialog>

// The dialog of a running job. It has no close box, and Escape would end it
// while its worker still runs, so only the job's finish slot closes it.
class JobDialog : public QDialog
{
public:
    explicit JobDialog(QWidget *parent, Qt::WindowFlags flags = Qt::Dialog | Qt::FramelessWindowHint
                                                                   | Qt::WindowTitleHint);

protected:
    void keyPressEvent(QKeyEvent *event) override;
};
