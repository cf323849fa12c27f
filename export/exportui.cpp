/*
 * Implements the export dialogs with Qt's standard folder, file, message and print dialogs, and
 * builds the question asked before existing files are overwritten. Each DialogExportUi method
 * opens one modal dialog and returns its answer. askReplace and replaceQuestion belong to the base
 * ExportUi, so every implementation shares them unless it overrides askReplace.
 */
#include "export/exportui.h"

#include "core/translation.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QPrintDialog>
#include <QPrinter>

QString DialogExportUi::chooseFolder(QWidget *parent, const QString &caption, const QString &start)
{
    // DontResolveSymlinks keeps a linked folder under the path the user picked.
    return QFileDialog::getExistingDirectory(parent, caption, start,
                                             QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
}

QString DialogExportUi::chooseSaveFile(QWidget *parent, const QString &caption, const QString &start,
                                       const QString &filters)
{
    return QFileDialog::getSaveFileName(parent, caption, start, filters);
}

QMessageBox::StandardButton DialogExportUi::askPoints(QWidget *parent, const QString &title, const QString &text)
{
    // With NoButton as the default, Qt chooses the default among Yes, No and Cancel.
    return QMessageBox::question(parent, title, text, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
                                 QMessageBox::NoButton);
}

bool DialogExportUi::runPrintDialog(QPrinter *printer)
{
    QPrintDialog dialog(printer, nullptr);
    return dialog.exec() == QDialog::Accepted;
}

void DialogExportUi::message(QWidget *parent, QMessageBox::Icon icon, const QString &title, const QString &text)
{
    QMessageBox box(icon, title, text, QMessageBox::Ok, parent);
    box.exec();
}

QString ExportUi::doneWithDiskErrorText(const QString &diskError)
{
    return tk("Tk:Evrin-Viewer:EXPORT_DONE_DISK_ERROR").arg(diskError);
}

QString ExportUi::replaceQuestion(const QStringList &names)
{
    // Names cut in the middle, and of many the first and the last: the box
    // stays small enough to show its question.
    const auto shortName = [](const QString &name) {
        // A name of 61 or more characters keeps its first 30 and last 29 characters with an
        // ellipsis between them, 60 in all. A name of exactly 60 characters stays whole.
        return name.size() > 60 ? name.left(30) + QChar(0x2026) + name.right(29) : name;
    };
    // One file: Qt's own words of the save dialog, in the language Qt was given.
    if (names.size() == 1)
        return QCoreApplication::translate("QFileDialog", "%1 already exists.\nDo you want to replace it?")
            .arg(shortName(names.first()));
    QStringList shown;
    if (names.size() <= 3) {
        for (const QString &name : names)
            shown << shortName(name);
    } else {
        // With four or more names, the box shows the first name, a line with an ellipsis and the
        // last name. For names a to e it shows a, …, e, while the first line still counts five.
        shown << shortName(names.first()) << QString(QChar(0x2026)) << shortName(names.last());
    }
    const QLatin1Char newLine('\n');
    return tk("Tk:Evrin-Viewer:EXPORT_FILES_EXIST").arg(names.size()) + newLine + shown.join(newLine) + newLine
           + tk("Tk:Evrin-Viewer:EXPORT_FILES_REPLACE");
}

bool ExportUi::askReplace(QWidget *parent, const QString &title, const QStringList &names)
{
    QMessageBox box(QMessageBox::Warning, title, replaceQuestion(names), QMessageBox::Yes | QMessageBox::No, parent);
    box.setDefaultButton(QMessageBox::No);
    // Every name, uncut, goes into the details when there are two or more.
    if (names.size() > 1)
        box.setDetailedText(names.join(QLatin1Char('\n')));
    // Any answer other than Yes means the files are not replaced.
    return box.exec() == QMessageBox::Yes;
}
