#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

// One curve record of "Config.ini".
struct GraphicChannelConfig
{
    QString ChannelName;
    QString ChannelColor;
    int ChanIndex = 0;
    int ChanLevel = 0;
    bool Polarity = false;
    bool Deleted = false;
    double yMin = 0.0;
    double yMax = 0.0;
    QList<int> levelOutStruct;
};

// The zoom history stored with the view: start and end of each x range.
struct GraphicStartEnd
{
    QList<double> Start;
    QList<double> End;
};

// The global section of "Config.ini".
struct GraphicGlobalConfig
{
    QString GraphicName;
    int NumberOfChannels = 0;
    bool ScaleIsSec = false;
    bool WithDots = false;
    double xMin = 0.0;
    double xMax = 0.0;
    GraphicStartEnd startEndStruct;
    std::vector<std::unique_ptr<GraphicChannelConfig>> channels;
};

// The graphic configuration "Config.ini" of a recording folder: what the plot
// shows of each curve and the stored view state. Text is Latin-1, numbers are
// locale-free with six decimals, lines end in CR LF. Getters take a record's
// position; setters take a channel number and change every record with it.
class GraphicConfig
{
public:
    // Reads "<folder>/Config.ini" when the folder has one (exact name, a
    // plain file); otherwise the configuration is new and empty.
    explicit GraphicConfig(const QString &folder);
    virtual ~GraphicConfig();

    GraphicConfig(const GraphicConfig &) = delete;
    GraphicConfig &operator=(const GraphicConfig &) = delete;

    // True when there was no readable "Config.ini".
    bool isNew() const { return m_isNew; }

    // Why a stored file cannot give a view: it is empty, is no graphic
    // configuration at all, lists no channel, or lacks channel records or
    // their keys (cut short). None for a new configuration.
    enum class Damage { None, Empty, NotAConfiguration, NoChannel, Incomplete };
    Damage damage() const { return m_damage; }
    // Forgets what was read: the configuration is new and empty, and its
    // first write replaces the file.
    void startNew();
    QString folder() const { return m_folder; }
    QString configFilePath() const { return m_configFilePath; }

    // Writes the file atomically (temporary file, then rename); false when it
    // cannot be written, and the old file is then left whole and
    // errorString() says "<file>: <reason>".
    virtual bool write();
    QString errorString() const { return m_errorString; }
    // After a write() or remove() that succeeded: the disk reported this
    // error once the change was made (a sync); empty when it did not.
    QString diskError() const { return m_diskError; }
    // What write() would put in the file differs from what was last read
    // from it or written to it (always for a new configuration): closing a
    // recording stores its view only then, so a recording the user may not
    // write is not written at every close.
    bool changedSinceStored() const { return !m_stored || toBytes() != m_storedBytes; }
    // A file was read for it or written from it (not since startNew()).
    bool wasStored() const { return m_stored; }
    // The state the view was opened with: a view the user did not change
    // since loses nothing when it cannot be stored.
    void markOpened() { m_openedBytes = toBytes(); }
    bool changedSinceOpened() const { return toBytes() != m_openedBytes; }
    // The exact bytes write() puts in the file.
    QByteArray toBytes() const;
    // Deletes "Config.ini" of the folder (the next write stores it again);
    // true in every case.
    bool remove();
    // True when the path names the same folder ("\" and "/" alike, "." and
    // ".." resolved, no trailing separator).
    bool matchesFolder(const QString &path) const;

    QString graphicName() const { return m_global.GraphicName; }
    void setGraphicName(const QString &name) { m_global.GraphicName = name; }
    // Channel count as stored; can be larger than recordCount() for a file
    // that lacks channel sections.
    int numberOfChannels() const { return m_global.NumberOfChannels; }
    // Number of curve records.
    int recordCount() const { return int(m_global.channels.size()); }
    double xMin() const { return m_global.xMin; }
    double xMax() const { return m_global.xMax; }
    void setXRange(double xMin, double xMax);
    bool scaleIsSec() const { return m_global.ScaleIsSec; }
    void setScaleIsSec(bool on) { m_global.ScaleIsSec = on; }
    bool withDots() const { return m_global.WithDots; }
    void setWithDots(bool on) { m_global.WithDots = on; }
    QList<double> startValues() const { return m_global.startEndStruct.Start; }
    QList<double> endValues() const { return m_global.startEndStruct.End; }
    void setStartEnd(const QList<double> &start, const QList<double> &end);

