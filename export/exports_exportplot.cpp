// The offline plot on paper, in a PDF or image file, and an area of the
// screen as a PNG picture through the capture window.
#include "export/exports.h"

#include "plot/openrecording.h"
#include "plot/plotview.h"
#include "core/translation.h"
#include "export/exportui.h"
#include "plot/framework/graypaintdevice.h"
#include "plot/framework/plot.h"
#include "plot/framework/plotrenderer.h"
#include "plot/transwindow.h"
#include "store/filestore.h"

#include <QDir>
#include <QDockWidget>
#include <QFileInfo>
#include <QBuffer>
#include <QImageWriter>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QScreen>
#include <QTimer>
#include <qwt_text.h>

#include <algorithm>
#include <utility>

namespace {

QString creatorText()
{
    return tk("Tk:Evrin-Viewer:EVRIN_VIEWER") + QStringLiteral(" v3.64");
}

// The part of the page inside the margins, in the painter's coordinates:
// in full-page mode they start at the paper's corner, else at the margins.
QRectF printedArea(const QPageLayout &layout, int resolution)
{
    const QRectF inside =
        QRectF(layout.fullRectPixels(resolution)).marginsRemoved(QMarginsF(layout.marginsPixels(resolution)));
    return layout.mode() == QPageLayout::FullPageMode ? inside : QRectF(QPointF(0.0, 0.0), inside.size());
}

} // namespace

void Exports::renderPlotOnto(QPainter *painter, const QRect &page)
{
    // Drawn through the painter, not as a picture: on a PDF or a printer the
    // text stays text and the curves stay lines at any zoom.
    evplot::QwtPlotRenderer().renderScaled(m_plotView->offlinePlot(), painter, page);
}

bool Exports::printPlotTo(QPagedPaintDevice *device, const QPageLayout &layout, int resolution, int copies,
                          bool grayscale)
{
    QPainter painter;
    if (!painter.begin(device))
        return false;
    // Laid out for the paper the dialog gave, not for the window.
    const QRectF area = printedArea(layout, resolution);
    // The document is one page: collated or not, the copies are that page again.
    for (int copy = 0; copy < copies; ++copy) {
        if (copy > 0 && !device->newPage()) {
            painter.end();
            return false;
        }
        if (grayscale) {
            evplot::GrayPaintDevice gray(&painter);
            QPainter onGray(&gray);
            evplot::QwtPlotRenderer().renderPage(m_plotView->offlinePlot(), &onGray, area);
        } else {
            evplot::QwtPlotRenderer().renderPage(m_plotView->offlinePlot(), &painter, area);
        }
    }
    return painter.end();
}

void Exports::on_actionPrint_triggered()
{
    if (!m_plotView->offlinePlotOpen() || !m_plotView->offlinePlot() || !m_plotView->plotDock())
        return;
    // Curves of a recording changed since they were shown are not printed:
    // the user is told and it is shown as it is now.
    if (!m_plotView->readCurves())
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
    // Asked again after the dialog: the recording may have changed meanwhile.
    if (!exportUi().runPrintDialog(&printer) || !m_plotView->readCurves())
        return;
    // The dialog's colour mode and copies. A print system takes the copies
    // itself; a PDF file gets each copy as a page of its own.
    const bool grayscale = printer.colorMode() == QPrinter::GrayScale;
    const int copies = printer.supportsMultipleCopies() ? 1 : std::max(1, printer.copyCount());
    const QString target =
        printer.outputFormat() == QPrinter::PdfFormat ? printer.outputFileName() : QString();
    if (target.isEmpty()) {
        if (!printPlotTo(&printer, printer.pageLayout(), printer.resolution(), copies, grayscale))
            exportUi().message(m_context.window, QMessageBox::Critical, tk("Tk:Evrin-Viewer:ERROR_TITLE"),
                               tk("Tk:Evrin-Viewer:PRINT_FAILED"));
        return;
    }

    // Printed to a file, the printer would write it itself and say nothing
    // when the disk is full: the page is made in memory with the printer's
    // paper, margins, resolution and names, and the file takes it whole or
    // keeps what it held, with the file and the reason said.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QString error;
    {
        QPdfWriter pdf(&buffer);
        pdf.setCreator(printer.creator());
        pdf.setTitle(printer.docName());
        pdf.setPdfVersion(printer.pdfVersion());
        pdf.setResolution(printer.resolution());
        pdf.setPageLayout(printer.pageLayout());
        if (!printPlotTo(&pdf, pdf.pageLayout(), pdf.resolution(), copies, grayscale)
            || !bytes.trimmed().endsWith("%%EOF"))
            error = QDir::toNativeSeparators(target);
    }
    buffer.close();
    if (error.isEmpty())
        store::replaceUsersFile(target, bytes, &error);
    // A failed replacement leaves the file as it was, or none where there was none.
    if (!error.isEmpty())
        exportUi().message(m_context.window, QMessageBox::Critical, tk("Tk:Evrin-Viewer:ERROR_TITLE"),
                           tk(QFileInfo::exists(target) ? "Tk:Evrin-Viewer:PRINT_FILE_FAILED"
                                                        : "Tk:Evrin-Viewer:PRINT_FILE_NOT_MADE")
                               + QStringLiteral("\n") + error);
}

void Exports::on_actionExportPDF_triggered()
{
    if (m_context.openHelpFile(QStringLiteral("#ExportPDF")))
        return;
    if (!m_plotView->offlinePlotOpen() || !m_plotView->offlinePlot() || !m_plotView->plotDock())
        return;
    if (!m_plotView->readCurves())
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
    if (name.isEmpty() || !m_plotView->readCurves())
        return;
    // The file, and the system's reason where writing it failed.
    QString error;
    auto failed = [this, &name, &error] {
        exportUi().message(m_context.window, QMessageBox::Critical, tk("Tk:Evrin-Viewer:ERROR_TITLE"),
                           tk("Tk:Evrin-Viewer:EXPORT_WRITE_FAILED") + QStringLiteral("\n")
                               + (error.isEmpty() ? QDir::toNativeSeparators(name) : error));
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
        // The dock's pixels taken as points, and a point as the device's
        // pixel: a dense curve is thinned to the columns the screen has.
        pdf.setResolution(72);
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
    if (!store::replaceUsersFile(name, bytes, &error))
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
    // A menu that gave the command is hidden by now, but without a compositor
    // the screen shows it until the windows below draw that part again. Where
    // it covered this program's window, the window's own picture takes its
    // place; the screen is taken a moment later, when the command's events
    // are done and other programs' windows beneath have had time to draw.
    m_captureCovered += m_closedMenuArea;
    if (m_capturePending)
        return;
    m_capturePending = true;
    QTimer::singleShot(kCaptureDelayMs, this, &Exports::captureScreenArea);
}

void Exports::captureScreenArea()
{
    m_capturePending = false;
    const QRegion covered = std::exchange(m_captureCovered, QRegion());
    TransWindow window(m_context.window);
    if (!window.grabScreenBackground(m_context.window, covered))
        return;
    window.setFileName(m_exportPNGDestPath);
    // Cover the grabbed screen even where no window manager maximizes it.
    if (QScreen *shown = m_context.window->screen())
        window.setGeometry(shown->geometry());
    window.exec();
    m_exportPNGDestPath = window.getFileName();
}
