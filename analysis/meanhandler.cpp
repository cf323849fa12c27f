/*
 * Runs queued interval-charge jobs on its own thread and gathers, per job, a charge, discharge,
 * balance and current text plus a mean current. run reads m_jobs without a lock, so jobs are added
 * before the thread starts. It forwards progress through updateMeanFunc and stops at the first
 * part that cannot be opened or at an abort. It then pauses before finishedMeanFunc, after which
 * the results are read.
 */
#include "analysis/meanhandler.h"

#include "analysis/chargeengines.h"

#include <QElapsedTimer>
#include <QtNumeric>

MeanHandler::MeanHandler(bool xAxisInSeconds)
    : QThread(nullptr), m_xAxisInSeconds(xAxisInSeconds)
{
}

void MeanHandler::addJob(const QStringList &files, double startTime, double endTime)
{
    m_jobs.append(Job{files, startTime, endTime});
}

QStringList MeanHandler::jobParts(const QString &text)
{
    QStringList parts = text.split(QLatin1Char('!'));
    // An empty text splits into one empty string, so the result is empty; "a!b!" gives ["a","b"].
    parts.removeLast(); // the empty one after the last "!"
    return parts;
}

void MeanHandler::appendTexts(const QString &charge, const QString &discharge, const QString &balance,
                              const QString &current, double meanCurrent)
{
    // Appended together with the texts, so entry i of m_meanCurrents belongs to entry i of every
    // text.
    m_meanCurrents.append(meanCurrent);
    const QString end = QStringLiteral("!");
    m_chargeText += charge + end;
    m_dischargeText += discharge + end;
    m_balanceText += balance + end;
    m_currentText += current + end;
}

void MeanHandler::run()
{
    emit startMeanFunc();
    const QString none = QStringLiteral("-");
    int done = 0;
    for (; done < m_jobs.size(); ++done) {
        const Job &job = m_jobs.at(done);
        const auto result = analysis::computeIntervalCharge(
            job.files, job.startTime, job.endTime, m_xAxisInSeconds,
            [this](std::int64_t maximum, std::int64_t current) {
                const auto p = analysis::progressInts(maximum, current);
                emit updateMeanFunc(p.first, p.second);
            },
            &m_abort);
        if (result.status == analysis::ReadStatus::OpenFailed || result.status == analysis::ReadStatus::Aborted) {
            // An unreadable part ends the calculation: the texts hold the jobs done.
            m_failedPath = result.failedPath;
            // Only an open failure carries a reason; after an abort m_failure stays empty and
            // failureText falls back to the path.
            m_failure = result.status == analysis::ReadStatus::OpenFailed ? result.failure : QString();
            break;
        }
        if (result.status == analysis::ReadStatus::NoFiles) {
            appendTexts(none, none, none, none, qQNaN()); // nothing recorded in the window
            continue;
        }
        double mean = 0.0;
        appendTexts(result.chargeText(), result.dischargeText(), result.balanceText(), result.currentText(),
                    result.sums.meanCurrent(&mean) ? mean : qQNaN());
    }
    // Less than jobCount when the loop broke off.
    m_jobsDone = done;
    // In short steps: an abort (the window closing) does not wait out the pause.
    QElapsedTimer paused;
    paused.start();
    // The time left comes from the elapsed clock, not from summed sleeps. With 2000 ms that is
    // about 100 naps of at most 20 ms, each followed by a look at the abort flag; a pause of 0
    // skips the loop.
    for (qint64 left = m_finishPause; left > 0 && !m_abort.load(); left = m_finishPause - paused.elapsed())
        QThread::msleep(ulong(qMin<qint64>(left, 20)));
    emit finishedMeanFunc();
}
