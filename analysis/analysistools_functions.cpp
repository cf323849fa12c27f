// The functions dialog: charge, power and energy channels from the
// recording's files (a worker, written into the recording) or from the
// shown curves (temporary curves).
#include "analysis/analysistools.h"
#include "core/numberfield.h"
#include "core/runningworkers.h"
#include "core/sharedprogress.h"
#include "plot/openrecording.h"
#include "plot/plotview.h"
#include "analysis/chargeengines.h"
#include "analysis/elidednames.h"
#include "analysis/functionscalc.h"
#include "analysis/functionsrawdata.h"
#include "analysis/windowreader.h"
#include "core/translation.h"
#include "plot/framework/plotcurve.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QVBoxLayout>

namespace {

// The factors a scale field takes.
constexpr double kFunctionScaleLimit = 999.99;

// Factor of a unit to its base unit; 0 when the unit is no current or
// voltage unit. current: set to whether it is a current.
double unitFactor(const QString &unit, bool *current)
{
    // Matching is exact and case-sensitive, so "ma" or "kV" finds no row. The micro units are
    // written with a plain "u".
    static const struct
    {
        const char *unit;
        double factor;
        bool current;
    } table[] = {{"A", 1.0, true},   {"mA", 1e-3, true},  {"uA", 1e-6, true},
                 {"V", 1.0, false},  {"mV", 1e-3, false}, {"uV", 1e-6, false}};
    for (const auto &row : table)
        if (unit == QLatin1String(row.unit)) {
            *current = row.current;
            return row.factor;
        }
    // No row matched. *current is left as the caller set it, and the 0 factor tells the caller to
    // refuse the unit.
    return 0.0;
}

// The results each function offers, in the list's order.
const char *const kChargeResults[] = {"Tk:Evrin-Viewer:CHARGE", "Tk:Evrin-Viewer:DISCHARGE", "Tk:Evrin-Viewer:TOTAL"};
const char *const kPowerResults[] = {"Tk:Evrin-Viewer:POWER_POS", "Tk:Evrin-Viewer:POWER_NEG",
                                     "Tk:Evrin-Viewer:POWER_TOT"};
const char *const kEnergyResults[] = {"Tk:Evrin-Viewer:ENERGY_POS", "Tk:Evrin-Viewer:ENERGY_NEG",
                                      "Tk:Evrin-Viewer:ENERGY_TOT"};

// Replaces the list with three checkable, unchecked items in the array's order. Item k is
// therefore result k, for m_funcCheckedParts, the name fields and the calculator's positive,
// negative and total outputs.
void fillResults(QListWidget *list, const char *const (&keys)[3])
{
    list->clear();
    for (const char *key : keys) {
        auto *item = new QListWidgetItem(tk(key), list);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
}

// The list is filled only once a function is chosen: it is made wide enough
// for the longest result of any function at the start, so that no result
// ("Power positive") is cut and the dialog does not change its size.
void fitResultsWidth(QListWidget *list)
{
    int widest = 0;
    // Fills the list with each function's three texts in turn and keeps the widest item seen.
    for (const auto *keys : {&kChargeResults, &kPowerResults, &kEnergyResults}) {
        fillResults(list, *keys);
        widest = qMax(widest, list->sizeHintForColumn(0));
    }
    list->clear();
    const int scrollBar = list->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, list);
    // Adds the frame on both sides and room for a vertical scroll bar. For example, items 140
    // wide, a frame of 1 and a scroll bar of 16 give a minimum width of 158.
    list->setMinimumWidth(widest + 2 * list->frameWidth() + scrollBar);
}

} // namespace

