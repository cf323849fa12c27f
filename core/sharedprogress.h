#pragma once

#include <QDialog>
#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QProgressBar>

// The window's one generic progress dialog: exports, calculations, deletions
// and polarity runs share it, one at a time. The pointers are guarded, so a
// progress signal that arrives after the dialog is gone does nothing.
class SharedProgress : public QObject
{
    Q_OBJECT

public:
    // window: the parent of the dialogs.
    explicit SharedProgress(QWidget *window);
    // A bar made for a run whose dialog never came is nobody's child.
    ~SharedProgress() override;

    QWidget *window() const { return m_window; }

    QPointer<QDialog> dialog;
    QPointer<QProgressBar> bar;
    QPointer<QLabel> label;

    // The modal dialog around bar of a calculation run.
    void showCalcProgressDialog(const QString &text, const QString &title);

public slots:
    void dialogProgressBarFile();
    void updateProgressBar(int maximum, int current);
    void closeProgressBar();
    void updateChangingPolaritySlot(int maximum, int current, int fileCount);

private:
    QWidget *m_window;
};
