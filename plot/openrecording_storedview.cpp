// The view the user keeps for the open recording ("Config.ini"): read and
// judged when the recording is shown, changed only here, and written back
// only when it changed.
#include "plot/openrecording.h"

#include "core/translation.h"
#include "platform/recordinglock.h"
#include "plot/graphicconfig.h"
#include "recording/format/latin1text.h"
#include "recording/loading/recorddata.h"
#include "store/filestore.h"

#include <QDir>
#include <QFileInfo>

namespace {

// The translation key that says why a stored configuration cannot give a
// view of this recording; null when it can (or there is none).
const char *damageTextKey(const GraphicConfig &config, const RecordData &record)
{
    if (config.isNew())
        return nullptr;
    switch (config.damage()) {
    case GraphicConfig::Damage::Empty:
        return "Tk:Evrin-Viewer:CONFIG_DAMAGED_EMPTY";
    case GraphicConfig::Damage::NotAConfiguration:
        return "Tk:Evrin-Viewer:CONFIG_DAMAGED_FORMAT";
    case GraphicConfig::Damage::NoChannel:
        return "Tk:Evrin-Viewer:CONFIG_DAMAGED_NO_CHANNEL";
    case GraphicConfig::Damage::Incomplete:
        return "Tk:Evrin-Viewer:CONFIG_DAMAGED_INCOMPLETE";
    case GraphicConfig::Damage::None:
        break;
    }
    for (int j = 0; j < config.recordCount(); ++j)
        if (record.sectionOfChannel(config.channelIndex(j)) >= 0)
            return nullptr;
    return "Tk:Evrin-Viewer:CONFIG_DAMAGED_UNKNOWN";
}

} // namespace

OpenRecording::StoredViewRead OpenRecording::readStoredView()
{
    StoredViewRead read;
    m_storedView.reset();
    if (!isOpen())
        return read;
    // The configuration of the recording's own folder, never that of the
    // folder last clicked in the explorer.
    auto config = std::make_unique<GraphicConfig>(m_folder.path());
    read.file = config->configFilePath();
    // A stored configuration that cannot give a view is kept aside under a
    // name of its own beside it and replaced by a new one.
    read.damageKey = damageTextKey(*config, *m_data);
    if (read.damageKey) {
        read.keptAside = store::moveAside(config->configFilePath(), QStringLiteral(".damaged"));
        config->startNew();
    }
    if (!config->isNew()) {
        for (int j = 0; j < config->recordCount(); ++j) {
            const int channel = config->channelIndex(j);
            const int section = m_data->sectionOfChannel(channel);
            if (section >= 0 && m_namesBeforeTranslation.contains(channel)
                && config->channelName(j) == m_namesBeforeTranslation.value(channel))
                config->setChannelName(channel, m_data->channelName(section));
        }
    }
    m_storedView = std::move(config);
    return read;
}

namespace {

// Held while the stored view is written or removed; Busy while another job
// or program changes the recording.
platform::RecordingLock::Result holdFolder(platform::RecordingLock &lock, const GraphicConfig &view)
{
    return lock.tryLock(QFileInfo(view.configFilePath()).absolutePath());
}

} // namespace

bool OpenRecording::storeView(QString *error)
{
    if (!m_storedView)
        return true;
    // Never into a recording that replaced the one shown.
    if (isOpen() && !m_data->indexUnchanged() && m_storedView->matchesFolder(m_folder.path()))
        return true;
    if (!m_storedView->changedSinceStored())
        return true;
    // A view made new shows what the recording gives anyway: kept only once
    // the user changed it.
    if (!m_storedView->wasStored() && !m_storedView->changedSinceOpened())
        return true;
    platform::RecordingLock lock;
    if (holdFolder(lock, *m_storedView) == platform::RecordingLock::Busy) {
        if (error)
            *error = QDir::toNativeSeparators(m_storedView->configFilePath()) + QStringLiteral(": ")
                     + tk("Tk:Evrin-Viewer:RECORDING_BUSY");
        return false;
    }
    if (m_storedView->write()) {
        // Stored; a disk error after it is said, not taken for a failure.
        if (error)
            *error = m_storedView->diskError();
        return true;
    }
    if (error)
        *error = m_storedView->errorString();
    return false;
}

bool OpenRecording::removeStoredView(bool *held, QString *error)
{
    if (held)
        *held = false;
    if (error)
        error->clear();
    if (!m_storedView)
        return true;
    if (!unchanged())
        return false;
    platform::RecordingLock lock;
    if (holdFolder(lock, *m_storedView) == platform::RecordingLock::Busy) {
        if (held)
            *held = true;
        return false;
    }
    if (m_storedView->remove()) {
        if (error)
            *error = m_storedView->diskError();
        return true;
    }
    if (error)
        *error = m_storedView->errorString();
    return false;
}

void OpenRecording::dropStoredView()
{
    m_storedView.reset();
}

