// The report of marked points of the all-curves tracking dialog.
#include "export/exports.h"

#include "analysis/markers.h"
#include "analysis/analysistools.h"
#include "plot/openrecording.h"
#include "plot/plotview.h"
#include "core/translation.h"
#include "export/markreport.h"
#include "plot/framework/plot.h"
#include "plot/framework/plotcurve.h"
#include "platform/paths.h"
#include "platform/wordprocessor.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <qwt_text.h>

// Gathers the marked points, one heading per curve and a picture of the offline plot into a
// MarkReportInput, writes the report in the format that the chosen name selects, and tells the
// user the outcome. Nothing happens without an offline plot or readable curves.
void Exports::exportReportClicked()
{
    if (!m_plotView->offlinePlot())
        return;
    // No report of curves whose recording changed since they were shown.
    if (!m_plotView->readCurves())
        return;
    const QString caption = tk("Tk:Evrin-Viewer:EXPORT_REPORT");
    // A chooser set on the analysis tools takes the place of the system save dialog. Both start
    // from the last path that was written.
    const QString chosen =
        m_analysisTools->reportFileChooser()
            ? m_analysisTools->reportFileChooser()(m_exportReportDestPath)
            : QFileDialog::getSaveFileName(
                  m_context.window, caption, platform::nativePath(m_exportReportDestPath),
                  QStringLiteral("OpenOffice Files (*.odt *.odf);;MS Word Files (*.doc *.docx)"));
    if (chosen.isEmpty())
        return;
    // Again after the file was chosen: the recording may have changed meanwhile.
    const CurveTable *curves = m_plotView->readCurves();
    if (!curves)
        return;
    // value(0) gives null on an empty list, and then no report marker is detached or created.
    // Otherwise it is detached before the plot is grabbed and is created again after writing,
    // whatever the result.
    MarkerAll *first = m_analysisTools->markerAllList().value(0);
    if (first)
        first->detachReportMarker();

    MarkReportInput input;
    input.title = QStringLiteral("Evrin-Viewer") + m_versionSuffix;
    input.graphicTitle = tk("Tk:Evrin-Viewer:GRAPHIC_TITLE");
    input.recordName = m_recording->name();
    input.dateTimeHeading = tk("Tk:Evrin-Viewer:DATE_TIME_REPORT");
    // A curve titled Speed with unit km/h gets the heading "Speed [km/h]". The table's columns
    // follow this curve order.
    for (int i = 0; i < curves->count(); ++i)
        input.curveHeadings.append(curves->curve(i)->title().text() + QStringLiteral(" [") + curves->unit(i)
                                   + QLatin1Char(']'));
    // The four lists run parallel, with one entry per curve per click. The table uses only as many
    // entries as the shortest list holds.
    input.indexes = m_analysisTools->reportPointIndexes();
    input.clicks = m_analysisTools->reportPointClicks();
    input.times = m_analysisTools->reportPointTimes();
    input.values = m_analysisTools->reportPointValues();
    input.picture = m_plotView->offlinePlot()->grab().toImage();

    // A name without a known suffix gets .odt appended. Messages therefore show target.path, while
    // success stores the name as chosen.
    const MarkReportTarget target = markReportTarget(chosen);
    // For Doc and Docx, the write under the wait cursor includes the external conversion.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QString detail;
    const MarkReportResult result = writeMarkReport(target, input, platform::wordProcessor(), &detail);
    QApplication::restoreOverrideCursor();
    if (first)
        first->createReportMarker();

    switch (result) {
    case MarkReportResult::Written:
        // Only a path that worked is offered next time.
        m_exportReportDestPath = chosen;
        QMessageBox::information(m_context.window, tk("Tk:INFO_TITLE"), tk("Tk:Evrin-Viewer:FILE_EXPORTED"),
                                 QMessageBox::Ok);
        break;
    case MarkReportResult::ConverterMissing:
        QMessageBox::warning(m_context.window, tk("Tk:Evrin-Viewer:WARNING_TITLE"),
                             tk("Tk:Evrin-Viewer:REPORT_WORD_NOT_AVAILABLE"), QMessageBox::Ok);
        break;
    case MarkReportResult::PictureFailed:
    case MarkReportResult::WriteFailed:
    // PictureFailed sets no detail, so for it only the path follows the message.
    case MarkReportResult::ConversionFailed: {
        QString text = tk("Tk:Evrin-Viewer:REPORT_NOT_WRITTEN") + QStringLiteral("\n") + target.path;
        if (!detail.isEmpty())
            text += QStringLiteral("\n") + detail;
        QMessageBox::critical(m_context.window, tk("Tk:Evrin-Viewer:ERROR_TITLE"), text, QMessageBox::Ok);
        break;
    }
    }
}
