// Text/CSV and DIAdem export of the offline plot's channels: the dialog and
// its checks, the points question, and the worker under the progress dialog.
#include "export/exports.h"

#include "plot/plotview.h"
#include "core/runningworkers.h"
#include "core/sharedprogress.h"
#include "core/numberfield.h"
#include "core/translation.h"
#include "export/channelexport.h"
#include "export/exportui.h"
#include "recording/format/recordingformat.h"
#include "plot/framework/plot.h"
#include "plot/framework/plotcurve.h"
#include "plot/openrecording.h"
#include "recording/loading/recorddata.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QProgressBar>
#include <QRegularExpression>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QThread>
#include <QTimer>
#include <qwt_scale_div.h>
#include <qwt_text.h>

#include <initializer_list>
#include <limits>

namespace {

// The line count per file when the default button is checked, and also the largest count a typed
// value may have, so a typed count can only be as large as the default or smaller.
const long long kDefaultLinesPerFile = 1000000;

// The lines per file as typed; its bounds are refused by their own messages.
numberfield::Reading readLinesPerFile(const QString &text)
{
    // Called twice for one export: to check the text in startExcelExportClicked and again in
    // exportChannelsToText to take its value, so both read the same text the same way.
    numberfield::Field field;
    field.name = tk("Tk:Evrin-Viewer:CSV_EXPORT_LINES_FIELD");
    field.whole = true;
    return numberfield::read(text, field);
}

// The files in the destination folder that the export would write over: the
// text export's "<base>_<n>.txt" of every curve it writes, DIAdem's
// "<base>.dat" and "<base>.tds". The curves are those the export takes.
QStringList filesToReplace(const channelexport::Job &job, bool diadem)
{
    // Text and DIAdem take different curves. For DIAdem a curve must hold samples with as many x
    // as y values, and with all points a temporary curve is skipped. For text, shown points take
    // every curve, even an empty one, while all points take only held, non-temporary curves.
    // Example: all points, temporary curve with 3 samples: skipped by both; shown points, empty
    // curve: text only.
    const bool all = job.source == channelexport::Source::AllPoints;
    std::vector<const channelexport::Curve *> curves;
    for (const channelexport::Curve &c : job.curves) {
        const bool held = !c.x.empty() && c.x.size() == c.y.size();
        if (diadem ? held && (!c.temporary || !all) : !all || (held && !c.temporary))
            curves.push_back(&c);
    }
    QStringList patterns;
    if (diadem) {
        for (const channelexport::Curve *c : curves) {
            // Example: title "Speed" at table index 2, where safeFileTitle gives "Speed", yields
            // the pattern "Speed_Ch2\.(dat|tds)"; the escape keeps dots or brackets in a title
            // from acting as regex syntax.
            const QString base = QRegularExpression::escape(channelexport::safeFileTitle(c->title) + QStringLiteral("_Ch")
                                                            + QString::number(c->index));
            patterns << base + QStringLiteral("\\.(dat|tds)");
        }
    } else {
        // The base names come from channelexport::textBaseNames over the same curve list, so the
        // names matched here follow whatever that function derives; each base gets any numeric
        // suffix, "_1.txt", "_12.txt" and so on.
        for (const QString &base : channelexport::textBaseNames(curves))
            patterns << QRegularExpression::escape(base) + QStringLiteral("_[0-9]+\\.txt");
    }
    // With no curve taken there is nothing to match, and the joined alternation would otherwise be
    // the empty group "^()$".
    if (patterns.isEmpty())
        return {};
    // Anchored at both ends, so a name matches only as a whole: "Speed_Ch2.dat" is found,
    // "old_Speed_Ch2.dat" or "Speed_Ch2.dat.bak" is not.
    const QRegularExpression target(QStringLiteral("^(") + patterns.join(QLatin1Char('|')) + QStringLiteral(")$"));
    QStringList found;
    // Hidden and system files count too, and the list comes sorted by name, which is the order the
    // user is shown them in.
    for (const QString &name : QDir(job.destFolder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name))
        if (target.match(name).hasMatch())
            found << name;
    return found;
}

// Asks before files are written over; true when none is there or the user says Yes.
bool mayReplace(ExportUi &ui, QWidget *parent, const channelexport::Job &job, bool diadem, const QString &title)
{
    // Nothing is asked when no file matches; otherwise ExportUi::askReplace decides with the list
    // of names.
    const QStringList names = filesToReplace(job, diadem);
    return names.isEmpty() || ui.askReplace(parent, title, names);
}

// A widget and its cell in a group box's grid.
struct GridCell
{
    // The widget to move, and its zero-based row and column in the box's grid.
    QWidget *widget;
    int row;
    int column;
};

// Moves the widgets into the box, each into its cell of the box's grid.
void placeInGrid(QGroupBox *box, std::initializer_list<GridCell> cells)
{
    // The layout is installed on the box. Reparenting first makes the box the parent of each
    // widget, which also puts radio buttons of one box into one auto-exclusive group, apart from
    // buttons of other boxes.
    auto *grid = new QGridLayout(box);
    for (const GridCell &cell : cells)
        cell.widget->setParent(box);
    for (const GridCell &cell : cells)
        grid->addWidget(cell.widget, cell.row, cell.column);
}

} // namespace

