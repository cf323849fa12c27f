// Polarity inversion of curves, in memory or in the shown recording's files.
#include "plot/polaritychange.h"

#include "core/appcontext.h"
#include "core/sharedprogress.h"
#include "core/translation.h"
#include "plot/changepolarityinfileshandler.h"
#include "plot/curvetable.h"
#include "plot/framework/plot.h"
#include "plot/framework/plotcurve.h"
#include "plot/openrecording.h"
#include "recording/format/latin1text.h"
#include "recording/loading/recorddata.h"
#include "recording/ui/recordingchange.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QMenu>
#include <QMessageBox>
#include <QVBoxLayout>
#include <QWidgetAction>

#include <qwt_scale_div.h>

#include <algorithm>

PolarityChange::PolarityChange(AppContext &context, OpenRecording &recording, std::unique_ptr<PolarityChangeHost> host)
    : m_context(context)
    , m_open(recording)
    , m_host(std::move(host))
{
    connect(&recording, &OpenRecording::inversionStarted, this, &PolarityChange::showProgress);
    connect(&recording, &OpenRecording::inversionProgress, context.progress,
            &SharedProgress::updateChangingPolaritySlot);
    connect(&recording, &OpenRecording::inversionFinished, this, &PolarityChange::finish);
}

PolarityChange::~PolarityChange() = default;

void PolarityChange::applyBoxes(const QVector<bool> &boxes)
{
    const CurveTable &curves = m_host->curves();
    int answer = -1;
    m_channels.clear();
    for (int i = 0; i < boxes.size() && i < curves.count(); ++i) {
        if (boxes.at(i) == curves.isInverted(i))
            continue;
        // Neither the files nor the curves of a recording changed since it
        // was shown: the user is told and it is shown as it is now.
        if (answer < 0 && !m_open.unchanged())
            return;
        // A recording that no job may change is refused before the question,
        // as every job that changes one does.
        if (answer < 0 && m_open.isOpen()
            && recording::showChangeRefusal(m_context.window,
                                            recording::checkRecordingChange(m_open.folder().path())))
            return;
        if (answer < 0) {
            QMessageBox box(QMessageBox::Question, tk("Tk:Evrin-Viewer:MENU_POLARITY"),
                            tk("Tk:Evrin-Viewer:INVERT_CHANNEL_FILES_QUESTION"), QMessageBox::Yes | QMessageBox::No);
            box.setDefaultButton(QMessageBox::No);
            answer = box.exec();
        }
        const bool temporary = curves.isTemporary(i);
        if (answer == QMessageBox::Yes) {
            // The files carry the change from now on; the flag of a file
            // curve stays, or the reopen would negate it a second time.
            if (temporary)
                m_host->setCurveInverted(i, boxes.at(i));
            else
                m_channels.append(curves.channel(i));
        } else {
            m_host->setCurveInverted(i, boxes.at(i));
            changePolarity(i, answer);
        }
    }
    if (answer == QMessageBox::Yes && !m_channels.isEmpty())
        changePolarity(0, QMessageBox::Yes);
}

void PolarityChange::changePolarity(int curve, int answer)
{
    if (answer == QMessageBox::Yes) {
        if (!m_open.unchanged())
            return;
        m_open.invertChannels(m_channels);
        return;
    }
    const CurveTable &curves = m_host->curves();
    evplot::QwtPlot *plot = m_host->plot();
    if (curve < 0 || curve >= curves.count() || !plot)
        return;
    evplot::QwtPlotCurve *c = curves.curve(curve);
    const int n = int(c->dataSize());
    // Without samples there is no range to show: the axis stays.
    if (n == 0)
        return;
    QVector<double> xs(n);
    QVector<double> ys(n);
    for (int k = 0; k < n; ++k) {
        const QPointF p = c->sample(k);
        xs[k] = p.x();
        ys[k] = -p.y();
    }
    c->setSamples(xs, ys);
    const auto [lo, hi] = std::minmax_element(ys.constBegin(), ys.constEnd());
    plot->setAxisScale(curve, *lo, *hi);
    plot->replot();
}

