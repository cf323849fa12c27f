// Naming derived channels, handing them to the derived-channel job, the
// finish of the functions worker, and the temporary curves of calculations
// on the shown curves.
#include "analysis/analysistools.h"
#include "core/runningworkers.h"
#include "core/sharedprogress.h"
#include "plot/plotview.h"
#include "analysis/derivedrefusal.h"
#include "analysis/functionsrawdata.h"
#include "recording/ui/importflow.h"
#include "recording/ui/recordingchange.h"
#include "core/translation.h"
#include "plot/framework/plot.h"
#include "plot/framework/plotcurve.h"
#include "plot/framework/plotmagnifier.h"
#include "plot/framework/plotpanner.h"
#include "plot/openrecording.h"
#include "plot/timescale.h"
#include "recording/format/latin1text.h"
#include "recording/import/clogobj.h"
#include "recording/loading/recorddata.h"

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
#include <QScreen>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <qwt_scale_widget.h>

#include <algorithm>
#include <cmath>

namespace {

// Copies the samples element by element into a std::vector, the form that the worker's
// addFunctionChannel takes for the times and values of a part.
std::vector<double> toStd(const QVector<double> &v)
{
    return std::vector<double>(v.begin(), v.end());
}

} // namespace

// Reports only the first problem found, checked in a fixed order: empty, then control characters,
// then characters outside Latin-1, then a clash with a shown curve. For example, "U\tbat" gives
// ControlCharacters (a tab is 0x09, below 0x20) even when a curve already has that title. A clash
// is an exact, case-sensitive match with a curve title, and null curves in the table are skipped.
AnalysisTools::NameProblem AnalysisTools::checkChannelName(const QString &name) const
{
    if (name.isEmpty())
        return NameProblem::Empty;
    // The name becomes a line of "Record.dat" and "Config.ini".
    for (const QChar c : name)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return NameProblem::ControlCharacters;
    // A non-empty result names a character that Latin-1 cannot hold, so the name could not be
    // written in that encoding.
    if (!recording::firstCharacterOutsideLatin1(name).isEmpty())
        return NameProblem::OutsideLatin1;
    // A recording changed meanwhile is shown anew before anything is written.
    if (const CurveTable *curves = m_plotView->readCurves())
        for (evplot::QwtPlotCurve *curve : curves->curves())
            if (curve && curve->title().text() == name)
                return NameProblem::Clash;
    // Also reached when readCurves gives no table; the name is then not checked for a clash at
    // all.
    return NameProblem::None;
}

namespace {

// A name field wide enough for the name it proposes (the names of derived
// channels are long); the dialog takes the size its fields need.
void fitNameEdit(QLineEdit *edit, int least)
{
    // The width of the proposed text plus a 24-pixel margin.
    const int needed = edit->fontMetrics().horizontalAdvance(edit->text()) + 24;
    const QScreen *screen = edit->screen();
    // Half the screen's available width, or 600 pixels when the field has no screen yet.
    const int most = screen ? screen->availableGeometry().width() / 2 : 600;
    edit->setFixedHeight(23);
    // The qMax keeps the upper bound from falling below the lower one. For example, with least
    // 150: a text of 400 pixels gives needed 424, and on a screen 1920 wide (most 960) the field
    // is 424 wide. A text of 1500 pixels is held at 960. On a screen 200 wide, most is 100, so the
    // bound becomes 150.
    edit->setMinimumWidth(qBound(least, needed, qMax(least, most)));
}

} // namespace