// One export on its worker: the job, its progress and its result.
struct Exports::ChannelExportRun
{
    // The job is held by the run, so the worker reads its own job and never the dialog's widgets.
    channelexport::Job job;
    // Shared by both threads: the worker updates it, the timer reads percent() from it, and the
    // abort button and the workers' cancel set its abort flag.
    channelexport::Progress progress;
    // Written by the worker only; read in finishChannelExport after the thread has been waited
    // for.
    channelexport::Result result;
    bool diadem = false;
    QThread *thread = nullptr;
    QTimer *timer = nullptr;
};

ExportUi &Exports::exportUi()
{
    // Function-local static, made on the first call; used whenever no ExportUi was set.
    static DialogExportUi system;
    return m_exportUi ? *m_exportUi : system;
}

// ---- Text/CSV

void Exports::on_actionExportExcel_triggered()
{
    // When openHelpFile returns true the command stops there and no dialog is made.
    if (m_context.openHelpFile(QStringLiteral("#ExportCSV")))
        return;
    // Only one dialog at a time: the former one is deleted later, and the widget fields below are
    // set to the new dialog's widgets.
    if (m_csvExportDialog)
        m_csvExportDialog->deleteLater();
    auto *dialog = new QDialog(m_context.window);
    m_csvExportDialog = dialog;
    dialog->setWindowTitle(tk("Tk:Evrin-Viewer:CSV_EXPORT_TITLE"));

    m_csvExportLinesEdit = new QLineEdit(dialog);
    // Typed in the window's convention ("1.000" in German is a thousand).
    m_csvExportLinesEdit->setMaxLength(16);
    m_csvExportLinesEdit->setAlignment(Qt::AlignLeft);
    // Disabled because the default button starts checked; radioButtonDefaultLinesClicked enables
    // it when that button is unchecked.
    m_csvExportLinesEdit->setEnabled(false);
    m_csvExportDefaultLinesButton = new QRadioButton(tk("Tk:Evrin-Viewer:CSV_EXPORT_RADIOBUTTON_1"), dialog);
    m_csvExportAllPointsButton = new QRadioButton(tk("Tk:Evrin-Viewer:CSV_EXPORT_RADIOBUTTON_2"), dialog);
    m_csvExportShownPointsButton = new QRadioButton(tk("Tk:Evrin-Viewer:CSV_EXPORT_RADIOBUTTON_3"), dialog);
    m_csvExportTabButton = new QRadioButton(tk("Tk:Evrin-Viewer:CSV_EXPORT_DELIMITER_1"), dialog);
    m_csvExportSemicolonButton = new QRadioButton(tk("Tk:Evrin-Viewer:CSV_EXPORT_DELIMITER_2"), dialog);
    m_csvExportCommaButton = new QRadioButton(tk("Tk:Evrin-Viewer:CSV_EXPORT_DELIMITER_3"), dialog);
    m_csvExportBlankButton = new QRadioButton(tk("Tk:Evrin-Viewer:CSV_EXPORT_DELIMITER_4"), dialog);
    m_csvExportOwnDelimiterButton = new QRadioButton(tk("Tk:Evrin-Viewer:CSV_EXPORT_DELIMITER_5"), dialog);
    m_csvExportDelimiterEdit = new QLineEdit(dialog);
    m_csvExportDelimiterEdit->setEnabled(false);
    m_csvExportDecimalPointButton = new QRadioButton(tk("Tk:Evrin-Viewer:CSV_EXPORT_DECIMAL_POINT"), dialog);
    m_csvExportDecimalCommaButton = new QRadioButton(tk("Tk:Evrin-Viewer:CSV_EXPORT_DECIMAL_COMMA"), dialog);
    // Starts with the last folder a text export succeeded in; disabled so only Browse can change
    // it.
    m_csvExportFolderEdit = new QLineEdit(m_exportCSVDestPath, dialog);
    m_csvExportFolderEdit->setEnabled(false);
    m_csvExportFolderEdit->setFixedWidth(250);
    auto *browse = new QPushButton(tk("Tk:Evrin-Viewer:BUTTON_BROWSE"), dialog);
    auto *start = new QPushButton(tk("Tk:Evrin-Viewer:EXPORT_TITLE"), dialog);
    // Names by which these buttons can be found among the dialog's children.
    start->setObjectName(QStringLiteral("csvExportStart"));
    browse->setObjectName(QStringLiteral("csvExportBrowse"));

    auto *grid = new QGridLayout(dialog);
    auto titled = [dialog](const char *key) {
        auto *box = new QGroupBox(tk(key), dialog);
        box->setAlignment(Qt::AlignHCenter);
        return box;
    };
    // Each group box keeps its radio buttons apart from the others'.
    QGroupBox *linesBox = titled("Tk:Evrin-Viewer:CSV_EXPORT_GROUPBOX_1");
    auto *linesRow = new QHBoxLayout(linesBox);
    // Two unnamed inner boxes split the row into two exclusive groups: the lone default button in
    // one, all points versus shown points in the other.
    auto *countBox = new QGroupBox(linesBox);
    placeInGrid(countBox, {{m_csvExportLinesEdit, 0, 0}, {m_csvExportDefaultLinesButton, 1, 0}});
    // The lone button works as an on/off switch.
    m_csvExportDefaultLinesButton->setAutoExclusive(false);
    auto *sourceBox = new QGroupBox(linesBox);
    placeInGrid(sourceBox, {{m_csvExportAllPointsButton, 0, 0}, {m_csvExportShownPointsButton, 1, 0}});
    linesRow->addWidget(countBox);
    linesRow->addWidget(sourceBox);
    linesRow->addStretch(1);
    grid->addWidget(linesBox, 0, 0);

    QGroupBox *delimiterBox = titled("Tk:Evrin-Viewer:CSV_EXPORT_GROUPBOX_3");
    placeInGrid(delimiterBox, {{m_csvExportTabButton, 0, 0},
                               {m_csvExportSemicolonButton, 1, 0},
                               {m_csvExportCommaButton, 2, 0},
                               {m_csvExportBlankButton, 0, 1},
                               {m_csvExportOwnDelimiterButton, 1, 1},
                               {m_csvExportDelimiterEdit, 2, 1}});
    grid->addWidget(delimiterBox, 1, 0);

    QGroupBox *decimalBox = titled("Tk:Evrin-Viewer:CSV_EXPORT_GROUPBOX_4");
    placeInGrid(decimalBox, {{m_csvExportDecimalPointButton, 0, 0}, {m_csvExportDecimalCommaButton, 1, 0}});
    grid->addWidget(decimalBox, 2, 0);

    QGroupBox *folderBox = titled("Tk:Evrin-Viewer:CSV_EXPORT_GROUPBOX_2");
    auto *folderRow = new QHBoxLayout(folderBox);
    m_csvExportFolderEdit->setParent(folderBox);
    browse->setParent(folderBox);
    folderRow->addWidget(m_csvExportFolderEdit);
    folderRow->addWidget(browse);
    folderRow->addStretch(1);
    grid->addWidget(folderBox, 3, 0);
    grid->addWidget(start, 4, 0);

    // Checked once every button sits in its own box.
    m_csvExportDefaultLinesButton->setChecked(true);
    m_csvExportAllPointsButton->setChecked(true);
    m_csvExportSemicolonButton->setChecked(true);
    m_csvExportDecimalCommaButton->setChecked(true);

    // clicked fires on a user's click, not on the setChecked calls above, so the enabled states
    // set at creation stay until the user acts.
    connect(m_csvExportDefaultLinesButton, &QRadioButton::clicked, this, &Exports::radioButtonDefaultLinesClicked);
    // All five delimiter buttons share one slot, so the own-delimiter field is enabled exactly
    // while the fifth button is checked, whichever button took the check.
    for (QRadioButton *b : {m_csvExportTabButton, m_csvExportSemicolonButton, m_csvExportCommaButton,
                            m_csvExportBlankButton, m_csvExportOwnDelimiterButton})
        connect(b, &QRadioButton::clicked, this, &Exports::radioButtonDelimiter5Clicked);
    connect(browse, &QPushButton::clicked, this, &Exports::inputBrowseExcelExportClicked);
    connect(start, &QPushButton::clicked, this, &Exports::startExcelExportClicked);
    dialog->show();
}

