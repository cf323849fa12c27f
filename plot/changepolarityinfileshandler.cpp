/*
 * Runs polarity::invertChannel on a worker thread for the given name stems. It turns the outcome
 * into a ResultCode and texts that the GUI reads after finishChangingPolaritySignal. The
 * destructor blocks until run returns.
 */
#include "plot/changepolarityinfileshandler.h"

#include "core/translation.h"
#include "recording/format/latin1text.h"

ChangePolarityInFilesHandler::ChangePolarityInFilesHandler(const QString &folder, const QStringList &channelNames)
    : m_folder(folder)
    , m_channelNames(channelNames)
{
}

ChangePolarityInFilesHandler::~ChangePolarityInFilesHandler()
{
    wait();
}

void ChangePolarityInFilesHandler::run()
{
    emit startChangingPolaritySignal();
    std::vector<std::string> stems;
    // Each name is turned by recording::toRecordingText into the std::string stem that
    // invertChannel takes.
    for (const QString &name : m_channelNames)
        stems.push_back(recording::toRecordingText(name));
    const polarity::Outcome outcome = polarity::invertChannel(
        m_folder, stems, [this](int maximum, int current, int fileNumber) {
            emit updateChangingPolaritySignal(maximum, current, fileNumber);
        },
        m_commit.get());
    QStringList selected;
    for (const QString &f : outcome.files)
        selected << f;
    m_selectedFiles = selected;
    m_settledText = polarity::settlementText(outcome.settled);
    m_refusedLines = outcome.refusedLines;
    // Busy and NothingToDo get their own codes; any result but Inverted, Unsettled included,
    // becomes Failed.
    int code = Ok;
    if (outcome.result == polarity::Result::Busy)
        code = Busy;
    else if (outcome.result == polarity::Result::NothingToDo)
        code = NothingSelected;
    else if (outcome.result != polarity::Result::Inverted)
        code = Failed;
    m_failedFile = outcome.failedPath;
    m_failureText = code == Failed ? outcome.error : QString();
    // For Unsettled the failure text becomes a translated notice, followed by the outcome's error
    // on a new line when there is one.
    if (outcome.result == polarity::Result::Unsettled)
        m_failureText = tk("Tk:Evrin-Viewer:RECORDING_CHANGE_UNSETTLED")
                      + (outcome.error.isEmpty() ? QString() : QLatin1Char('\n') + outcome.error);
    // The code is stored just before the finish signal, so a queued slot calling result() sees
    // this run's code.
    m_result = code;
    emit finishChangingPolaritySignal(code);
}
