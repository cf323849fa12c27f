#include "plot/xaxissettings.h"

#include "core/numberfield.h"
#include "core/translation.h"
#include "plot/framework/plot.h"
#include "plot/timescale.h"
#include "plot/xaxisdialog.h"

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>

#include <cmath>

#include <qwt_scale_div.h>
#include <qwt_scale_engine.h>

XAxisSettings::XAxisSettings(std::unique_ptr<XAxisSettingsHost> host, QObject *parent)
    : QObject(parent)
    , m_host(std::move(host))
{
}

XAxisSettings::~XAxisSettings() = default;

XAxisConfigDialog *XAxisSettings::dialog() const
{
    return m_dialog;
}

void XAxisSettings::showDialog()
{
    evplot::QwtPlot *plot = m_host->plot();
    if (!plot)
        return;
    const QwtScaleDiv *div = plot->axisScaleDiv(evplot::kTimeAxis);
    const QList<double> ticks = div ? div->ticks(QwtScaleDiv::MajorTick) : QList<double>();
    m_dialog = new XAxisConfigDialog(m_host->window(), m_host->xAxisInSeconds(), div ? div->lowerBound() : 0.0,
                                     div ? div->upperBound() : 0.0, QVector<double>(ticks.begin(), ticks.end()));
    connect(m_dialog, &XAxisConfigDialog::applyRequested, this, &XAxisSettings::apply);
    m_dialog->show();
}

void XAxisSettings::apply()
{
    if (!m_host->recordingStillShown())
        return;
    evplot::QwtPlot *plot = m_host->plot();
    if (!m_dialog || !plot)
        return;
    // Only what lies in the recording can be shown; text that is no number, a
    // reversed range or one beyond the recording is refused before any load.
    double first = 0.0;
    double last = -1.0; // no span known: the range is left as typed
    m_host->recordingSpan(&first, &last);
    const XRangeInput in = boundToRecording(m_dialog->input(), first, last);
    if (!in.refusal.isEmpty()) {
        numberfield::refuse(in.refusal, m_dialog->edit(in.field), m_dialog);
        return;
    }
    if (in.error != XRangeInput::None) {
        QMessageBox::warning(m_host->window(), tk("Tk:Evrin-Viewer:WARNING_TITLE"),
                             tk("Tk:Evrin-Viewer:X_AXIS_CONFIG_ERROR"), QMessageBox::Ok);
        return;
    }
    // A division that would lay more ticks than the axis can show apart is
    // refused with the smallest it takes, before anything changes.
    const long long maxTicks = divisionTickLimit(int(std::abs(plot->canvasMap(evplot::kTimeAxis).pDist())));
    if (in.division > 0.0 && divisionTickCount(in.start, in.end, in.division) > maxTicks) {
        const QString message = tk("Tk:Evrin-Viewer:X_AXIS_DIVISION_TOO_SMALL")
                                    .arg(numberfield::nameOfLabel(tk("Tk:Evrin-Viewer:DIVISION_TIME")),
                                         numberfield::significant(in.division * 1000.0, 6),
                                         numberfield::significant(in.end - in.start, 6),
                                         numberfield::significant(smallestDivisionMs(in.start, in.end, maxTicks), 6));
        numberfield::refuse(message, m_dialog->edit(XRangeInput::DivisionField), m_dialog);
        return;
    }
    const QwtScaleDiv *div = plot->axisScaleDiv(evplot::kTimeAxis);
    const double lower = div ? div->lowerBound() : in.start;
    const double upper = div ? div->upperBound() : in.end;
    if (lower <= in.start && in.end <= upper && (in.start != lower || in.end != upper))
        m_host->showRange(in.start, in.end, lower, upper);
    else
        applyRange(in.start, in.end);

    if (in.division == 0.0) {
        m_dialog->close();
        return;
    }
    QApplication::setOverrideCursor(Qt::BusyCursor);
    const double step = in.division;
    const long long planned = divisionTickCount(in.start, in.end, step);
    const QwtScaleDiv division = plot->axisScaleEngine(evplot::kTimeAxis)
                                     ->divideScale(in.start, in.end, planned > 10 ? 3 : int(planned), 0, step);
    // The sparse labelling counts the ticks the division holds: with a start
    // on a multiple of the step it holds the start as well.
    const int ticks = division.ticks(QwtScaleDiv::MajorTick).size();
    if (!m_host->xAxisInSeconds())
        plot->setAxisScaleDraw(evplot::kTimeAxis, new TimeScale(ticks > 10 ? ticks - 1 : 0));
    plot->setAxisScaleDiv(evplot::kTimeAxis, division);
    m_host->setDivision(in.division);
    plot->replot();
    QApplication::restoreOverrideCursor();
    m_dialog->close();
}

void XAxisSettings::applyRange(double start, double end)
{
    evplot::QwtPlot *plot = m_host->plot();
    const QwtScaleDiv *div = plot->axisScaleDiv(evplot::kTimeAxis);
    // Without curves there is nothing to load: only the axis follows.
    if (!div || !m_host->hasCurves()) {
        plot->setAxisScale(evplot::kTimeAxis, start, end);
        plot->replot();
        return;
    }
    // The typed window is what the user asked for: it is loaded at a bounded
    // level and shown, and the view it replaces goes on the zoom history.
    m_host->showRange(start, end, div->lowerBound(), div->upperBound());
}