void Exports::radioButtonDefaultLinesClicked()
{
    m_csvExportLinesEdit->setEnabled(!m_csvExportDefaultLinesButton->isChecked());
}

void Exports::radioButtonDelimiter5Clicked()
{
    m_csvExportDelimiterEdit->setEnabled(m_csvExportOwnDelimiterButton->isChecked());
}

void Exports::inputBrowseExcelExportClicked()
{
    // The dialog starts in the remembered folder, not in the field's text. Whatever chooseFolder
    // returns, an empty answer included, replaces the field; an empty field is then refused by
    // Start with CSV_EXPORT_INFO_3.
    const QString folder =
        exportUi().chooseFolder(m_context.window, tk("Tk:Evrin-Viewer:OPEN_DEST_FOLDER"), m_exportCSVDestPath);
    m_csvExportFolderEdit->setText(folder);
}

void Exports::startExcelExportClicked()
{
    // Information messages get the general info title, every other icon the warning title.
    auto refuse = [this](QMessageBox::Icon icon, const char *key) {
        const char *title = icon == QMessageBox::Information ? "Tk:INFO_TITLE" : "Tk:Evrin-Viewer:WARNING_TITLE";
        exportUi().message(m_context.window, icon, tk(title), tk(key));
    };
    const QString lines = m_csvExportLinesEdit->text().trimmed();
    const numberfield::Reading lineCount = readLinesPerFile(lines);
    // The checks run in this order and the first that fails gives the only message: missing count,
    // missing points choice, missing own delimiter, missing folder, then the count's reading and
    // its bounds.
    if (!m_csvExportDefaultLinesButton->isChecked() && lines.isEmpty())
        return refuse(QMessageBox::Information, "Tk:Evrin-Viewer:CSV_EXPORT_INFO_1");
    if (!m_csvExportAllPointsButton->isChecked() && !m_csvExportShownPointsButton->isChecked())
        return refuse(QMessageBox::Information, "Tk:Evrin-Viewer:CSV_EXPORT_INFO_2");
    if (m_csvExportOwnDelimiterButton->isChecked() && m_csvExportDelimiterEdit->text().isEmpty())
        return refuse(QMessageBox::Information, "Tk:Evrin-Viewer:CSV_EXPORT_INFO_4");
    if (m_csvExportFolderEdit->text().isEmpty())
        return refuse(QMessageBox::Information, "Tk:Evrin-Viewer:CSV_EXPORT_INFO_3");
    // The typed count is checked whenever the field holds text, whether or not the default button
    // is checked. An out-of-range reading is passed on so that the two bound checks below give
    // their own messages; any other failed reading shows numberfield's refusal text.
    if (!lines.isEmpty() && !lineCount.ok() && lineCount.status != numberfield::Reading::OutOfRange)
        return exportUi().message(m_context.window, QMessageBox::Warning, tk("Tk:Evrin-Viewer:WARNING_TITLE"),
                                  lineCount.refusal);
    if (!lines.isEmpty() && lineCount.value < 1)
        return refuse(QMessageBox::Warning, "Tk:Evrin-Viewer:CSV_EXPORT_WARNING_1");
    // Example: "1000001" passes the reading but is above kDefaultLinesPerFile and gets
    // CSV_EXPORT_WARNING_2; "0" gets CSV_EXPORT_WARNING_1.
    if (!lines.isEmpty() && lineCount.value > kDefaultLinesPerFile)
        return refuse(QMessageBox::Warning, "Tk:Evrin-Viewer:CSV_EXPORT_WARNING_2");
    // A delimiter that the decimal comma also writes makes the file unreadable.
    const bool comma = m_csvExportDecimalCommaButton->isChecked();
    // Example: decimal comma with own delimiter ",;" is refused, since "," appears in it; with own
    // delimiter ";" it passes.
    if (comma && (m_csvExportCommaButton->isChecked()
                  || (m_csvExportOwnDelimiterButton->isChecked()
                      && m_csvExportDelimiterEdit->text().contains(QLatin1Char(',')))))
        return refuse(QMessageBox::Warning, "Tk:Evrin-Viewer:CSV_EXPORT_WARNING_3");
    exportChannelsToText();
}

