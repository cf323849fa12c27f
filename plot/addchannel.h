#pragma once

#include <QObject>
#include <QPointer>

#include <memory>

class AddChannelDialog;
class GraphicConfig;
class QWidget;

// What bringing channels back needs of the view.
class AddChannelHost
{
public:
    virtual ~AddChannelHost() = default;
    virtual QWidget *window() const = 0;
    virtual QWidget *dialogParent() const = 0; // the dock, while there is one
    virtual const GraphicConfig *storedView() const = 0; // the open recording's, if any
    // Their records in the stored view shown again.
    virtual void restoreChannels(const QStringList &names) = 0;
    virtual void reopenRecording() = 0; // the one shown, with the channels back
};

// Channels removed from the plot but kept in the recording come back: a
// dialog lists them, Apply restores the chosen ones in the stored view and
// the recording is shown anew.
class AddChannel : public QObject
{
    Q_OBJECT

public:
    explicit AddChannel(std::unique_ptr<AddChannelHost> host, QObject *parent = nullptr);
    ~AddChannel() override;

    void showDialog(); // or, with no channel removed, says so
    AddChannelDialog *dialog() const;

private:
    void apply();

    std::unique_ptr<AddChannelHost> m_host;
    QPointer<AddChannelDialog> m_dialog;
};
