#include "recording/ui/importprogressdialog.h"

#include "core/translation.h"
#include "recording/import/clogobj.h"

#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QString twoDigits(qint64 n)
{
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

QGroupBox *addGroup(QGridLayout *grid, int row, const char *titleKey, QWidget *parent)
{
    auto *group = new QGroupBox(tk(titleKey), parent);
    grid->addWidget(group, row, 0);
    new QVBoxLayout(group);
    return group;
}

} // namespace

ImportProgressDialog::ImportProgressDialog(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowTitleHint)
{
    auto *grid = new QGridLayout(this);

    QGroupBox *size = addGroup(grid, 0, "Tk:Evrin-Viewer:MB_IMPORT", this);
    m_sizeLabel = new QLabel(QStringLiteral("0 MB .:. 0 MB/s"), size);
    // Room for the MB read of a large input from the start: the frameless
    // dialog would cut the text until it is laid out again.
    const QFontMetrics metrics(m_sizeLabel->font());
    m_sizeLabel->setMinimumWidth(metrics.horizontalAdvance(QStringLiteral("00000 / 00000 MB .:. 0000 MB/s")));
    size->layout()->addWidget(m_sizeLabel);

    QGroupBox *time = addGroup(grid, 1, "Tk:Evrin-Viewer:TIME_REMAINING", this);
    m_timeLabel = new QLabel(tk("Tk:Evrin-Viewer:CALCULATING"), time);
    time->layout()->addWidget(m_timeLabel);

    QGroupBox *activity = addGroup(grid, 2, "Tk:Evrin-Viewer:IMPORTING", this);
    m_activityLabel = new QLabel(tk("Tk:Evrin-Viewer:CREATE_CHAN_FILES"), activity);
    m_activityBar = new QProgressBar(activity);
    m_activityBar->setMaximum(100);
    auto *activityBox = static_cast<QVBoxLayout *>(activity->layout());
    activityBox->addWidget(m_activityLabel);
    activityBox->addWidget(m_activityBar);
    activityBox->addStretch(1);

    QGroupBox *progress = addGroup(grid, 3, "Tk:Evrin-Viewer:IMPORTING", this);
    m_progressLabel = new QLabel(tk("Tk:Evrin-Viewer:CREATE_CHAN_FILES"), progress);
    m_progressBar = new QProgressBar(progress);
    m_progressBar->setMaximum(100);
    auto *progressBox = static_cast<QVBoxLayout *>(progress->layout());
    progressBox->addWidget(m_progressLabel);
    progressBox->addWidget(m_progressBar);
    progressBox->addStretch(1);

    QGroupBox *finishGroup = addGroup(grid, 4, "Tk:Evrin-Viewer:FINISH_OP", this);
    // The button stops the job; the dialog closes when the job has ended.
    m_abortButton = new QPushButton(tk("Tk:Evrin-Viewer:BUTTON_ABORT"), finishGroup);
    m_abortButton->setAutoDefault(false);
    finishGroup->layout()->addWidget(m_abortButton);
    connect(m_abortButton, &QPushButton::clicked, this, &ImportProgressDialog::abortClicked);

    setWindowTitle(tk("Tk:Evrin-Viewer:IMPORTING_FILE"));
}

void ImportProgressDialog::setJob(int jobMode)
{
    const char *key = "Tk:Evrin-Viewer:IMPORTING_FILE";
    switch (jobMode) {
    case CLogObj::RawLogJob:
    case CLogObj::MeasurementFilesJob:
        key = "Tk:Evrin-Viewer:MENU_IMPORT_IMP_LOG";
        break;
    case CLogObj::CsvJob:
        key = "Tk:Evrin-Viewer:MENU_IMPORT_IMP_CSV";
        break;
    case CLogObj::CanTraceJob:
        key = "Tk:Evrin-Viewer:MENU_IMPORT_IMP_ASC";
        break;
    case CLogObj::DerivedChannelsJob:
        key = "Tk:Evrin-Viewer:DERIVED_JOB_TITLE";
        break;
    }
    setWindowTitle(tk(key));
}

