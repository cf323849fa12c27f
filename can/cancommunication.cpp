#include "can/cancommunication.h"

CANCommunication::CANCommunication(const QString &outputFolder, const QString &fileName, QObject *parent)
    : QThread(parent)
    , m_outputFolder(outputFolder)
    , m_fileName(fileName)
{
}

CANCommunication::~CANCommunication()
{
    // Never destroy a running thread.
    if (isRunning()) {
        quit();
        wait();
    }
}

void CANCommunication::setRecording(bool on)
{
    m_recording.store(on);
}

bool CANCommunication::closeChannel()
{
    return true;
}

void CANCommunication::run()
{
    exec();
}