// Shows a modal dialog with one field, filled with the proposed name. Its button goes to
// confirmChannelNameClicked, which accepts only a valid name. After exec returns, m_chosenNames
// holds the one typed name on accept and is empty on cancel. The return value tells the caller
// whether to go on.
bool AnalysisTools::showNewChannelNameDialog(const QString &defaultName)
{
    m_newChannelNameDialog = new QDialog(m_context.window);
    // The dialog must outlive exec so that the field can still be read afterwards. It is removed
    // through deleteLater, not by closing.
    m_newChannelNameDialog->setAttribute(Qt::WA_DeleteOnClose, false);
    auto *grid = new QGridLayout(m_newChannelNameDialog);
    auto *box = new QGroupBox(tk("Tk:Evrin-Viewer:CHOOSE_NEW_CHAN_NAME"), m_newChannelNameDialog);
    auto *layout = new QVBoxLayout(box);
    m_newChannelNameEdit = new QLineEdit(box);
    m_newChannelNameEdit->setText(defaultName);
    fitNameEdit(m_newChannelNameEdit, 150);
    auto *button = new QPushButton(tk("Tk:Evrin-Viewer:CHOOSE_NAME"), box);
    layout->addWidget(m_newChannelNameEdit);
    layout->addWidget(button);
    layout->addStretch();
    grid->addWidget(box, 0, 0);
    connect(button, &QPushButton::clicked, this, &AnalysisTools::confirmChannelNameClicked);
    m_newChannelNameDialog->setWindowTitle(tk("Tk:Evrin-Viewer:CHOOSE_CHAN_NAME"));
    grid->setSizeConstraint(QLayout::SetFixedSize);
    // Closed through the frame (or Escape): rejected, a cancel.
    const bool confirmed = m_newChannelNameDialog->exec() == QDialog::Accepted;
    // Read before deleteLater. The deletion waits for the event loop, so the field is still alive
    // here.
    m_chosenNames = confirmed ? QStringList{m_newChannelNameEdit->text()} : QStringList();
    m_newChannelNameDialog->deleteLater();
    return confirmed;
}

// Any problem shows a warning and returns without accepting. The dialog stays open so the name can
// be edited. Only a name with no problem ends exec in showNewChannelNameDialog as Accepted.
void AnalysisTools::confirmChannelNameClicked()
{
    // Ignores a click that comes when no dialog or field is set.
    if (!m_newChannelNameEdit || !m_newChannelNameDialog)
        return;
    switch (checkChannelName(m_newChannelNameEdit->text())) {
    case NameProblem::Empty:
        QMessageBox::warning(m_context.window, tk("Tk:Evrin-Viewer:WARNING_TITLE"),
                             tk("Tk:Evrin-Viewer:CONFIRM_FUNC_NAME_3"),
                             QMessageBox::Ok);
        return;
    case NameProblem::ControlCharacters:
        QMessageBox::warning(m_context.window, tk("Tk:Evrin-Viewer:WARNING_TITLE"),
                             tk("Tk:Evrin-Viewer:NAME_CONTROL_CHARS"),
                             QMessageBox::Ok);
        return;
    case NameProblem::OutsideLatin1:
        QMessageBox::warning(m_context.window, tk("Tk:Evrin-Viewer:WARNING_TITLE"),
                             recording::latin1RefusalText(m_newChannelNameEdit->text()), QMessageBox::Ok);
        return;
    case NameProblem::Clash:
        QMessageBox::warning(m_context.window, tk("Tk:Evrin-Viewer:WARNING_TITLE"),
                             tk("Tk:Evrin-Viewer:NEW_CHAN_NAME_WARNING"),
                             QMessageBox::Ok);
        return;
    case NameProblem::None:
        break;
    }
    m_newChannelNameDialog->accept();
}