// Builds the functions dialog and blocks in exec until it is closed. The function radios start
// unchecked, so the result list stays empty until a function is clicked. Starting a calculation
// runs from the start button while exec is still running. Nothing is built when the help call
// reports true or when the curves cannot be read.
void AnalysisTools::on_actionOpenCalculate_triggered()
{
    if (m_context.openHelpFile(QStringLiteral("#OpenFunctions")))
        return;
    const CurveTable *curves = m_plotView->readCurves();
    if (!curves)
        return;
    // A dialog the member still points to is only scheduled for deletion before the member is
    // replaced.
    if (m_functionsDialog)
        m_functionsDialog->deleteLater();
    m_functionsDialog = new QDialog(m_context.window);
    QDialog *d = m_functionsDialog;
    m_funcChargeRadio = new QRadioButton(tk("Tk:Evrin-Viewer:CALC_FUNC_1"), d);
    m_funcPowerRadio = new QRadioButton(tk("Tk:Evrin-Viewer:CALC_FUNC_2"), d);
    m_funcEnergyRadio = new QRadioButton(tk("Tk:Evrin-Viewer:CALC_FUNC_3"), d);
    m_funcResultList = new QListWidget(d);
    fitResultsWidth(m_funcResultList);
    m_funcChannelCombo1 = new ElidedComboBox(d);
    m_funcChannelCombo2 = new ElidedComboBox(d);
    m_funcScaleEdit1 = new QLineEdit(QStringLiteral("1"), d);
    m_funcScaleEdit2 = new QLineEdit(QStringLiteral("1"), d);
    m_funcFromFilesRadio = new QRadioButton(tk("Tk:Evrin-Viewer:ROLL_MEAN_RADIOBUTTON_1"), d);
    // A curve in memory here, a written channel in the averages: the texts say which.
    m_funcFromCurveRadio = new QRadioButton(tk("Tk:Evrin-Viewer:CALC_FROM_CURVE_RADIOBUTTON"), d);
    // Reading from the files is the default source.
    m_funcFromFilesRadio->setChecked(true);
    // Read when started, in the window's convention (milli and micro
    // factors such as 0,001 included).
    for (QLineEdit *e : {m_funcScaleEdit1, m_funcScaleEdit2})
        e->setToolTip(tk("Tk:Evrin-Viewer:CALC_TOOL_TIP"));

    auto *functionBox = new QGroupBox(tk("Tk:Evrin-Viewer:CALC_GROUP_BOX_1"), d);
    auto *functions = new QVBoxLayout(functionBox);
    functions->addWidget(m_funcChargeRadio);
    functions->addWidget(m_funcPowerRadio);
    functions->addWidget(m_funcEnergyRadio);
    functions->addStretch();
    auto *resultBox = new QGroupBox(tk("Tk:Evrin-Viewer:CALC_GROUP_BOX_2"), d);
    auto *results = new QVBoxLayout(resultBox);
    results->addWidget(m_funcResultList);
    results->addStretch();
    auto *channelBox = new QGroupBox(tk("Tk:Evrin-Viewer:CALC_GROUP_BOX_3"), d);
    auto *channels = new QGridLayout(channelBox);
    channels->addWidget(m_funcChannelCombo1, 0, 0);
    channels->addWidget(m_funcChannelCombo2, 1, 0);
    auto *scaleBox = new QGroupBox(tk("Tk:Evrin-Viewer:CALC_GROUP_BOX_4"), d);
    auto *scales = new QGridLayout(scaleBox);
    scales->addWidget(new QLabel(tk("Tk:Evrin-Viewer:CALC_SCALE_LABEL_1"), scaleBox), 0, 0);
    scales->addWidget(m_funcScaleEdit1, 0, 1);
    scales->addWidget(new QLabel(tk("Tk:Evrin-Viewer:CALC_SCALE_LABEL_2"), scaleBox), 1, 0);
    scales->addWidget(m_funcScaleEdit2, 1, 1);
    auto *sourceBox = new QGroupBox(tk("Tk:Evrin-Viewer:CALC_GROUP_BOX_5"), d);
    auto *sources = new QVBoxLayout(sourceBox);
    sources->addWidget(m_funcFromFilesRadio);
    sources->addWidget(m_funcFromCurveRadio);
    sources->addStretch();
    auto *all = new QGroupBox(QString(), d);
    auto *row = new QGridLayout(all);
    int column = 0;
    for (QGroupBox *b : {functionBox, resultBox, channelBox, scaleBox, sourceBox})
        row->addWidget(b, 0, column++);
    auto *grid = new QGridLayout(d);
    auto *start = new QPushButton(tk("Tk:Evrin-Viewer:FUNCTIONS_START_BUTTON"), d);
    grid->addWidget(all, 0, 0);
    grid->addWidget(start, 1, 0, Qt::AlignHCenter);
    d->setWindowTitle(tk("Tk:Evrin-Viewer:CALC_FUNCTIONS"));
    // Both combos are filled from the same curve table, so an index in either one maps through the
    // same derivedSourceCurves list.
    fillDerivedChannelCombo(*curves, m_funcChannelCombo1);
    fillDerivedChannelCombo(*curves, m_funcChannelCombo2);
    for (QRadioButton *r : {m_funcChargeRadio, m_funcPowerRadio, m_funcEnergyRadio})
        connect(r, &QRadioButton::clicked, this, &AnalysisTools::radioButtonFuncClicked);
    connect(start, &QPushButton::clicked, this, &AnalysisTools::startCalcFuncClicked);
    d->exec();
}