void Exports::exportChannelsToText()
{
    channelexport::Job job;
    job.destFolder = m_csvExportFolderEdit->text();
    // The typed text is read again here; startExcelExportClicked has already held it between 1 and
    // kDefaultLinesPerFile.
    job.linesPerFile = m_csvExportDefaultLinesButton->isChecked()
                           ? kDefaultLinesPerFile
                           : (long long)readLinesPerFile(m_csvExportLinesEdit->text()).value;
    job.source = m_csvExportShownPointsButton->isChecked() ? channelexport::Source::ShownPoints
                                                            : channelexport::Source::AllPoints;
    // Semicolon is the fallback when none of the other four delimiter buttons is checked. The own
    // delimiter goes through toLatin1, which turns characters outside Latin-1 into '?'.
    if (m_csvExportTabButton->isChecked())
        job.delimiter = "\t";
    else if (m_csvExportCommaButton->isChecked())
        job.delimiter = ",";
    else if (m_csvExportBlankButton->isChecked())
        job.delimiter = " ";
    else if (m_csvExportOwnDelimiterButton->isChecked())
        job.delimiter = m_csvExportDelimiterEdit->text().toLatin1();
    else
        job.delimiter = ";";
    job.decimalComma = m_csvExportDecimalCommaButton->isChecked();
    // A recording changed since it was shown is not exported: the user is told.
    if (!fillChannelExportJob(&job, job.source == channelexport::Source::ShownPoints)) {
        m_csvExportDialog->close();
        return;
    }
    // No: the dialog stays, for another folder.
    if (!mayReplace(exportUi(), m_context.window, job, false, tk("Tk:Evrin-Viewer:CSV_EXPORT_TITLE")))
        return;
    // Closed only once the user has agreed to replacing files, or none would be replaced.
    m_csvExportDialog->close();
    startChannelExport(job, false);
}

