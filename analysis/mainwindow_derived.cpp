// Naming derived channels, handing them to the derived-channel job, the
// finish of the functions worker, and the temporary curves of calculations
// on the shown curves.
#include "analysis/functionsrawdata.h"
#include "app/mainwindow.h"
#include "app/mainwindow_form.h"
#include "core/runningworkers.h"
#include "core/translation.h"
#include "mathtool/mathtool.h"
#include "platform/latin1file.h"
#include "plot/framework/plot.h"
#include "plot/framework/plotcurve.h"
#include "plot/framework/plotmagnifier.h"
#include "plot/framework/plotpanner.h"
#include "plot/graphicconfig.h"
#include "plot/timescale.h"
#include "recording/clogobj.h"
#include "recording/recorddata.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <qwt_scale_widget.h>

#include <algorithm>
#include <cmath>

namespace {

// The import worker's addFunctionChannel takes std vectors, so the part's times and values are
// copied into them.
std::vector<double> toStd(const QVector<double> &v)
{
    return std::vector<double>(v.begin(), v.end());
}

} // namespace

MainWindow::NameProblem MainWindow::checkChannelName(const QString &name) const
{
    // Checked in order: empty, then control characters, then a clash, so only the first problem
    // found is reported.
    if (name.isEmpty())
        return NameProblem::Empty;
    // The name becomes a line of "Record.dat" and "Config.ini".
    for (const QChar c : name)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return NameProblem::ControlCharacters;
    // A clash is an exact, case-sensitive match with the title of any curve in m_curveList,
    // calculated temporary curves included.
    for (evplot::QwtPlotCurve *curve : m_curveList)
        if (curve && curve->title().text() == name)
            return NameProblem::Clash;
    return NameProblem::None;
}

bool MainWindow::showNewChannelNameDialog(const QString &defaultName)
{
    m_newChannelNameDialog = new QDialog(this);
    // Kept alive past exec() so the edit can still be read afterwards; deleteLater frees it only
    // once control is back in the event loop.
    m_newChannelNameDialog->setAttribute(Qt::WA_DeleteOnClose, false);
    auto *grid = new QGridLayout(m_newChannelNameDialog);
    auto *box = new QGroupBox(tk("Tk:Evrin-Viewer:CHOOSE_NEW_CHAN_NAME"), m_newChannelNameDialog);
    auto *layout = new QVBoxLayout(box);
    m_newChannelNameEdit = new QLineEdit(box);
    m_newChannelNameEdit->setFixedSize(150, 23);
    m_newChannelNameEdit->setText(defaultName);
    auto *button = new QPushButton(tk("Tk:Evrin-Viewer:CHOOSE_NAME"), box);
    layout->addWidget(m_newChannelNameEdit);
    layout->addWidget(button);
    layout->addStretch();
    grid->addWidget(box, 0, 0);
    connect(button, &QPushButton::clicked, this, &MainWindow::confirmChannelNameClicked);
    m_newChannelNameDialog->setWindowTitle(tk("Tk:Evrin-Viewer:CHOOSE_CHAN_NAME"));
    m_newChannelNameDialog->setFixedHeight(125);
    m_newChannelNameDialog->setFixedWidth(200);
    // Closed through the frame (or Escape): rejected, a cancel.
    const bool confirmed = m_newChannelNameDialog->exec() == QDialog::Accepted;
    m_newChannelNameDialog->deleteLater();
    return confirmed;
}

void MainWindow::confirmChannelNameClicked()
{
    if (!m_newChannelNameEdit || !m_newChannelNameDialog)
        return;
    // On any problem the warning is shown and the dialog stays open for another try; only a name
    // passing every check accepts it.
    switch (checkChannelName(m_newChannelNameEdit->text())) {
    case NameProblem::Empty:
        QMessageBox::warning(this, tk("Tk:Evrin-Viewer:WARNING_TITLE"), tk("Tk:Evrin-Viewer:CONFIRM_FUNC_NAME_3"),
                             QMessageBox::Ok);
        return;
    case NameProblem::ControlCharacters:
        QMessageBox::warning(this, tk("Tk:Evrin-Viewer:WARNING_TITLE"), tk("Tk:Evrin-Viewer:NAME_CONTROL_CHARS"),
                             QMessageBox::Ok);
        return;
    case NameProblem::Clash:
        QMessageBox::warning(this, tk("Tk:Evrin-Viewer:WARNING_TITLE"), tk("Tk:Evrin-Viewer:NEW_CHAN_NAME_WARNING"),
                             QMessageBox::Ok);
        return;
    case NameProblem::None:
        break;
    }
    m_newChannelNameDialog->accept();
}