// Shows one numbered field per proposed name, counted from 1, and returns whether the user
// accepted. A field is enabled only when its result will be made. When called from the functions
// dialog, that is the result's entry in m_funcCheckedParts: with names for three results and
// checks {true, false, true}, fields 1 and 3 are enabled. Otherwise a lone field stays enabled,
// and with several fields the resultChosen callback decides. On accept, m_chosenNames holds every
// field's text in order, enabled or not, so index k still matches result k.
bool AnalysisTools::askNewChannelName(const QVector<QString> &names, int fromFunctionsDialog,
                                      const std::function<bool(int)> &resultChosen)
{
    m_functionNamesDialog = new QDialog(m_context.window);
    auto *outer = new QGridLayout(m_functionNamesDialog);
    // Drops the fields of an earlier run before this dialog's fields are added.
    m_functionNameEdits.clear();
    auto *box = new QGroupBox(tk("Tk:Evrin-Viewer:CHOOSE_NEW_CHAN_NAME"), m_functionNamesDialog);
    auto *inner = new QGridLayout(box);
    for (int i = 0; i < names.size(); ++i) {
        auto *label = new QLabel(QStringLiteral("%1 %2: ").arg(tk("Tk:Evrin-Viewer:NEW_CHAN")).arg(i + 1), box);
        auto *edit = new QLineEdit(box);
        edit->setText(names.at(i));
        fitNameEdit(edit, 125);
        // Every field starts disabled; the next loop enables the ones whose results are chosen.
        edit->setEnabled(false);
        m_functionNameEdits.append(edit);
        inner->addWidget(label, i, 0);
        inner->addWidget(edit, i, 1);
    }
    for (int k = 0; k < m_functionNameEdits.size(); ++k) {
        bool enabled = true;
        if (fromFunctionsDialog)
            enabled = k < m_funcCheckedParts.size() && m_funcCheckedParts.at(k);
        else if (m_functionNameEdits.size() > 1)
            enabled = resultChosen && resultChosen(k);
        m_functionNameEdits.at(k)->setEnabled(enabled);
    }
    auto *button = new QPushButton(tk("Tk:Evrin-Viewer:CHOOSE_NAME"), m_functionNamesDialog);
    outer->addWidget(box, 0, 0);
    outer->addWidget(button, 1, 0);
    connect(button, &QPushButton::clicked, this, &AnalysisTools::confirmChannelFunctionNameClicked);
    m_functionNamesDialog->setWindowTitle(tk("Tk:Evrin-Viewer:CHOOSE_CHAN_NAME"));
    outer->setSizeConstraint(QLayout::SetFixedSize);
    const bool confirmed = m_functionNamesDialog->exec() == QDialog::Accepted;
    // Cleared on cancel too, so a cancelled dialog leaves no names behind.
    m_chosenNames.clear();
    if (confirmed)
        for (QLineEdit *edit : qAsConst(m_functionNameEdits))
            m_chosenNames.append(edit->text());
    // The fields go with the dialog.
    m_functionNameEdits.clear();
    m_functionNamesDialog->deleteLater();
    return confirmed;
}

// First refuses if any field is empty, even a disabled one, so every index keeps a name. The other
// checks then run only on the enabled fields, in field order, and stop at the first problem. Names
// are compared with the shown curves, not with each other.
void AnalysisTools::confirmChannelFunctionNameClicked()
{
    if (!m_functionNamesDialog)
        return;
    for (QLineEdit *edit : qAsConst(m_functionNameEdits)) {
        if (edit->text().isEmpty()) {
            QMessageBox::warning(m_context.window, tk("Tk:Evrin-Viewer:WARNING_TITLE"),
                                 tk("Tk:Evrin-Viewer:CONFIRM_FUNC_NAME_3"), QMessageBox::Ok);
            return;
        }
    }
    for (int k = 0; k < m_functionNameEdits.size(); ++k) {
        QLineEdit *edit = m_functionNameEdits.at(k);
        if (!edit->isEnabled())
            continue;
        // Empty cannot come back here, because the loop above has already refused empty fields.
        const NameProblem problem = checkChannelName(edit->text());
        if (problem == NameProblem::ControlCharacters) {
            QMessageBox::warning(m_context.window, tk("Tk:Evrin-Viewer:WARNING_TITLE"),
                                 tk("Tk:Evrin-Viewer:NAME_CONTROL_CHARS"),
                                 QMessageBox::Ok);
            return;
        }
        if (problem == NameProblem::OutsideLatin1) {
            // Named with its field: the dialog has several.
            QMessageBox::warning(m_context.window, tk("Tk:Evrin-Viewer:WARNING_TITLE"),
                                 QStringLiteral("%1 %2: ").arg(tk("Tk:Evrin-Viewer:NEW_CHAN")).arg(k + 1)
                                     + recording::latin1RefusalText(edit->text()),
                                 QMessageBox::Ok);
            edit->setFocus();
            return;
        }
        if (problem == NameProblem::Clash) {
            QMessageBox::warning(m_context.window, tk("Tk:Evrin-Viewer:WARNING_TITLE"),
                                 tk("Tk:Evrin-Viewer:CONFIRM_FUNC_NAME_1") + QLatin1Char(' ')
                                     + QString::number(k + 1) + QLatin1Char(' ')
                                     + tk("Tk:Evrin-Viewer:CONFIRM_FUNC_NAME_2"),
                                 QMessageBox::Ok);
            return;
        }
    }
    m_functionNamesDialog->accept();
}