// Refills the results for the chosen function, which drops any earlier checks. Charge takes one
// channel, so the second channel and its scale are disabled. startCalcFuncClicked reads the second
// scale only while its field is enabled.
void AnalysisTools::radioButtonFuncClicked()
{
    if (!m_funcResultList)
        return;
    const bool isCharge = m_funcChargeRadio->isChecked();
    fillResults(m_funcResultList, isCharge                         ? kChargeResults
                                  : m_funcEnergyRadio->isChecked() ? kEnergyResults
                                                                   : kPowerResults);
    m_funcChannelCombo2->setEnabled(!isCharge);
    m_funcScaleEdit2->setEnabled(!isCharge);
}

// Checks the input in this order: a function, at least one result, the first scale, the second
// scale if enabled, a source, readable curves, room for the results, the chosen channels and their
// units. Each refusal returns and leaves the dialog open. Then the calculation runs either at once
// on the shown curves or on a worker over the recording's files.
void AnalysisTools::startCalcFuncClicked()
{
    if (!m_functionsDialog)
        return;
    m_funcResultNames.clear();
    m_funcCheckedParts.clear();
    auto refuse = [this](const char *key) {
        QMessageBox::information(m_context.window, tk("Tk:INFO_TITLE"), tk(key), QMessageBox::Ok);
    };
    // Mode 0 is charge, 1 power, 2 energy, and -1 means no function was chosen.
    const int mode = m_funcChargeRadio->isChecked() ? 0 : m_funcPowerRadio->isChecked() ? 1
                     : m_funcEnergyRadio->isChecked()                                   ? 2
                                                                                        : -1;
    if (mode < 0)
        return refuse("Tk:Evrin-Viewer:CALC_INFO_1");
    int checked = 0;
    for (int k = 0; k < m_funcResultList->count(); ++k) {
        // Every result's text is kept, checked or not, so the name dialog gets one field per
        // result.
        m_funcResultNames.append(m_funcResultList->item(k)->text());
        const bool on = m_funcResultList->item(k)->checkState() == Qt::Checked;
        m_funcCheckedParts.append(on);
        checked += on ? 1 : 0;
    }
    if (checked == 0)
        return refuse("Tk:Evrin-Viewer:CALC_INFO_2");
    // An empty scale is asked for; one that cannot be read or lies beyond
    // the factors offered is refused with the field named.
    const auto readScale = [this](QLineEdit *edit, const char *label, double *value) {
        // The field is named by the scale group and the scale's label, so a refusal can say which
        // field it means.
        numberfield::Field field;
        field.name = tk("Tk:Evrin-Viewer:CALC_GROUP_BOX_4") + QLatin1Char(' ') + numberfield::nameOfLabel(tk(label));
        field.min = -kFunctionScaleLimit;
        field.max = kFunctionScaleLimit;
        // Allowing empty lets Empty come back as its own status, so the caller can ask for the
        // scale with its own message.
        field.emptyAllowed = true;
        const numberfield::Reading r = numberfield::read(edit->text(), field);
        if (!r.refusal.isEmpty())
            numberfield::refuse(r.refusal, edit, m_context.window);
        *value = r.value;
        return r.status;
    };
    double scale1 = 0.0, scale2 = 0.0;
    const numberfield::Reading::Status read1 = readScale(m_funcScaleEdit1, "Tk:Evrin-Viewer:CALC_SCALE_LABEL_1", &scale1);
    if (read1 == numberfield::Reading::Empty)
        return refuse("Tk:Evrin-Viewer:CALC_INFO_3");
    if (read1 != numberfield::Reading::Ok)
        return;
    if (m_funcScaleEdit2->isEnabled()) {
        const numberfield::Reading::Status read2 =
            readScale(m_funcScaleEdit2, "Tk:Evrin-Viewer:CALC_SCALE_LABEL_2", &scale2);
        if (read2 == numberfield::Reading::Empty)
            return refuse("Tk:Evrin-Viewer:CALC_INFO_4");
        if (read2 != numberfield::Reading::Ok)
            return;
    }
    const bool fromFiles = m_funcFromFilesRadio->isChecked();
    if (!fromFiles && !m_funcFromCurveRadio->isChecked())
        return refuse("Tk:Evrin-Viewer:CALC_INFO_5");
    // Neither the curves nor the files of a recording changed since it was
    // shown: the user is told and it is shown as it is now.
    const CurveTable *curves = m_plotView->readCurves();
    if (!curves)
        return;
    // The shown curves plus the checked results may not exceed 8. With 6 shown curves and 3
    // checked, 9 is refused; 5 and 3 pass.
    if (curves->count() + checked > 8)
        return refuse("Tk:Evrin-Viewer:CALC_INFO_6");
    const QList<int> sources = derivedSourceCurves(*curves);
    const int e1 = m_funcChannelCombo1->currentIndex();
    const int e2 = m_funcChannelCombo2->currentIndex();
    // For charge, the second combo is not checked, because it is disabled and not used.
    if (e1 < 0 || e1 >= sources.size() || (mode != 0 && (e2 < 0 || e2 >= sources.size())))
        return refuse("Tk:Evrin-Viewer:DERIVED_NO_CHANNEL");
    int first = sources.at(e1);
    int second = mode == 0 ? -1 : sources.at(e2);
    bool firstIsCurrent = false, secondIsCurrent = false;
    double factor1 = unitFactor(curves->unit(first), &firstIsCurrent);
    double factor2 = 1.0;
    if (mode == 0) {
        if (factor1 == 0.0 || !firstIsCurrent)
            return refuse("Tk:Evrin-Viewer:MATH_TOOL_DIAGRAM_ERROR_28");
        // Charge has no voltage, so its scale is set to 0 whatever the disabled field holds.
        scale2 = 0.0;
    } else {
        factor2 = unitFactor(curves->unit(second), &secondIsCurrent);
        // One current and one voltage, in either list.
        if (factor1 == 0.0 || factor2 == 0.0 || firstIsCurrent == secondIsCurrent)
            return refuse(mode == 1 ? "Tk:Evrin-Viewer:MATH_TOOL_DIAGRAM_ERROR_29"
                                    : "Tk:Evrin-Viewer:MATH_TOOL_DIAGRAM_ERROR_30");
        // Puts the current channel first, and its factor and scale go with it. For example, combo
        // 1 on an "mV" curve and combo 2 on an "A" curve swap, so first becomes the current curve
        // with factor 1 and the second field's scale.
        if (!firstIsCurrent) {
            std::swap(first, second);
            std::swap(factor1, factor2);
            std::swap(scale1, scale2);
        }
    }
    const double currentScale = analysis::functionScale(scale1, factor1);
    const double voltageScale = analysis::functionScale(scale2, factor2);
    // Inversion is looked up only for indices below the table's count; otherwise the flag stays
    // false.
    const bool invertCurrent = first < curves->count() && curves->isInverted(first);
    const bool invertVoltage = second >= 0 && second < curves->count() && curves->isInverted(second);
    // The curve path writes nothing to the recording, so it skips the busy and recording-change
    // checks below.
    if (!fromFiles) {
        runCalculationFromCurves(*curves, mode, first, second, currentScale, voltageScale);
        return;
    }
    if (refuseDerivedWhileBusy() || refuseUnchangeableRecording())
        return;
    const std::optional<QStringList> currentRead = m_recording->channelFiles(*curves, first);
    const std::optional<QStringList> voltageRead =
        mode == 0 ? std::optional<QStringList>(QStringList()) : m_recording->channelFiles(*curves, second);
    if (!currentRead || !voltageRead)
        return; // the recording changed: the user is told
    const QStringList &currentFiles = *currentRead;
    const QStringList &voltageFiles = *voltageRead;
    if (currentFiles.isEmpty() || (mode != 0 && voltageFiles.isEmpty()))
        return refuse("Tk:Evrin-Viewer:DERIVED_NO_FILES");
    // The results go into the recording while they are computed: their
    // names are asked first, and a cancel computes nothing.
    recording::DerivedTarget target;
    if (!derivedDestination(&target.folder, &target.named))
        return refuse("Tk:Evrin-Viewer:DERIVED_NO_FILES");
    // Called with fromFunctionsDialog set, so only the fields of checked results are enabled.
    if (!askNewChannelName(m_funcResultNames, 1))
        return;
    // Only checked results are written, each with its result index (0 positive, 1 negative, 2
    // total) and the name typed in its field.
    for (int k = 0; k < m_chosenNames.size(); ++k)
        if (k < m_funcCheckedParts.size() && m_funcCheckedParts.at(k))
            target.channels.push_back({k, m_chosenNames.at(k)});
    // Any earlier worker left behind is deleted before a new one is made; finishedCalcFuncProcess
    // normally clears the member itself.
    delete m_functionsRawData;
    m_functionsRawData = nullptr;
    // The progress run and the busy cursor are both ended in finishedCalcFuncProcess.
    m_progressRun.emplace(m_context.progress);
    QApplication::setOverrideCursor(Qt::BusyCursor);
    m_functionsRawData = new FunctionsRawData(mode, currentScale, voltageScale, m_plotView->xAxisInSeconds(),
                                              invertCurrent, invertVoltage);
    // Every recorded sample of both channels, whatever range the curves hold.
    m_functionsRawData->setFiles(currentFiles, voltageFiles, analysis::kEveryStart, analysis::kEveryEnd,
                                 analysis::kEveryStart, analysis::kEveryEnd);
    // The channels it commits are this window's change of the recording shown.
    target.commit = m_recording->addingChannels();
    m_functionsRawData->setDestination(target);
    // All three signals are connected before the thread starts, so none is missed.
    connect(m_functionsRawData, &FunctionsRawData::startCalcFunc, this, &AnalysisTools::startCalcFuncDialog);
    connect(m_functionsRawData, &FunctionsRawData::updateCalcFunc, m_context.progress,
            &SharedProgress::updateProgressBar);
    connect(m_functionsRawData, &FunctionsRawData::finishedCalcFunc, this, &AnalysisTools::finishedCalcFuncProcess);
    FunctionsRawData *worker = m_functionsRawData;
    // The abort callback lets the running-workers registry stop this job. The worker is removed
    // from the registry in finishedCalcFuncProcess before it is deleted.
    m_context.workers->add(worker, [worker] { worker->requestAbort(); });
    worker->start(QThread::InheritPriority);
}