bool MainWindow::askNewChannelName(const QVector<QString> &names, int fromFunctionsDialog)
{
    // A new dialog is built on each call, and m_functionNameEdits is emptied and refilled so that
    // edit k stays matched to names[k] and to result part k.
    m_functionNamesDialog = new QDialog(this);
    auto *outer = new QGridLayout(m_functionNamesDialog);
    m_functionNameEdits.clear();
    auto *box = new QGroupBox(tk("Tk:Evrin-Viewer:CHOOSE_NEW_CHAN_NAME"), m_functionNamesDialog);
    auto *inner = new QGridLayout(box);
    for (int i = 0; i < names.size(); ++i) {
        auto *label = new QLabel(QStringLiteral("%1 %2: ").arg(tk("Tk:Evrin-Viewer:NEW_CHAN")).arg(i + 1), box);
        auto *edit = new QLineEdit(box);
        edit->setFixedSize(125, 23);
        edit->setText(names.at(i));
        edit->setEnabled(false);
        m_functionNameEdits.append(edit);
        inner->addWidget(label, i, 0);
        inner->addWidget(edit, i, 1);
    }
    // From the functions dialog an edit is enabled only when its part was ticked; otherwise, with
    // several names, when the math tool has that result chosen; a single name is always enabled.
    for (int k = 0; k < m_functionNameEdits.size(); ++k) {
        bool enabled = true;
        if (fromFunctionsDialog)
            enabled = k < m_funcCheckedParts.size() && m_funcCheckedParts.at(k);
        else if (m_functionNameEdits.size() > 1)
            enabled = mathTool() && mathTool()->isResultChosen(k);
        m_functionNameEdits.at(k)->setEnabled(enabled);
    }
    auto *button = new QPushButton(tk("Tk:Evrin-Viewer:CHOOSE_NAME"), m_functionNamesDialog);
    outer->addWidget(box, 0, 0);
    outer->addWidget(button, 1, 0);
    connect(button, &QPushButton::clicked, this, &MainWindow::confirmChannelFunctionNameClicked);
    m_functionNamesDialog->setWindowTitle(tk("Tk:Evrin-Viewer:CHOOSE_CHAN_NAME"));
    m_functionNamesDialog->setFixedHeight(200);
    m_functionNamesDialog->setFixedWidth(250);
    const bool confirmed = m_functionNamesDialog->exec() == QDialog::Accepted;
    m_functionNamesDialog->deleteLater();
    return confirmed;
}

void MainWindow::confirmChannelFunctionNameClicked()
{
    if (!m_functionNamesDialog)
        return;
    // Emptiness is checked for every edit, disabled ones included, while control characters and
    // clashes are checked only for the enabled ones.
    for (QLineEdit *edit : qAsConst(m_functionNameEdits)) {
        if (edit->text().isEmpty()) {
            QMessageBox::warning(this, tk("Tk:Evrin-Viewer:WARNING_TITLE"),
                                 tk("Tk:Evrin-Viewer:CONFIRM_FUNC_NAME_3"), QMessageBox::Ok);
            return;
        }
    }
    for (int k = 0; k < m_functionNameEdits.size(); ++k) {
        QLineEdit *edit = m_functionNameEdits.at(k);
        if (!edit->isEnabled())
            continue;
        const NameProblem problem = checkChannelName(edit->text());
        if (problem == NameProblem::ControlCharacters) {
            QMessageBox::warning(this, tk("Tk:Evrin-Viewer:WARNING_TITLE"), tk("Tk:Evrin-Viewer:NAME_CONTROL_CHARS"),
                                 QMessageBox::Ok);
            return;
        }
        if (problem == NameProblem::Clash) {
            // The message names the channel by its 1-based number, k + 1.
            QMessageBox::warning(this, tk("Tk:Evrin-Viewer:WARNING_TITLE"),
                                 tk("Tk:Evrin-Viewer:CONFIRM_FUNC_NAME_1") + QLatin1Char(' ')
                                     + QString::number(k + 1) + QLatin1Char(' ')
                                     + tk("Tk:Evrin-Viewer:CONFIRM_FUNC_NAME_2"),
                                 QMessageBox::Ok);
            return;
        }
    }
    m_functionNamesDialog->accept();
}

