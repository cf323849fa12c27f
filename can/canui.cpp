/*
 * Implements CanUi with the standard Qt file dialogs and message boxes. Each call blocks until the
 * user answers and then returns the choice. Cancelling a file or folder choice gives an empty
 * string or list, which callers must read as no choice.
 */
#include "can/canui.h"

#include <QFileDialog>
#include <QMessageBox>

QString DialogCanUi::openFile(QWidget *parent, const QString &title, const QString &start, const QString &filter)
{
    return QFileDialog::getOpenFileName(parent, title, start, filter);
}

QStringList DialogCanUi::openFiles(QWidget *parent, const QString &title, const QString &start,
                                   const QString &filter)
{
    return QFileDialog::getOpenFileNames(parent, title, start, filter);
}

QString DialogCanUi::saveFile(QWidget *parent, const QString &title, const QString &start, const QString &filter,
                              const QString &defaultSuffix)
{
    // A dialog object is used here rather than the static call, since only an instance takes a
    // default suffix. With suffix "csv", a typed "trace" comes back as "trace.csv".
    QFileDialog dialog(parent, title, start, filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(defaultSuffix);
    // Cancel, or an accept with nothing selected, gives an empty string. Otherwise the first
    // selected path is returned.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst();
}

QString DialogCanUi::chooseFolder(QWidget *parent, const QString &title, const QString &start,
                                  const QString &acceptText)
{
    QFileDialog dialog(parent, title, start);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    // Symlinks stay as shown rather than being resolved, so the returned path is the one the user
    // picked.
    dialog.setOption(QFileDialog::DontResolveSymlinks, true);
    dialog.setViewMode(QFileDialog::Detail);
    // An empty acceptText keeps the dialog's own label on the accept button.
    if (!acceptText.isEmpty())
        dialog.setLabelText(QFileDialog::Accept, acceptText);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst();
}

bool DialogCanUi::askYesNo(QWidget *parent, const QString &title, const QString &text)
{
    // Any result but the Yes button gives false.
    return QMessageBox::warning(parent, title, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
           == QMessageBox::Yes;
}

void DialogCanUi::message(QWidget *parent, MessageKind kind, const QString &title, const QString &text)
{
    // Any kind other than Critical or Warning shows an information box.
    if (kind == Critical)
        QMessageBox::critical(parent, title, text, QMessageBox::Ok);
    else if (kind == Warning)
        QMessageBox::warning(parent, title, text, QMessageBox::Ok);
    else
        QMessageBox::information(parent, title, text, QMessageBox::Ok);
}