// ---- DIAdem

int Exports::askExportPoints()
{
    // Without an open offline plot the answer is Cancel, which ends the command.
    if (!m_plotView->offlinePlotOpen())
        return QMessageBox::Cancel;
    return exportUi().askPoints(m_context.window, tk("Tk:Evrin-Viewer:EXPORT_TITLE"),
                                tk("Tk:Evrin-Viewer:EXPORT_CHOOSE_POINTS_QUESTION"));
}

void Exports::on_actionExportDIADem_triggered()
{
    if (m_context.openHelpFile(QStringLiteral("#ExportDIADEM")))
        return;
    // A recording changed elsewhere is told of before anything is asked.
    if (!m_plotView->readCurves())
        return;
    const int answer = askExportPoints();
    // Only Yes (all points) or No (shown points) go on; Cancel and any other value end the
    // command.
    if (answer != QMessageBox::Yes && answer != QMessageBox::No)
        return;
    // Shown points with the x axis in seconds are refused before a folder is asked; the worker can
    // also end with SecondsAxis, which gets the same warning.
    if (answer == QMessageBox::No && m_plotView->xAxisInSeconds()) {
        exportUi().message(m_context.window, QMessageBox::Warning, tk("Tk:Evrin-Viewer:WARNING_TITLE"),
                           tk("Tk:Evrin-Viewer:EXPORT_DIADEM_WARNING_1"));
        return;
    }
    const QString folder =
        exportUi().chooseFolder(m_context.window, tk("Tk:Evrin-Viewer:OPEN_DEST_FOLDER"), m_exportDIADemDestPath);
    // An empty folder means the user cancelled.
    if (folder.isEmpty())
        return;
    channelexport::Job job;
    job.destFolder = folder;
    job.source = answer == QMessageBox::Yes ? channelexport::Source::AllPoints : channelexport::Source::ShownPoints;
    if (!fillChannelExportJob(&job, answer == QMessageBox::No))
        return;
    if (!mayReplace(exportUi(), m_context.window, job, true, tk("Tk:Evrin-Viewer:EXPORT_TITLE")))
        return;
    startChannelExport(job, true);
}

