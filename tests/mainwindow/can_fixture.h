#pragma once

#include "plotview_fixture.h"

#include "can/canui.h"

#include <QStringList>

// Answers of the CAN commands' file choices and questions; every message is
// kept as "kind | title | text".
class ScriptedCanUi : public CanUi
{
public:
    QString openFile(QWidget *parent, const QString &, const QString &, const QString &) override
    {
        parents.append(parent);
        return files.isEmpty() ? QString() : files.takeFirst().value(0);
    }
    QStringList openFiles(QWidget *parent, const QString &, const QString &, const QString &) override
    {
        parents.append(parent);
        return files.isEmpty() ? QStringList() : files.takeFirst();
    }
    QString saveFile(QWidget *, const QString &, const QString &, const QString &filter,
                     const QString &defaultSuffix) override
    {
        saveFilters.append(filter);
        saveSuffixes.append(defaultSuffix);
        return files.isEmpty() ? QString() : files.takeFirst().value(0);
    }
    QString chooseFolder(QWidget *parent, const QString &, const QString &, const QString &) override
    {
        parents.append(parent);
        return folders.isEmpty() ? QString() : folders.takeFirst();
    }
    bool askYesNo(QWidget *parent, const QString &, const QString &text) override
    {
        parents.append(parent);
        questions.append(text);
        return yes;
    }
    void message(QWidget *parent, MessageKind kind, const QString &title, const QString &text) override
    {
        parents.append(parent);
        const char *names[] = {"info", "warning", "critical"};
        messages.append(QStringLiteral("%1 | %2 | %3").arg(QLatin1String(names[kind]), title, text));
    }

    QList<QStringList> files; // one answer per file dialog
    QStringList folders;
    bool yes = false;
    QStringList questions;
    QStringList messages;
    QList<QWidget *> parents; // of every dialog asked for, in order
    QStringList saveFilters;  // of every save dialog, in order
    QStringList saveSuffixes; // their default suffixes
};