bool MainWindow::refuseDerivedWhileBusy()
{
    // Another running worker or an open log object blocks derived channels; the user is told and
    // true is returned.
    if (!m_runningWorkers.isBusy() && !m_logObj)
        return false;
    QMessageBox::information(this, tk("Tk:INFO_TITLE"), tk("Tk:Evrin-Viewer:IMPORT_JOB_RUNNING"), QMessageBox::Ok);
    return true;
}

bool MainWindow::writeDerivedChannels(const QVector<DerivedPart> &parts, const QString &unit)
{
    // With no part to write the user is told and nothing is started.
    if (parts.isEmpty()) {
        QMessageBox::information(this, tk("Tk:INFO_TITLE"), tk("Tk:Evrin-Viewer:DERIVED_EMPTY_RESULT"),
                                 QMessageBox::Ok);
        return false;
    }
    if (m_recordFilePath.empty() || !m_recordData || refuseDerivedWhileBusy())
        return false;
    const QString record = platform::fromLatin1Name(m_recordFilePath);
    // The folder is the record file's path up to its last '/'.
    const QString folder = record.left(record.lastIndexOf(QLatin1Char('/')));
    CLogObj *worker = createImportWorker(folder, folder, CLogObj::DerivedChannelsJob);
    const std::vector<int> numbers = m_recordData->channelNumbers();
    // New channels are numbered on from the largest existing number: numbers {1, 2, 5} give 6, 7
    // and so on for parts 0, 1 and onwards.
    const int last = numbers.empty() ? 0 : *std::max_element(numbers.begin(), numbers.end());
    // Colours of written channels start one after the curves shown.
    int colour = m_curveCount;
    for (int j = 0; j < parts.size(); ++j) {
        const DerivedPart &p = parts.at(j);
        // Colours cycle through ten; with 9 curves shown, the first part gets colour 0 and the
        // next colour 1.
        colour = (colour + 1) % 10;
        worker->addFunctionChannel(toStd(p.times), toStd(p.values), unit, p.name, m_recordData->namedChannelFiles());
        // The job may number further on (a number used elsewhere in the
        // folder); the finish renumbers these records to the job's numbers.
        // The level is the writers' for the samples they write: those with
        // finite times and values.
        long long written = 0;
        // Pairs are counted only up to the shorter of the times and values.
        for (int k = 0; k < std::min(p.times.size(), p.values.size()); ++k)
            written += std::isfinite(p.times.at(k)) && std::isfinite(p.values.at(k)) ? 1 : 0;
        if (m_graphicConfig)
            m_graphicConfig->addChannel(last + 1 + j, written, p.minimum, p.maximum, p.name,
                                        m_channelColors[colour]);
    }
    m_derivedChannelAdded = true;
    startImportWorker(worker);
    return true;
}

void MainWindow::finishedCalcFuncProcess(int error)
{
    // The cursor, dialogs and bar are reset before the code is looked at, so every outcome, a
    // failure included, leaves the window usable.
    QApplication::restoreOverrideCursor();
    if (m_functionsDialog)
        m_functionsDialog->close();
    if (m_progress->dialog)
        m_progress->dialog->close();
    FunctionsRawData *worker = m_functionsRawData;
    m_functionsRawData = nullptr;
    if (worker) {
        // wait() blocks until run() has returned, so the worker is deleted only after its thread
        // has ended.
        worker->exit(0);
        worker->wait();
        m_runningWorkers.remove(worker);
    }
    delete m_progress->bar;
    m_progress->bar = nullptr;
    // A negative code, or no worker at all, shows the critical error and deletes the worker.
    if (!worker || error < 0 || error > 2) {
        QMessageBox::critical(this, tk("Tk:Evrin-Viewer:ERROR_TITLE"), tk("Tk:Evrin-Viewer:CALC_CRITICAL_ERROR"),
                              QMessageBox::Ok);
        delete worker;
        return;
    }
    static const char *const units[] = {"Ah", "W", "Wh"};
    QVector<DerivedPart> parts;
    // The names are asked for only after the computation; on a cancel nothing is written and the
    // worker is still deleted.
    if (askNewChannelName(m_funcResultNames, 1)) {
        const QVector<double> times[3] = {worker->positiveAbsoluteTimes(), worker->negativeAbsoluteTimes(),
                                          worker->totalAbsoluteTimes()};
        const QVector<double> values[3] = {worker->positiveValues(), worker->negativeValues(), worker->totalValues()};
        const double mins[3] = {worker->positiveMinimum(), worker->negativeMinimum(), worker->totalMinimum()};
        const double maxs[3] = {worker->positiveMaximum(), worker->negativeMaximum(), worker->totalMaximum()};
        for (int k = 0; k < 3; ++k) {
            // Unticked and empty parts are skipped; the absolute times are taken so that channels
            // are stamped in seconds since 1970 when those were kept.
            if (k >= m_funcCheckedParts.size() || !m_funcCheckedParts.at(k) || times[k].isEmpty())
                continue;
            // Name k comes from edit k, which askNewChannelName built to match part k.
            parts.append({times[k], values[k], mins[k], maxs[k], m_functionNameEdits.at(k)->text()});
        }
        writeDerivedChannels(parts, QLatin1String(units[error]));
    }
    delete worker;
}