    // Members of the record at a position (0 .. recordCount()-1); defaults for
    // a position outside.
    QString channelName(int position) const;
    QString channelColor(int position) const;
    int channelIndex(int position) const;
    int channelLevel(int position) const;
    bool channelPolarity(int position) const;
    double channelYMin(int position) const;
    double channelYMax(int position) const;
    bool channelDeleted(int position) const;
    QList<int> channelLevelOut(int position) const;

    void setChannelName(int channel, const QString &name);
    void setChannelColor(int channel, const QString &color);
    void setChannelYRange(int channel, double yMin, double yMax);
    void setChannelLevel(int channel, int level);
    void setChannelLevelOut(int channel, const QList<int> &levels);

    // True when every record is marked deleted, also when there is none.
    bool allChannelsDeleted() const;
    // Clears the deleted mark of every record.
    void clearDeletedFlags();
    // Marks (erase false) or removes (erase true) the last record of the
    // channel; nothing happens when no record has it.
    void deleteChannel(int channel, bool erase);
    // Sets the deleted mark of the record at a position.
    void setRecordDeleted(int position, bool deleted);
    // Empties the zoom history and every level history and clears the deleted
    // mark of the records with exactly this name (channels added back).
    void restoreChannel(const QString &name);
    // The same for the records of a channel, by number; a channel without a
    // record (added to the recording elsewhere) gets one at the end, with
    // no y range (the view takes that of its samples).
    void restoreChannel(int channel, int level, const QString &name, const QString &color);
    // Fills a new configuration: one record per channel, colours taken in
    // turn from `colors`.
    void initialise(int count, const QList<int> &channels, const QList<int> &levels, const QStringList &names,
                    const QString &graphicName, const QStringList &colors);
    // Adds a provisional record for a derived channel of `samples` samples;
    // its level is the overview level the writers give that many samples.
    void addChannel(int channel, long long samples, double yMin, double yMax, const QString &name,
                    const QString &color);
    // Keeps (clearing every level history) or drops the provisional records.
    void commitAddedChannels(bool keep);
    // Gives the provisional records, in order, the numbers the writing job
    // gave their channels.
    void renumberAddedChannels(const std::vector<int> &numbers);

    // Parses the stored lines (called by the constructor).
    void read();
    // Position of the first line equal to the text, -1 when none.
    int lineIndexOf(const QString &text) const;
    // The value of the first "key=" line from the start line on: the text
    // after the first "="; 0, empty text or empty list when there is none or it
    // does not convert (non-finite numbers read as 0).
    int readInt(const QString &key, int startLine) const;
    double readDouble(const QString &key, int startLine) const;
    QString readString(const QString &key, int startLine) const;
    QList<int> readIntList(const QString &key, int startLine) const;
    QList<double> readDoubleList(const QString &key, int startLine) const;

private:
    const GraphicChannelConfig *record(int position) const;
    Damage findDamage() const;
    bool findValue(const QString &key, int startLine, QByteArray *value) const;

    QString m_configFilePath;
    QString m_folder;
    QString m_errorString;
    QString m_diskError;
    QByteArray m_storedBytes; // as last read or written
    bool m_stored = false;
    QByteArray m_openedBytes;
    bool m_isNew = true;
    Damage m_damage = Damage::None;
    GraphicGlobalConfig m_global;
    std::vector<QByteArray> m_lines; // the file's lines, Latin-1 bytes, line ends removed
    int m_addedChannelCount = 0;
    mutable std::unordered_map<std::string, std::vector<int>> m_keyLines; // key -> its lines

};