// ---- The run

bool Exports::fillChannelExportJob(channelexport::Job *job, bool allSamples)
{
    // No dictionary: false at once, before any field of the job is set.
    const PartFileDictionary *dictionary = m_recording->dictionary();
    if (!dictionary)
        return false;
    job->recordFolder = m_recording->folder().path();
    job->dictionary = *dictionary;
    job->namedChannelFiles = m_recording->namedChannelFiles();
    job->xInSeconds = m_plotView->xAxisInSeconds();
    // The time and zone are taken once, here on the calling thread, for the worker to use.
    job->now = QDateTime::currentDateTime();
    job->zone = QTimeZone::systemTimeZone();
    // The shown bounds of the time axis are set only when the plot and its scale division exist;
    // otherwise the job keeps its own defaults.
    if (m_plotView->offlinePlot() && m_plotView->offlinePlot()->axisScaleDiv(evplot::kTimeAxis)) {
        job->shownLower = m_plotView->offlinePlot()->axisScaleDiv(evplot::kTimeAxis)->lowerBound();
        job->shownUpper = m_plotView->offlinePlot()->axisScaleDiv(evplot::kTimeAxis)->upperBound();
    }
    const CurveTable *curves = m_plotView->readCurves();
    if (!curves)
        return false; // the recording changed: the user is told
    for (int i = 0; i < curves->count(); ++i) {
        const evplot::QwtPlotCurve *c = curves->curve(i);
        // A null curve is skipped but i still counts it, so curve.index is the table position, not
        // the position in job->curves. Example: table of three with a null at 1 gives indices 0
        // and 2, and DIAdem names end "_Ch0" and "_Ch2".
        if (!c)
            continue;
        channelexport::Curve curve;
        curve.index = i;
        curve.title = c->title().text();
        curve.temporary = curves->isTemporary(i);
        curve.inverted = curves->isInverted(i);
        curve.channel = curves->channel(i);
        curve.unit = recording::recordingText(curves->unit(i));
        const size_t n = c->dataSize();
        // The part files are read again for all points: the range is enough.
        for (size_t j = 0; j < n; ++j) {
            // Without all samples, the loop jumps from the second sample to the last. Example: n =
            // 5 takes j = 0, then j = 1 becomes 4, and 4 ends the loop: two points. n = 2 takes
            // both, n = 1 one, n = 0 none, leaving an empty curve.
            if (!allSamples && j > 0 && j + 1 < n)
                j = n - 1;
            const QPointF p = c->sample(int(j));
            curve.x.push_back(p.x());
            curve.y.push_back(p.y());
        }
        job->curves.push_back(std::move(curve));
    }
    return true;
}