// Returns true, after telling the user, when any registered worker is busy or the import flow
// still holds a log object. Returns false when the caller may go on.
bool AnalysisTools::refuseDerivedWhileBusy()
{
    if (!m_context.workers->isBusy() && !m_importFlow->logObj())
        return false;
    QMessageBox::information(m_context.window, tk("Tk:INFO_TITLE"), tk("Tk:Evrin-Viewer:IMPORT_JOB_RUNNING"),
                             QMessageBox::Ok);
    return true;
}

// With no recording open there is nothing to refuse. Otherwise showChangeRefusal decides, from the
// change check of the recording's folder.
bool AnalysisTools::refuseUnchangeableRecording()
{
    if (!m_recording->isOpen())
        return false;
    return recording::showChangeRefusal(m_context.window,
                                        recording::checkRecordingChange(m_recording->folder().path()));
}

// Queues one function channel per part on a single derived-channels job. It records a provisional
// channel for each part in the recording, then starts the job. Returns false when nothing was
// started: with no parts (after telling the user), with no open recording, while busy, or when the
// curves cannot be read.
bool AnalysisTools::writeDerivedChannels(const QVector<DerivedPart> &parts, const QString &unit)
{
    if (parts.isEmpty()) {
        QMessageBox::information(m_context.window, tk("Tk:INFO_TITLE"), tk("Tk:Evrin-Viewer:DERIVED_EMPTY_RESULT"),
                                 QMessageBox::Ok);
        return false;
    }
    if (!m_recording->isOpen() || refuseDerivedWhileBusy() || !m_plotView->readCurves())
        return false;
    const QString folder = m_recording->folder().path();
    // The recording's folder is given as both of the worker's folders.
    CLogObj *worker = m_importFlow->createImportWorker(folder, folder, CLogObj::DerivedChannelsJob);
    const std::vector<int> numbers = m_recording->index().channelNumbers();
    // Provisional numbers go on from the highest channel number in the index. With channels {1, 2,
    // 5}, last is 5 and two parts get 6 and 7. With no channels, they start at 1.
    const int last = numbers.empty() ? 0 : *std::max_element(numbers.begin(), numbers.end());
    // Colours of written channels start one after the curves shown.
    int colour = m_plotView->curveCount();
    for (int j = 0; j < parts.size(); ++j) {
        const DerivedPart &p = parts.at(j);
        // The colour index cycles through 10 values. With 3 curves shown, the first part gets
        // colour 4 and the next 5; after 9 it wraps to 0.
        colour = (colour + 1) % 10;
        // All parts share one unit, and the recording's named-channel-files setting is passed with
        // each.
        worker->addFunctionChannel(toStd(p.times), toStd(p.values), unit, p.name, m_recording->namedChannelFiles());
        // The job may number further on (a number used elsewhere in the
        // folder); the finish renumbers these records to the job's numbers.
        // The level is the writers' for the samples they write: those with
        // finite times and values.
        long long written = 0;
        // Only pairs up to the shorter vector are counted. Five times and four values, one of them
        // NaN, give 3.
        for (int k = 0; k < std::min(p.times.size(), p.values.size()); ++k)
            written += std::isfinite(p.times.at(k)) && std::isfinite(p.values.at(k)) ? 1 : 0;
        m_recording->addProvisionalChannel(last + 1 + j, written, p.minimum, p.maximum, p.name,
                                           m_plotView->channelColor(colour));
    }
    // Set before the worker starts, so the job carries the recording's adding-channels value while
    // it runs.
    worker->setIndexCommit(m_recording->addingChannels());
    m_importFlow->startImportWorker(worker);
    return true;
}

