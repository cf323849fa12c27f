#pragma once

#include <QString>
#include <QStringList>

class QWidget;

// File and folder choices, questions and messages of the CAN commands (online
// view, trace import set-up, trace export). The program uses the system
// dialogs; tests put in their answers.
class CanUi
{
public:
    enum MessageKind { Information, Warning, Critical };

    virtual ~CanUi() = default;
    virtual QString openFile(QWidget *parent, const QString &title, const QString &start, const QString &filter) = 0;
    virtual QStringList openFiles(QWidget *parent, const QString &title, const QString &start,
                                  const QString &filter) = 0;
    // A name typed without a suffix gets defaultSuffix (without its dot).
    virtual QString saveFile(QWidget *parent, const QString &title, const QString &start, const QString &filter,
                             const QString &defaultSuffix) = 0;
    virtual QString chooseFolder(QWidget *parent, const QString &title, const QString &start,
                                 const QString &acceptText) = 0;
    // A warning with Yes and No, No the default; true for Yes.
    virtual bool askYesNo(QWidget *parent, const QString &title, const QString &text) = 0;
    virtual void message(QWidget *parent, MessageKind kind, const QString &title, const QString &text) = 0;
};

class DialogCanUi : public CanUi
{
public:
    QString openFile(QWidget *parent, const QString &title, const QString &start, const QString &filter) override;
    QStringList openFiles(QWidget *parent, const QString &title, const QString &start,
                          const QString &filter) override;
    QString saveFile(QWidget *parent, const QString &title, const QString &start, const QString &filter,
                     const QString &defaultSuffix) override;
    QString chooseFolder(QWidget *parent, const QString &title, const QString &start,
                         const QString &acceptText) override;
    bool askYesNo(QWidget *parent, const QString &title, const QString &text) override;
    void message(QWidget *parent, MessageKind kind, const QString &title, const QString &text) override;
};