void Exports::startChannelExport(const channelexport::Job &job, bool diadem)
{
    // One channel export at a time, and none while other registered workers are busy.
    if (m_channelExport || m_context.workers->isBusy()) {
        exportUi().message(m_context.window, QMessageBox::Information, tk("Tk:INFO_TITLE"),
                           tk("Tk:Evrin-Viewer:EXPORT_BUSY"));
        return;
    }
    // The run is held by m_channelExport, the abort button's lambda and the workers' cancel
    // lambda; whichever lives longest keeps it.
    auto run = std::make_shared<ChannelExportRun>();
    run->job = job;
    run->diadem = diadem;
    m_channelExport = run;

    // The progress scope stays until finishChannelExport resets it.
    m_progressRun.emplace(m_context.progress);
    m_context.progress->dialogProgressBarFile();
    if (m_context.progress->dialog) {
        auto *abort = new QPushButton(tk("Tk:Evrin-Viewer:BUTTON_ABORT"), m_context.progress->dialog);
        abort->setObjectName(QStringLiteral("exportAbort"));
        // The abort button is added only when the progress dialog exists and its layout is a grid.
        if (auto *grid = qobject_cast<QGridLayout *>(m_context.progress->dialog->layout()))
            grid->addWidget(abort, 1, 0);
        connect(abort, &QPushButton::clicked, this, [run] { run->progress.abort = true; });
    }
    QApplication::setOverrideCursor(Qt::BusyCursor);

    // The worker gets a raw pointer, not a share: the run stays alive because finishChannelExport
    // and dropChannelExport both wait for the thread before letting go of their share.
    ChannelExportRun *state = run.get();
    run->thread = QThread::create([state] {
        state->result = state->diadem ? channelexport::exportDiadem(state->job, state->progress)
                                      : channelexport::exportText(state->job, state->progress);
    });
    run->timer = new QTimer(this);
    run->timer->setInterval(100);
    // Every 100 ms the bar, when there is one, takes the worker's percent on this object's thread.
    connect(run->timer, &QTimer::timeout, this, [this, state] {
        if (m_context.progress->bar)
            m_context.progress->bar->setValue(state->progress.percent());
    });
    // finished is emitted on the worker thread and delivered queued to this object, so
    // finishChannelExport runs on this object's thread.
    connect(run->thread, &QThread::finished, this, &Exports::finishChannelExport);
    // Registering the thread makes isBusy report it, and gives the workers a cancel that sets the
    // same abort flag.
    m_context.workers->add(run->thread, [run] { run->progress.abort = true; });
    run->timer->start();
    run->thread->start();
}

void Exports::dropChannelExport()
{
    // Moved out, so channelExportRunning is false at once and a queued finished signal finds no
    // run in finishChannelExport and returns.
    const std::shared_ptr<ChannelExportRun> run = std::move(m_channelExport);
    if (!run || !run->thread)
        return;
    // The abort flag asks the worker to stop; wait blocks until its function has returned, and
    // only then is the thread deleted.
    run->progress.abort = true;
    run->thread->wait();
    delete run->thread;
    run->thread = nullptr;
}