void ImportProgressDialog::keyPressEvent(QKeyEvent *event)
{
    // Escape would end the dialog while the job goes on.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void ImportProgressDialog::showBusy()
{
    // The reports come at no fixed pace, so a count of them is no share of the
    // work: the upper bar only says the job runs, the lower one has the bytes.
    if (m_activityBar)
        m_activityBar->setRange(0, 0);
}

QString ImportProgressDialog::remainingTimeText(qint64 mseconds)
{
    if (mseconds < 0)
        mseconds = 0;
    const qint64 hours = mseconds / 3600000;
    const qint64 minutes = (mseconds - hours * 3600000) / 60000;
    const qint64 seconds = (mseconds - (hours * 60 + minutes) * 60000) / 1000;
    return twoDigits(hours) + QLatin1Char(' ') + tk("Tk:Evrin-Viewer:HOUR") + QLatin1Char(' ') + twoDigits(minutes)
           + QLatin1Char(' ') + tk("Tk:Evrin-Viewer:MIN") + QLatin1Char(' ') + twoDigits(seconds) + QLatin1Char(' ')
           + tk("Tk:Evrin-Viewer:SEC");
}

void ImportProgressDialog::showLogProgress(unsigned long total, int mseconds, int rate, int inputMiB, qint64 fileMB)
{
    showBusy();
    if (m_progressBar) {
        m_progressBar->setMaximum(int(qMin<unsigned long>(total, unsigned(INT_MAX))));
        m_progressBar->setValue(inputMiB);
    }
    m_sizeLabel->setText(QString::number(inputMiB) + QStringLiteral(" MB .:. ") + QString::number(rate)
                         + QStringLiteral(" MB/s"));
    m_timeLabel->setText(remainingTimeText((fileMB - inputMiB) * qint64(mseconds)));
}

void ImportProgressDialog::showCsvProgress(int done, int total, int mseconds, int rate)
{
    showBusy();
    if (m_progressBar) {
        m_progressBar->setMaximum(total);
        m_progressBar->setValue(done);
    }
    // A total of 0 is an input of less than a MB, or one of unknown size.
    const QString read = total > 0 ? QString::number(done) + QStringLiteral(" / ") + QString::number(total)
                                   : QString::number(done);
    m_sizeLabel->setText(read + QStringLiteral(" MB .:. ") + QString::number(rate) + QStringLiteral(" MB/s"));
    m_timeLabel->setText(remainingTimeText(qint64(total - done) * mseconds));
}

void ImportProgressDialog::showFunctionProgress(int current, int maximum)
{
    for (QProgressBar *bar : {m_activityBar.data(), m_progressBar.data()}) {
        if (bar) {
            bar->setMaximum(maximum);
            bar->setValue(current);
        }
    }
    m_sizeLabel->setText(QStringLiteral("-- MB .:. -- MB/s"));
    m_timeLabel->setText(remainingTimeText(0));
}

void ImportProgressDialog::showClosing(int current, int maximum)
{
    // The busy bar turns into the count of files closed.
    if (m_activityBar) {
        m_activityBar->setRange(0, maximum);
        m_activityBar->setValue(current);
    }
    m_activityLabel->setText(tk("Tk:Evrin-Viewer:CLOSE_CHAN_FILE"));
    // The input is read whole once the files close: its bar is full, and a
    // rate of a reading that ended ("0 MB/s") says nothing.
    if (m_progressBar) {
        if (m_progressBar->maximum() == 0)
            m_progressBar->setRange(0, 100);
        m_progressBar->setValue(m_progressBar->maximum());
    }
    const QString size = m_sizeLabel->text();
    const int rate = size.indexOf(QStringLiteral(" .:. "));
    if (rate >= 0)
        m_sizeLabel->setText(size.left(rate));
}

void ImportProgressDialog::fillBars()
{
    for (QProgressBar *bar : {m_activityBar.data(), m_progressBar.data()}) {
        if (!bar)
            continue;
        // A busy bar (or one of an input of unknown size) would keep running;
        // a bar of MB is full at its MB, not at 100.
        if (bar->maximum() == 0)
            bar->setRange(0, 100);
        bar->setValue(bar->maximum());
    }
}

void ImportProgressDialog::finish()
{
    fillBars();
    done(QDialog::Accepted);
    delete m_activityBar.data();
    delete m_progressBar.data();
}
