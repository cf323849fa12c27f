#pragma once

#include <QString>
#include <QStringList>

class QWidget;

// The file and folder choices, questions and result messages of the import
// commands. The program uses the system dialogs; tests put in their answers.
class ImportUi
{
public:
    enum MessageKind { Information, Warning, Critical };

    virtual ~ImportUi() = default;

    // An existing file; empty when cancelled. The first filter is selected.
    virtual QString chooseFile(QWidget *parent, const QString &title, const QString &start,
                               const QStringList &filters) = 0;
    // A folder; empty when cancelled. acceptText empty keeps the dialog's own.
    virtual QString chooseFolder(QWidget *parent, const QString &title, const QString &start,
                                 const QString &acceptText, bool resolveLinks) = 0;
    // A warning with Yes and No, No the default; true for Yes.
    virtual bool askYesNo(QWidget *parent, const QString &title, const QString &text) = 0;
    // A modal box with an OK button.
    virtual void message(QWidget *parent, MessageKind kind, const QString &title, const QString &text) = 0;
};

class DialogImportUi : public ImportUi
{
public:
    QString chooseFile(QWidget *parent, const QString &title, const QString &start,
                       const QStringList &filters) override;
    QString chooseFolder(QWidget *parent, const QString &title, const QString &start, const QString &acceptText,
                         bool resolveLinks) override;
    bool askYesNo(QWidget *parent, const QString &title, const QString &text) override;
    void message(QWidget *parent, MessageKind kind, const QString &title, const QString &text) override;
};