void Exports::finishChannelExport()
{
    // A local share keeps the run and its result alive after m_channelExport is reset below.
    const std::shared_ptr<ChannelExportRun> run = m_channelExport;
    if (!run)
        return;
    // The finished signal can arrive while the thread is still winding down; wait makes sure it
    // has ended. Thread and timer are deleted later since this slot runs from the thread's own
    // signal.
    run->thread->wait();
    run->timer->stop();
    run->timer->deleteLater();
    run->thread->deleteLater();
    // All is reset before any message is shown, so a new export may start and the busy cursor is
    // gone while the user reads the result.
    m_channelExport.reset();
    m_progressRun.reset();
    QApplication::restoreOverrideCursor();

    using Status = channelexport::Result::Status;
    const channelexport::Result &r = run->result;
    const QString error = tk("Tk:Evrin-Viewer:ERROR_TITLE");
    auto critical = [&](const QString &text) {
        exportUi().message(m_context.window, QMessageBox::Critical, error, text);
    };
    // The native-separator path is used by the missing-file, bad-line and write-failed messages;
    // the no-part-files and no-data messages show r.path as it is.
    const QString path = QDir::toNativeSeparators(r.path);
    // The folder is remembered once an export into it has succeeded.
    if (r.status == Status::Done)
        (run->diadem ? m_exportDIADemDestPath : m_exportCSVDestPath) = run->job.destFolder;
    switch (r.status) {
    case Status::Done:
        // Said as the other exports say it: the files are all there.
        if (!r.diskError.isEmpty())
            exportUi().message(m_context.window, QMessageBox::Warning, tk("Tk:Evrin-Viewer:WARNING_TITLE"),
                               ExportUi::doneWithDiskErrorText(r.diskError));
        else
            exportUi().message(m_context.window, QMessageBox::Information, tk("Tk:INFO_TITLE"),
                               tk("Tk:Evrin-Viewer:FILES_EXPORTED"));
        break;
    // Nothing to export ends without any message.
    case Status::NothingToExport:
        break;
    case Status::NoDictionary:
        critical(tk("Tk:Evrin-Viewer:IMPORT_CRITICAL_ERROR_2"));
        break;
    case Status::NoPartFiles:
        // The message key depends on the export kind; the path is appended on its own line.
        critical((run->diadem ? tk("Tk:Evrin-Viewer:EXPORT_DIADEM_CRITICAL_1") : tk("Tk:Evrin-Viewer:IMPORT_CRITICAL_ERROR_3"))
                 + QStringLiteral("\n") + r.path);
        break;
    case Status::PartFileMissing:
        // The worker's error text, when it gave one, takes the place of the path.
        critical(tk("Tk:Evrin-Viewer:EXPORT_PART_FILE_MISSING") + QStringLiteral("\n")
                 + (r.error.isEmpty() ? path : r.error));
        break;
    case Status::BadLine:
        critical(tk("Tk:Evrin-Viewer:EXPORT_BAD_LINE") + QStringLiteral("\n") + path + QStringLiteral(": ")
                 + QString::number(r.line));
        break;
    case Status::NoData:
        critical(tk("Tk:Evrin-Viewer:EXPORT_NO_DATA") + QStringLiteral("\n") + r.path);
        break;
    case Status::WriteFailed:
        // The path, then the worker's error when there is one, then the unsettled note when
        // r.unsettled is set, each on its own line.
        critical(tk("Tk:Evrin-Viewer:EXPORT_WRITE_FAILED") + QStringLiteral("\n") + path
                 + (r.error.isEmpty() ? QString() : QStringLiteral("\n") + r.error)
                 + (r.unsettled ? QStringLiteral("\n") + tk("Tk:Evrin-Viewer:EXPORT_SET_UNSETTLED") : QString()));
        break;
    case Status::Aborted:
        exportUi().message(m_context.window, QMessageBox::Information, tk("Tk:INFO_TITLE"),
                           tk("Tk:Evrin-Viewer:EXPORT_ABORTED"));
        break;
    case Status::SecondsAxis:
        exportUi().message(m_context.window, QMessageBox::Warning, tk("Tk:Evrin-Viewer:WARNING_TITLE"),
                           tk("Tk:Evrin-Viewer:EXPORT_DIADEM_WARNING_1"));
        break;
    }
}
