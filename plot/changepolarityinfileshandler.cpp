#include "plot/changepolarityinfileshandler.h"

#include "platform/latin1file.h"
#include "recording/output/recordinghold.h"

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
    recording::RecordingHold hold;
    if (hold.take(m_folder) == recording::RecordingHold::Busy) {
        m_result = Busy;
        emit finishChangingPolaritySignal(Busy);
        return;
    }
    std::vector<std::string> stems;
    for (const QString &name : m_channelNames)
        stems.push_back(platform::toLatin1Name(name));
    const std::vector<std::string> files = polarity::selectFiles(platform::toLatin1Name(m_folder), stems);
    QStringList selected;
    for (const std::string &f : files)
        selected << platform::fromLatin1Name(f);
    m_selectedFiles = selected;

    const polarity::Outcome outcome = polarity::invertFiles(files, [this](int maximum, int current, int fileNumber) {
        emit updateChangingPolaritySignal(maximum, current, fileNumber);
    });
    hold.release();
    int code = Ok;
    if (outcome.result == polarity::Result::NothingToDo)
        code = NothingSelected;
    else if (outcome.result != polarity::Result::Inverted)
        code = Failed;
    m_failedFile = platform::fromLatin1Name(outcome.failedPath);
    m_result = code;
    emit finishChangingPolaritySignal(code);
}