bool OpenRecording::storedViewChangedSinceShown() const
{
    return m_storedView && m_storedView->changedSinceOpened();
}

void OpenRecording::initialiseStoredView(const QList<int> &sections, const QStringList &colors)
{
    if (!m_storedView)
        return;
    QList<int> numbers, levels;
    QStringList names;
    for (int s : sections) {
        numbers << m_data->channelNumber(s);
        levels << m_data->levelNum(unsigned(s));
        names << m_data->channelName(s);
    }
    m_storedView->initialise(sections.size(), numbers, levels, names, storableTitle(name()), colors);
}

void OpenRecording::hideStoredRecords(const QList<int> &positions)
{
    if (!m_storedView)
        return;
    for (int position : positions)
        m_storedView->setRecordDeleted(position, true);
}

void OpenRecording::showStoredRecordsIfAllHidden()
{
    if (m_storedView && m_storedView->allChannelsDeleted())
        m_storedView->clearDeletedFlags();
}

QString OpenRecording::storableTitle(const QString &title) const
{
    const bool folderName = isOpen() && title == m_folder.name();
    return folderName && !recording::firstCharacterOutsideLatin1(title).isEmpty() ? QString() : title;
}

void OpenRecording::setStoredGraphicName(const QString &name)
{
    if (m_storedView)
        m_storedView->setGraphicName(storableTitle(name));
}

QString OpenRecording::shownTitle() const
{
    const QString stored = m_storedView ? m_storedView->graphicName() : QString();
    if (!isOpen())
        return stored.isEmpty() ? name() : stored;
    const QString title = m_folder.name();
    // What Latin-1 made of the folder's name as a title: each character it cannot hold a "?".
    const bool questionForm = !recording::firstCharacterOutsideLatin1(title).isEmpty()
                              && stored == QString::fromLatin1(title.toLatin1());
    return stored.isEmpty() || questionForm ? title : stored;
}

void OpenRecording::setStoredChannelColor(int channel, const QString &color)
{
    if (m_storedView)
        m_storedView->setChannelColor(channel, color);
}

void OpenRecording::setStoredChannelName(int channel, const QString &name)
{
    if (m_storedView)
        m_storedView->setChannelName(channel, name);
}

void OpenRecording::setStoredXRange(double xMin, double xMax)
{
    if (m_storedView)
        m_storedView->setXRange(xMin, xMax);
}

void OpenRecording::setStoredDots(bool withDots)
{
    if (m_storedView)
        m_storedView->setWithDots(withDots);
}

void OpenRecording::setStoredViewState(double xMin, double xMax, bool inSeconds, const QList<double> &starts,
                                       const QList<double> &ends, const QVector<ShownChannel> &channels)
{
    if (!m_storedView)
        return;
    m_storedView->setXRange(xMin, xMax);
    m_storedView->setScaleIsSec(inSeconds);
    m_storedView->setStartEnd(starts, ends);
    for (const ShownChannel &shown : channels) {
        m_storedView->setChannelYRange(shown.channel, shown.yMin, shown.yMax);
        m_storedView->setChannelLevelOut(shown.channel, shown.levelsOut);
        m_storedView->setChannelLevel(shown.channel, shown.level);
    }
}

bool OpenRecording::hiddenChannels(QVector<HiddenChannel> *hidden)
{
    if (!unchanged())
        return false;
    // Channels another window added are listed now, not after the next read.
    if (m_additionPending)
        takeAddition();
    if (!unchanged())
        return false;
    if (!m_storedView)
        return true;
    for (int s = 0; s < m_channelCount; ++s) {
        const int channel = m_data->channelNumber(s);
        int record = -1;
        bool shown = false;
        for (int j = 0; j < m_storedView->recordCount(); ++j) {
            if (m_storedView->channelIndex(j) != channel)
                continue;
            record = j;
            shown = shown || !m_storedView->channelDeleted(j);
        }
        if (shown)
            continue;
        const QString stored = record >= 0 ? m_storedView->channelName(record) : QString();
        hidden->append({channel, stored.isEmpty() ? m_data->channelName(s) : stored});
    }
    return true;
}

void OpenRecording::restoreStoredChannels(const QVector<int> &channels)
{
    if (!m_storedView)
        return;
    for (int channel : channels) {
        const int section = m_data->sectionOfChannel(channel);
        m_storedView->restoreChannel(channel, section < 0 ? 0 : m_data->levelNum(unsigned(section)),
                                     section < 0 ? QString() : m_data->channelName(section), QString());
    }
}

void OpenRecording::markStoredViewShown()
{
    if (m_storedView)
        m_storedView->markOpened();
}

void OpenRecording::addProvisionalChannel(int channel, long long samples, double yMin, double yMax,
                                          const QString &name, const QString &color)
{
    if (m_storedView)
        m_storedView->addChannel(channel, samples, yMin, yMax, name, color);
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