// Runs on the calling thread: the functions dialog is closed and the chosen function is computed
// from the curves. Names are asked only after the computation, and a cancel drops the results.
// Each checked result with any samples becomes a calculated curve. The calculator is deleted
// either way.
void AnalysisTools::runCalculationFromCurves(const CurveTable &curves, int mode, int first, int second,
                                             double currentScale, double voltageScale)
{
    delete m_functionsCalc;
    QApplication::setOverrideCursor(Qt::BusyCursor);
    m_functionsDialog->close();
    m_functionsCalc = new FunctionsCalc(curves.curve(first), mode == 0 ? nullptr : curves.curve(second),
                                        currentScale, mode == 0 ? -1.0 : voltageScale, mode == 0 ? 0 : 1);
    m_functionsCalc->loadFromCurves();
    if (mode == 0) {
        m_functionsCalc->computeCharge();
    } else if (mode == 1) {
        m_functionsCalc->computePower();
    } else {
        m_functionsCalc->computeEnergy();
    }
    QApplication::restoreOverrideCursor();
    // Indexed by mode: charge in Ah, power in W, energy in Wh.
    static const char *const units[] = {"Ah", "W", "Wh"};
    if (askNewChannelName(m_funcResultNames, 1)) {
        const QVector<double> times[3] = {m_functionsCalc->positiveTimes(), m_functionsCalc->negativeTimes(),
                                          m_functionsCalc->totalTimes()};
        const QVector<double> values[3] = {m_functionsCalc->positiveValues(), m_functionsCalc->negativeValues(),
                                           m_functionsCalc->totalValues()};
        for (int k = 0; k < 3; ++k)
            if (k < m_funcCheckedParts.size() && m_funcCheckedParts.at(k) && !times[k].isEmpty())
                m_plotView->addCalculatedCurve(times[k], values[k], QLatin1String(units[mode]), m_chosenNames.at(k));
    }
    delete m_functionsCalc;
    m_functionsCalc = nullptr;
}

// Runs when the worker signals its start. The progress dialog is shown only when the shared
// progress has a bar.
void AnalysisTools::startCalcFuncDialog()
{
    if (!m_context.progress->bar)
        return;
    m_context.progress->showCalcProgressDialog(tk("Tk:Evrin-Viewer:CALC_BUTTON"), tk("Tk:Evrin-Viewer:CALC_FUNCTIONS"));
}
