// The offline plot on paper, in a PDF or image file, and an area of the
// screen as a PNG picture through the capture window.
#include "export/exports.h"

#include "plot/plotview.h"
#include "core/translation.h"
#include "export/exportui.h"
#include "plot/framework/plot.h"
#include "plot/framework/plotrenderer.h"
#include "plot/transwindow.h"
#include "platform/filereplace.h"

#include <QDir>
#include <QDockWidget>
#include <QFileInfo>
#include <QBuffer>
#include <QImageWriter>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QTemporaryFile>
#include <QScreen>
#include <qwt_text.h>

#include <cstdio>

#include <unistd.h>

namespace {

QString creatorText()
{
    return tk("Tk:Evrin-Viewer:EVRIN_VIEWER") + QStringLiteral(" v3.64");
}

// A free name beside the target for the printer to write to.
QString stagedPdfName(const QString &target)
{
    QTemporaryFile reserve(target + QStringLiteral(".XXXXXX"));
    reserve.setAutoRemove(false);
    if (!reserve.open())
        return QString();
    // The permissions a new file gets, or those of the file it replaces.
    const QFileInfo former(target);
    reserve.setPermissions(former.exists() ? former.permissions()
                                           : QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                                 | QFileDevice::ReadOther);
    return reserve.fileName();
}

// The printed file takes the chosen name only when it is whole: it ends with
// the PDF trailer and reaches the disk.
bool commitStagedPdf(const QString &staged, const QString &target)
{
    QFile file(staged);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    const qint64 size = file.size();
    if (size < 16 || !file.seek(size - 16))
        return false;
    if (!file.read(16).trimmed().endsWith("%%EOF"))
        return false;
    if (::fsync(file.handle()) != 0)
        return false;
    file.close();
    return std::rename(QFile::encodeName(staged).constData(), QFile::encodeName(target).constData()) == 0;
}

} // namespace

void Exports::renderPlotOnto(QPainter *painter, const QRect &page, const QSize &layoutSize)
{
    // Drawn through the painter, not as a picture: on a PDF or a printer the
    // text stays text and the curves stay lines at any zoom.
    evplot::QwtPlotRenderer().renderScaled(m_plotView->offlinePlot(), painter, page, layoutSize);
}

void Exports::on_actionPrint_triggered()
{
    if (!m_plotView->offlinePlotOpen() || !m_plotView->offlinePlot() || !m_plotView->plotDock())
        return;
    QPrinter printer(QPrinter::ScreenResolution);
    const QString title = m_plotView->offlinePlot()->title().text();
    if (!title.isEmpty())
        printer.setDocName(QString(title).replace(QStringLiteral("\n"), tr(" -- ")));
    printer.setCreator(creatorText());
    printer.setPageOrientation(QPageLayout::Landscape);
    // The dock's pixels taken as millimetres, as the printed plots always were.
    const QSize dock = m_plotView->plotDock()->frameSize();
    printer.setPageSize(QPageSize(QSizeF(dock.width(), dock.height()), QPageSize::Millimeter));
    printer.setPageMargins(QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter);
    printer.setFullPage(true);
    if (!exportUi().runPrintDialog(&printer))
        return;
    auto failed = [this] {
        exportUi().message(m_context.window, QMessageBox::Critical, tk("Tk:Evrin-Viewer:ERROR_TITLE"),
                           tk("Tk:Evrin-Viewer:PRINT_FAILED"));
    };
    // Printed to a file, the printer writes it itself and says nothing when the
    // disk is full: it writes under a temporary name, and only a whole file
    // takes the chosen name.
    const QString target =
        printer.outputFormat() == QPrinter::PdfFormat ? printer.outputFileName() : QString();
    QString staged;
    if (!target.isEmpty()) {
        staged = stagedPdfName(target);
        if (staged.isEmpty())
            return failed();
        printer.setOutputFileName(staged);
    }
    QPainter painter;
    if (!painter.begin(&printer)) {
        if (!staged.isEmpty())
            QFile::remove(staged);
        return failed();
    }
    // A wide plot is laid out as a smaller one, so that its text is not
    // lost on the paper.
    const QSize shown = m_plotView->offlinePlot()->size();
    const QSize layoutSize = shown.width() > 1024 ? QSize(1014, 728) : shown;
    renderPlotOnto(&painter, printer.pageLayout().paintRectPixels(printer.resolution()), layoutSize);
    const bool ok = painter.end();
    if (!staged.isEmpty() && !(ok && commitStagedPdf(staged, target))) {
        QFile::remove(staged);
        return failed();
    }
    if (!ok)
        failed();
}