void PolarityChange::showProgress()
{
    SharedProgress *progress = m_context.progress;
    m_progressRun.emplace(progress);
    if (progress->dialog)
        progress->dialog->deleteLater();
    progress->dialog = new QDialog(m_context.window, Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowTitleHint);
    auto *grid = new QGridLayout(progress->dialog);
    auto *group = new QGroupBox(QString(), progress->dialog);
    grid->addWidget(group, 0, 0);
    auto *box = new QVBoxLayout(group);
    progress->label = new QLabel(tk("Tk:Evrin-Viewer:CHANGING_POLARITY"), group);
    box->addWidget(progress->label);
    box->addWidget(progress->bar);
    box->addStretch(1);
    QApplication::setOverrideCursor(Qt::BusyCursor); // finish() restores it
    progress->dialog->setWindowTitle(tk("Tk:Evrin-Viewer:MENU_POLARITY"));
    // The recording connects the worker's update and finish signals before
    // start(), so that none can be missed.
    progress->dialog->activateWindow();
    progress->dialog->exec();
}

void PolarityChange::finish(int error, const QString &settled, const QString &failure, const QStringList &stems,
                            qint64 refusedLines)
{
    m_progressRun.reset();
    QWidget *window = m_context.window;
    // An earlier run that was stopped part way is settled first: say which way it went.
    const QString before = settled.isEmpty() ? QString() : settled + QLatin1String("\n\n");
    if (error == ChangePolarityInFilesHandler::Ok) {
        // Lines that no reader takes as a sample stay as they were: say how many.
        const QString refused = refusedLines > 0
                                  ? QLatin1Char(' ') + tk("Tk:Evrin-Viewer:POLARITY_LINES_LEFT").arg(refusedLines)
                                  : QString();
        QMessageBox::information(window, tk("Tk:INFO_TITLE"),
                                 before + tk("Tk:Evrin-Viewer:CHANGIN_POLARITY_ERROR_OK") + refused, QMessageBox::Ok);
    } else if (error == ChangePolarityInFilesHandler::Failed) {
        // Nothing was changed unless the reason says otherwise.
        QString text = before + tk("Tk:Evrin-Viewer:CHANGIN_POLARITY_ERROR");
        if (!failure.isEmpty())
            text += QLatin1Char('\n') + failure;
        QMessageBox::critical(window, tk("Tk:Evrin-Viewer:ERROR_TITLE"), text, QMessageBox::Ok);
    } else if (error == ChangePolarityInFilesHandler::NothingSelected) {
        // The channels have no part file in the folder: nothing was changed, and the user hears so.
        QMessageBox::information(window, tk("Tk:INFO_TITLE"),
                                 before + tk("Tk:Evrin-Viewer:POLARITY_NO_FILES").arg(stems.join(QStringLiteral(", "))),
                                 QMessageBox::Ok);
    } else if (error == ChangePolarityInFilesHandler::Busy) {
        // Taken meanwhile by another job: the same words, the holder named, as before the question.
        recording::ChangeCheck check = recording::checkRecordingHeld(m_open.folder().path());
        if (!check.refused())
            check.refusal = recording::ChangeCheck::Busy;
        QMessageBox::information(window, tk("Tk:INFO_TITLE"), check.text(), QMessageBox::Ok);
    }
    QApplication::restoreOverrideCursor();
    if (error != ChangePolarityInFilesHandler::Ok || !m_host->showing())
        return;
    // The files now hold the negated values: their axes turn with them, or
    // the reopened curves would be drawn outside the stored ranges.
    const CurveTable &curves = m_host->curves();
    for (int k = 0; m_host->plot() && m_host->active() && m_open.storedView() && k < curves.count(); ++k) {
        const int channel = curves.channel(k);
        if (!m_host->isFileCurve(k) || !stems.contains(recording::fromRecordingText(m_open.index().partStem(channel))))
            continue;
        const QwtScaleDiv *div = m_host->plot()->axisScaleDiv(k);
        const double lower = -div->upperBound(), upper = -div->lowerBound();
        m_host->plot()->setAxisScale(k, lower, upper);
        m_open.setStoredYRange(channel, lower, upper);
    }
    if (!m_open.folder().isEmpty())
        m_host->openRecording(m_open.folder().indexFile());
}
