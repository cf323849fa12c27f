#include "plot/openrecording.h"

#include "core/translation.h"
#include "platform/latin1file.h"
#include "plot/changepolarityinfileshandler.h"
#include "plot/curvetable.h"
#include "plot/graphicconfig.h"
#include "recording/loading/partfilelookup.h"
#include "recording/loading/recorddata.h"
#include "recording/output/deletefileshandler.h"

#include <QMessageBox>
#include <QTimer>

namespace {

// The open recording's dictionary; a critical box when the folder has none
// or it is there but could not be read (named with the reason).
std::shared_ptr<const DictionaryEntries> openDictionary(const QString &dictionary, QWidget *parent)
{
    if (dictionary.isEmpty()) {
        QMessageBox::critical(parent, tk("Tk:Evrin-Viewer:ERROR_TITLE"),
                              tk("Tk:Evrin-Viewer:IMPORT_CRITICAL_ERROR_2"), QMessageBox::Ok);
        return nullptr;
    }
    QString why;
    auto entries = loadPartFileDictionary(dictionary, &why);
    if (!entries && !why.isEmpty())
        QMessageBox::critical(parent, tk("Tk:Evrin-Viewer:ERROR_TITLE"), why, QMessageBox::Ok);
    return entries;
}

} // namespace

OpenRecording::OpenRecording(QWidget *window, RunningWorkers *workers, QObject *parent)
    : QObject(parent)
    , m_window(window)
    , m_workers(workers)
    , m_data(new RecordData)
{
}

QString OpenRecording::name() const
{
    return isOpen() ? m_folder.name() : tk("Tk:Evrin-Viewer:MENU_FILE_OFFLINE");
}

bool OpenRecording::unchanged()
{
    if (!isOpen() || m_data->indexUnchanged())
        return !m_replacedPending;
    if (!m_replacedPending) {
        m_replacedPending = true;
        // Not inside the caller: a zoom or a reload is half way through.
        QTimer::singleShot(0, this, [this] {
            m_replacedPending = false;
            emit replacedElsewhere();
        });
    }
    return false;
}

void OpenRecording::acceptChange()
{
    m_data->acceptIndexChange();
}

OpenRecording::~OpenRecording()
{
    // Jobs whose finish never arrived (the window closed first): their
    // threads have ended, the objects are still ours.
    delete m_deletion;
    delete m_inversion;
}

bool OpenRecording::namedChannelFiles() const
{
    return m_data->namedChannelFiles();
}

void OpenRecording::setStoredView(std::unique_ptr<GraphicConfig> view)
{
    m_storedView = std::move(view);
}

void OpenRecording::addProvisionalChannel(int channel, long long samples, double yMin, double yMax,
                                          const QString &name, const QString &color)
{
    if (m_storedView)
        m_storedView->addChannel(channel, samples, yMin, yMax, name, color);
}

void OpenRecording::renumberAddedChannels(const std::vector<int> &numbers)
{
    if (m_storedView)
        m_storedView->renumberAddedChannels(numbers);
}

void OpenRecording::commitAddedChannels(bool keep)
{
    if (m_storedView)
        m_storedView->commitAddedChannels(keep);
}

void OpenRecording::markChannelsDeleted(const QVector<int> &channels)
{
    if (!m_storedView)
        return;
    for (int channel : channels)
        m_storedView->deleteChannel(channel, false);
}

void OpenRecording::settleDeletedChannels(const QVector<int> &channels, bool deleted)
{
    if (!m_storedView)
        return;
    for (int channel : channels) {
        if (deleted) {
            m_storedView->deleteChannel(channel, true);
            continue;
        }
        // The record markChannelsDeleted marked: the channel's last one.
        for (int i = m_storedView->recordCount() - 1; i >= 0; --i) {
            if (m_storedView->channelIndex(i) == channel) {
                m_storedView->setRecordDeleted(i, false);
                break;
            }
        }
    }
}

void OpenRecording::setStoredYRange(int channel, double lower, double upper)
{
    if (m_storedView)
        m_storedView->setChannelYRange(channel, lower, upper);
}

QString OpenRecording::fileBySuffix(const QString &suffix) const
{
    const QString folder = m_folder.path();
    // No open recording: not the working directory's files.
    if (folder.isEmpty())
        return QString();
    return findFileBySuffix(folder, suffix);
}

QStringList OpenRecording::channelFiles(const CurveTable &curves, int curve) const
{
    // Every level-0 part of the channel, whatever range the curve holds: the
    // computations from the files take every recorded sample.
    if (!curves.curve(curve))
        return QStringList();
    const auto entries = openDictionary(fileBySuffix(QStringLiteral("lib")), m_window);
    if (!entries)
        return QStringList();
    return allChannelPartFiles(*entries, m_folder.path(), curves.channel(curve),
                               platform::toLatin1Name(curves.unit(curve)), namedChannelFiles());
}

QStringList OpenRecording::channelFilesInRange(const CurveTable &curves, int curve, double start, double end,
                                               bool xInSeconds) const
{
    if (!curves.hasPosition(curve))
        return QStringList();
    const auto entries = openDictionary(fileBySuffix(QStringLiteral("lib")), m_window);
    if (!entries)
        return QStringList();
    return selectChannelPartFiles(*entries, m_folder.path(), curves.channel(curve),
                                  platform::toLatin1Name(curves.unit(curve)), namedChannelFiles(), start, end,
                                  xInSeconds);
}