void MainWindow::addCalculatedCurve(const QVector<double> &times, const QVector<double> &values, const QString &unit,
                                    const QString &name)
{
    // An empty series or times and values of unequal length add no curve.
    if (!m_plot || times.isEmpty() || values.size() != times.size())
        return;
    // The curve gets its own y axis, index m_curveCount, and shares x axis 20 with the other
    // curves.
    const int i = m_curveCount;
    // The reset makes the test below pass for any maximum above -1e9, so the x axis takes this
    // curve's time range.
    m_xRangeEnd = -1e9;
    m_plotHasCurves = true;
    m_channelNames.append(name);
    m_channelUnits.append(unit);
    m_channelTitles.append(name + QStringLiteral(" [") + unit + QLatin1Char(']'));
    m_channelIndexes.append(-1);
    m_plot->enableAxis(i, true);
    if (m_xAxisInSeconds) {
        m_plot->setAxisTitle(20, tk("Tk:Evrin-Viewer:X_AXIS_SEC_TITLE"));
        m_plot->setAxisScaleDraw(20, new TimeScaleSeconds);
    } else {
        m_plot->setAxisTitle(20, tk("Tk:Evrin-Viewer:X_AXIS_TIME_TITLE"));
        m_plot->setAxisScaleDraw(20, new TimeScale(0));
    }
    m_plot->setAxisTitle(i, name + QStringLiteral(" [") + unit + QLatin1Char(']'));
    const auto [tMin, tMax] = std::minmax_element(times.begin(), times.end());
    if (m_xRangeEnd < *tMax) {
        m_xRangeEnd = *tMax;
        m_plot->setAxisScale(20, *tMin, m_xRangeEnd);
    }
    const auto [vMin, vMax] = std::minmax_element(values.begin(), values.end());
    // A flat series gets a range of 5 either side: all values 2.0 give -3 to 7.
    if (*vMin == *vMax)
        m_plot->setAxisScale(i, *vMin - 5.0, *vMin + 5.0);
    else
        m_plot->setAxisScale(i, *vMin, *vMax);

    const QColor colour(m_channelColors[i % 10]);
    auto *curve = new evplot::QwtPlotCurve(QString());
    m_curveList.append(curve);
    curve->setAxes(20, i);
    curve->setTitle(name);
    curve->setLegendAttribute(evplot::QwtPlotCurve::LegendShowLine, true);
    curve->setPen(QPen(colour, 0));
    // The axis labels and ticks take the curve's colour in every palette group.
    QPalette palette = m_plot->axisWidget(i)->palette();
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setBrush(group, QPalette::WindowText, QBrush(colour));
        palette.setBrush(group, QPalette::Text, QBrush(colour));
    }
    m_plot->axisWidget(i)->setPalette(palette);
    curve->setStyle(evplot::QwtPlotCurve::Lines);
    curve->setSamples(times, values);
    curve->attach(m_plot);
    m_curveAxisMap.insert(curve, i);
    m_plot->axisWidget(i)->installEventFilter(this);
    // These per-curve lists grow together with m_curveCount: temporary, not inverted, no levels
    // loaded.
    m_curveIsTemporary.append(1);
    m_curveInverted.append(0);
    m_curveLoadedLevels.append(0);
    m_curveCount = i + 1;
    // Magnifier and panner j act on y axis j only, the plot's own pair on x.
    rebuildAxisTools();
    m_plot->replot();
    // Applies the dot style again so that the new curve matches the others when dots are on.
    if (ui->actionShowDots->isChecked())
        on_actionShowDots_toggled(true);
}
