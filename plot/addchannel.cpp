#include "plot/addchannel.h"

#include "core/translation.h"
#include "plot/channeldialogs.h"
#include "plot/curveremoval.h"
#include "plot/graphicconfig.h"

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
    if (const GraphicConfig *stored = m_host->storedView())
        names = deletedChannelNames(*stored, stored->recordCount());
    if (names.isEmpty()) {
        QMessageBox::information(m_host->window(), tk("Tk:INFO_TITLE"), tk("Tk:Evrin-Viewer:ADD_NEW_CHANNEL_INFO"),
                                 QMessageBox::Ok);
        return;
    }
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
    const QStringList names = m_dialog->selectedNames();
    m_host->restoreChannels(names);
    m_dialog->close();
    m_host->reopenRecording();
}
