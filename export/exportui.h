#pragma once

#include <QMessageBox>
#include <QString>
#include <QStringList>

class QPrinter;
class QWidget;

// The dialogs of the exports: folder and file choices, the points question,
// the printer dialog and the messages. The program uses the system dialogs;
// tests put in their answers.
class ExportUi
{
public:
    virtual ~ExportUi() = default;

    // Empty when cancelled.
    virtual QString chooseFolder(QWidget *parent, const QString &caption, const QString &start) = 0;
    virtual QString chooseSaveFile(QWidget *parent, const QString &caption, const QString &start,
                                   const QString &filters) = 0;
    // Yes, No or Cancel.
    virtual QMessageBox::StandardButton askPoints(QWidget *parent, const QString &title, const QString &text) = 0;
    // The printer dialog on printer; false when cancelled.
    virtual bool runPrintDialog(QPrinter *printer) = 0;
    // A modal box with an OK button.
    virtual void message(QWidget *parent, QMessageBox::Icon icon, const QString &title, const QString &text) = 0;
    // Whether to write over files that are there: the question the save
    // dialog asks of one file, of several their count and names (all of them
    // in the box's details); No is the default.
    virtual bool askReplace(QWidget *parent, const QString &title, const QStringList &names);
    // The text of that question: each name cut to 60 characters, of more
    // than three the first and the last.
    static QString replaceQuestion(const QStringList &names);
    // What an export says whose files are in place where the disk reported
    // an error after that (a folder's sync): that they are, and the error.
    static QString doneWithDiskErrorText(const QString &diskError);
};

class DialogExportUi : public ExportUi
{
public:
    QString chooseFolder(QWidget *parent, const QString &caption, const QString &start) override;
    QString chooseSaveFile(QWidget *parent, const QString &caption, const QString &start,
                           const QString &filters) override;
    QMessageBox::StandardButton askPoints(QWidget *parent, const QString &title, const QString &text) override;
    bool runPrintDialog(QPrinter *printer) override;
    void message(QWidget *parent, QMessageBox::Icon icon, const QString &title, const QString &text) override;
};
