#pragma once

// Drives the modal dialogs of a test that goes through the main window.
#include "common/testutil.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

#include <functional>

// Drives the modal dialogs: message boxes are answered with Ok and kept; any
// other modal dialog is handed once to `onDialog`, which may open nested
// boxes (answered while it runs).
class ModalDriver : public QObject
{
public:
    std::function<void(QDialog *)> onDialog;
    QStringList boxes;
    // The answer every box gets (a question's Yes or No; Ok for the others).
    QMessageBox::StandardButton answer = QMessageBox::Ok;

    ModalDriver()
    {
        // Two timers: a timer does not fire again while its own slot runs,
        // and onDialog runs nested loops for the boxes it raises.
        connect(&m_boxTimer, &QTimer::timeout, this, [this] {
            for (QWidget *w : QApplication::topLevelWidgets()) {
                auto *box = qobject_cast<QMessageBox *>(w);
                if (box && box->isVisible()) {
                    boxes.append(box->text());
                    if (QAbstractButton *button = box->button(answer))
                        button->click();
                    else
                        box->done(answer);
                    return;
                }
            }
        });
        connect(&m_timer, &QTimer::timeout, this, [this] {
            auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            if (!dialog || qobject_cast<QMessageBox *>(dialog) || m_done.contains(QPointer<QDialog>(dialog)) || !onDialog)
                return;
            m_done.append(dialog);
            // Run outside this slot, so that dialogs it opens are seen too.
            QPointer<QDialog> target(dialog);
            QTimer::singleShot(0, this, [this, target] {
                if (target)
                    onDialog(target);
            });
        });
        m_boxTimer.start(5);
        m_timer.start(5);
    }
    void forget(QDialog *d) { m_done.removeAll(QPointer<QDialog>(d)); }
    // The boxes seen since the last call.
    QStringList take()
    {
        QStringList out = boxes;
        boxes.clear();
        return out;
    }

private:
    QTimer m_timer;
    QTimer m_boxTimer;
    // Guarded: a dialog made later at a deleted one's address is a new dialog.
    QList<QPointer<QDialog>> m_done;
};

using testutil::waitUntil;