// Runs when the functions worker signals its end. It undoes what startCalcFuncClicked set up: the
// busy cursor, the dialog and the progress run. The member is cleared before waiting, and the
// thread's event loop is told to exit. The caller waits for the thread to end and removes it from
// the running workers. Only then is the result code reported.
void AnalysisTools::finishedCalcFuncProcess(int code)
{
    QApplication::restoreOverrideCursor();
    if (m_functionsDialog)
        m_functionsDialog->close();
    // Ends the progress run that was emplaced when the worker was started.
    m_progressRun.reset();
    FunctionsRawData *worker = m_functionsRawData;
    m_functionsRawData = nullptr;
    if (worker) {
        worker->exit(0);
        worker->wait();
        m_context.workers->remove(worker);
    }
    // Done adds the written channels. NothingToWrite and a refused recording are each reported,
    // and so is a failed write. Any other code, or no worker at all, gives a critical error with
    // the worker's failure text on a new line when it has one.
    if (worker && code == FunctionsRawData::Done)
        addWrittenChannels(worker->written());
    else if (worker && code == FunctionsRawData::NothingToWrite)
        QMessageBox::information(m_context.window, tk("Tk:INFO_TITLE"), tk("Tk:Evrin-Viewer:DERIVED_EMPTY_RESULT"),
                                 QMessageBox::Ok);
    else if (worker && (code == FunctionsRawData::RecordingBusy || code == FunctionsRawData::RecordingNotPlain))
        analysis::showDerivedRefusal(m_context.window, worker->written());
    else if (worker && code == FunctionsRawData::WriteFailed)
        QMessageBox::warning(m_context.window, tk("Tk:Evrin-Viewer:WARNING_TITLE"),
                             tk("Tk:Evrin-Viewer:EXPORT_ERROR_FUNC_MSG"), QMessageBox::Ok);
    else
        QMessageBox::critical(m_context.window, tk("Tk:Evrin-Viewer:ERROR_TITLE"),
                              tk("Tk:Evrin-Viewer:CALC_CRITICAL_ERROR")
                                  + (worker && !worker->failureText().isEmpty()
                                         ? QStringLiteral("\n") + worker->failureText()
                                         : QString()),
                              QMessageBox::Ok);
    // Deleted last, because written() and failureText() are read from the worker above.
    delete worker;
}

// Fills both outputs only when a recording is open and returns true. Otherwise it returns false
// and leaves them untouched. Both pointers must be valid.
bool AnalysisTools::derivedDestination(QString *folder, bool *named) const
{
    if (!m_recording->isOpen())
        return false;
    *folder = m_recording->folder().path();
    *named = m_recording->namedChannelFiles();
    return true;
}

// Adds a provisional channel for each channel the job wrote, under the number the job gave it. It
// then reports and commits. The report uses the disk-error text in place of the success text. It
// adds a left-out line when lines were skipped or values were lost. For example, 0 skipped lines,
// 2 dropped values and 3 skipped samples give a line with 0 and 5.
void AnalysisTools::addWrittenChannels(const recording::DerivedChannelsResult &written, long long skippedLines,
                                       long long droppedValues)
{
    // Colours of written channels start one after the curves shown.
    int colour = m_plotView->curveCount();
    for (const recording::WrittenChannel &c : written.channels) {
        colour = (colour + 1) % 10;
        m_recording->addProvisionalChannel(c.number, c.written, c.minimum, c.maximum, c.name,
                                           m_plotView->channelColor(colour));
    }
    // Added, but the disk reported an error after "Record.dat" listed them.
    const bool diskError = !written.diskError.isEmpty();
    QString report = diskError ? tk("Tk:Evrin-Viewer:DERIVED_ADDED_DISK_ERROR").arg(written.diskError)
                               : tk("Tk:Evrin-Viewer:EXPORT_INFO_FUNC_MSG");
    const long long values = droppedValues + written.skippedSamples;
    if (skippedLines > 0 || values > 0)
        report += QStringLiteral("\n\n") + tk("Tk:Evrin-Viewer:DERIVED_LEFT_OUT").arg(skippedLines).arg(values);
    // The message boxes are modal, so the commit below waits until the user has closed the report.
    if (diskError)
        QMessageBox::warning(m_context.window, tk("Tk:Evrin-Viewer:WARNING_TITLE"), report, QMessageBox::Ok);
    else
        QMessageBox::information(m_context.window, tk("Tk:INFO_TITLE"), report, QMessageBox::Ok);
    // The records keep the numbers they were added with.
    m_recording->commitAddedChannels(m_recording->folder(), true);
}
