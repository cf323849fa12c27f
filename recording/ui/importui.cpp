/*
 * Implements ImportUi with Qt's own dialogs. Every method opens a modal box and returns only after
 * the user closes it. A cancelled file or folder choice comes back as an empty string, so callers
 * test isEmpty() before using the result.
 */
#include "recording/ui/importui.h"

#include <QFileDialog>
#include <QMessageBox>

// ExistingFile allows only one file that is already on disk. An empty string comes back when the
// dialog is cancelled or hands back no file.
QString DialogImportUi::chooseFile(QWidget *parent, const QString &title, const QString &start,
                                   const QStringList &filters)
{
    QFileDialog dialog(parent, title, start);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters(filters);
    if (!filters.isEmpty())
        dialog.selectNameFilter(filters.first());
    // Checking selectedFiles() as well keeps first() from running on an empty list.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().first();
}

QString DialogImportUi::chooseFolder(QWidget *parent, const QString &title, const QString &start,
                                     const QString &acceptText, bool resolveLinks)
{
    QFileDialog dialog(parent, title, start);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    // The option is set to the inverse of resolveLinks, so passing true lets the dialog resolve
    // symbolic links.
    dialog.setOption(QFileDialog::DontResolveSymlinks, !resolveLinks);
    dialog.setViewMode(QFileDialog::Detail);
    if (!acceptText.isEmpty())
        dialog.setLabelText(QFileDialog::Accept, acceptText);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().first();
}

bool DialogImportUi::askYesNo(QWidget *parent, const QString &title, const QString &text)
{
    // No is the default button, so pressing Enter answers No; only an explicit Yes returns true.
    return QMessageBox::warning(parent, title, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
           == QMessageBox::Yes;
}

void DialogImportUi::message(QWidget *parent, MessageKind kind, const QString &title, const QString &text)
{
    // Each kind maps to the matching static QMessageBox call with a single OK button; a value
    // outside the enum shows nothing.
    switch (kind) {
    case Information:
        QMessageBox::information(parent, title, text, QMessageBox::Ok);
        return;
    case Warning:
        QMessageBox::warning(parent, title, text, QMessageBox::Ok);
        return;
    case Critical:
        QMessageBox::critical(parent, title, text, QMessageBox::Ok);
        return;
    }
}
