/*
 * Lists the channels the host reports as hidden in a non-modal dialog. On Apply it restores the
 * chosen ones through the host and reopens the recording. m_listed maps each dialog row to its
 * channel number, so it is rebuilt on every showDialog before the dialog exists.
 */
#include "plot/addchannel.h"

#include "core/translation.h"
#include "plot/channeldialogs.h"

#include <QMessageBox>

AddChannel::AddChannel(std::unique_ptr<AddChannelHost> host, QObject *parent)
    : QObject(parent)
    , m_host(std::move(host))
{
}

AddChannel::~AddChannel() = default;

AddChannelDialog *AddChannel::dialog() const
{
    return m_dialog;
}

void AddChannel::showDialog()
{
    QStringList names;
    m_listed.clear();
    QVector<AddChannelHost::Hidden> hiddenChannels;
    // A false return means the recording changed and the host has already told the user, so no
    // dialog is made.
    if (!m_host->hiddenChannels(&hiddenChannels))
        return;
    for (const AddChannelHost::Hidden &hidden : hiddenChannels) {
        names << hidden.name;
        m_listed << hidden.channel;
    }
    if (names.isEmpty()) {
        QMessageBox::information(m_host->window(), tk("Tk:INFO_TITLE"), tk("Tk:Evrin-Viewer:ADD_CHANNEL_ALL_SHOWN"),
                                 QMessageBox::Ok);
        return;
    }
    // A dialog left from an earlier call is deleted through the event loop rather than at once.
    if (m_dialog)
        m_dialog->deleteLater();
    m_dialog = new AddChannelDialog(m_host->dialogParent(), names);
    connect(m_dialog, &AddChannelDialog::applyRequested, this, &AddChannel::apply);
    m_dialog->show();
}

void AddChannel::apply()
{
    if (!m_dialog)
        return;
    QVector<int> channels;
    // A row beyond m_listed yields -1, and these are removed before the host sees the list.
    for (int row : m_dialog->selectedRows())
        channels << m_listed.value(row, -1);
    channels.removeAll(-1);
    m_host->restoreChannels(channels);
    m_dialog->close();
    m_host->reopenRecording();
}
