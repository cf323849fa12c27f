#pragma once

#include <QObject>
#include <QPointer>

#include <memory>

#include <QString>
#include <QVector>

class AddChannelDialog;
class QWidget;

// What bringing channels back needs of the view.
class AddChannelHost
{
public:
    virtual ~AddChannelHost() = default;
    virtual QWidget *window() const = 0;
    virtual QWidget *dialogParent() const = 0; // the dock, while there is one
    // A channel of the recording that the plot does not show.
    struct Hidden
    {
        int channel = 0;
        QString name;
    };
    // The open recording's channels not shown, in its order; none without a
    // stored view. False once the recording changed (the user is told).
    virtual bool hiddenChannels(QVector<Hidden> *hidden) = 0;
    // Their records in the stored view shown again (made for a channel without one).
    virtual void restoreChannels(const QVector<int> &channels) = 0;
    virtual void reopenRecording() = 0; // the one shown, with the channels back
};

// Channels of the recording the plot does not show (removed from it, or
// added to the recording by another window or program) come in: a dialog
// lists them, Apply restores the chosen ones in the stored view and
// the recording is shown anew.
class AddChannel : public QObject
{
    Q_OBJECT

public:
    explicit AddChannel(std::unique_ptr<AddChannelHost> host, QObject *parent = nullptr);
    ~AddChannel() override;

    void showDialog(); // or, with every channel shown, says so
    AddChannelDialog *dialog() const;

private:
    void apply();

    std::unique_ptr<AddChannelHost> m_host;
    QPointer<AddChannelDialog> m_dialog;
    QVector<int> m_listed; // the dialog's rows' channels
};
