#pragma once

#include <QString>
#include <QThread>

#include <atomic>

// The CAN acquisition thread. It turns an event loop from start-up until the
// main window's destructor ends it; the interfaces, decoding and trace output
// hang off it.
class CANCommunication : public QThread
{
    Q_OBJECT
public:
    CANCommunication(const QString &outputFolder, const QString &fileName, QObject *parent = nullptr);
    ~CANCommunication() override;

    // With false the recording flag is cleared and nothing else happens.
    void setRecording(bool on);
    bool isRecording() const { return m_recording.load(); }

    // Stops receiving, closes the open channel and forgets the received
    // identifiers.
    bool closeChannel();

    QString outputFolder() const { return m_outputFolder; }
    QString fileName() const { return m_fileName; }

signals:
    void probeIdListChanged();
    void updateMeasurements(int);

protected:
    void run() override;

private:
    QString m_outputFolder;
    QString m_fileName;
    std::atomic<bool> m_recording{false};
};