void Exports::on_actionExportPDF_triggered()
{
    if (m_context.openHelpFile(QStringLiteral("#ExportPDF")))
        return;
    if (!m_plotView->offlinePlotOpen() || !m_plotView->offlinePlot() || !m_plotView->plotDock())
        return;
    QStringList filters{tk("Tk:Evrin-Viewer:PDF_FILTER_1"), tk("Tk:Evrin-Viewer:PDF_FILTER_2"),
                        tk("Tk:Evrin-Viewer:PDF_FILTER_3")};
    const QList<QByteArray> formats = QImageWriter::supportedImageFormats();
    if (!formats.isEmpty()) {
        QStringList patterns;
        for (const QByteArray &f : formats)
            patterns << QStringLiteral("*.") + QString::fromLatin1(f);
        filters << tr("Images (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
    }
    const QString name = exportUi().chooseSaveFile(m_context.window, tk("Tk:Evrin-Viewer:EXPORT_PDF_FILE"),
                                                   m_exportPDFDestPath, filters.join(QStringLiteral(";;")));
    if (name.isEmpty())
        return;
    auto failed = [this, &name] {
        exportUi().message(m_context.window, QMessageBox::Critical, tk("Tk:Evrin-Viewer:ERROR_TITLE"),
                           tk("Tk:Evrin-Viewer:EXPORT_WRITE_FAILED") + QStringLiteral("\n")
                               + QDir::toNativeSeparators(name));
    };

    // The file is made in memory and takes the chosen name only when it is
    // whole: a full disk leaves the former file, or none, and a message.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    const QByteArray suffix = QFileInfo(name).suffix().toLower().toLatin1();
    if (suffix != "pdf" && formats.contains(suffix)) {
        // An image name gets the plot's pixels as the window shows them.
        QImageWriter writer(&buffer, suffix);
        if (!writer.write(m_plotView->offlinePlot()->grab().toImage()))
            return failed();
    } else {
        QPdfWriter pdf(&buffer);
        pdf.setCreator(creatorText());
        const QString title = m_plotView->offlinePlot()->title().text();
        if (!title.isEmpty())
            pdf.setTitle(QString(title).replace(QStringLiteral("\n"), tr(" -- ")));
        // The dock's pixels taken as points.
        const QSize dock = m_plotView->plotDock()->frameSize();
        pdf.setPageSize(QPageSize(QSizeF(dock.width(), dock.height()), QPageSize::Point));
        pdf.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Point);
        QPainter painter;
        if (!painter.begin(&pdf))
            return failed();
        renderPlotOnto(&painter, QRect(0, 0, pdf.width(), pdf.height()));
        if (!painter.end() || !bytes.trimmed().endsWith("%%EOF"))
            return failed();
    }
    buffer.close();
    if (!platform::replaceFile(name, bytes))
        return failed();
    // Only a written file is a place worth starting the next export in.
    m_exportPDFDestPath = name;
    exportUi().message(m_context.window, QMessageBox::Information, tk("Tk:INFO_TITLE"),
                       tk("Tk:Evrin-Viewer:FILE_EXPORTED"));
}

void Exports::on_actionExportPNG_triggered()
{
    if (m_context.openHelpFile(QStringLiteral("#ExportPNG")))
        return;
    TransWindow window(m_context.window);
    if (!window.grabScreenBackground(m_context.window))
        return;
    window.setFileName(m_exportPNGDestPath);
    // Cover the grabbed screen even where no window manager maximizes it.
    if (QScreen *shown = m_context.window->screen())
        window.setGeometry(shown->geometry());
    window.exec();
    m_exportPNGDestPath = window.getFileName();
}
