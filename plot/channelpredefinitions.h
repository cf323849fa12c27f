#pragma once

#include <QString>
#include <QVector>

#include <cmath>

// One curve of a stored set: the channel it shows, its colour and its y range.
struct PredefinedChannel
{
    QString ChanName;
    QString ChanColor; // kept as written, never parsed
    double ChanMin = 0.0;
    double ChanMax = 0.0;

    // A bound read as "nan" is the same as itself: else such a set would
    // count as changed by every save.
    bool operator==(const PredefinedChannel &o) const
    {
        return ChanName == o.ChanName && ChanColor == o.ChanColor && sameBound(ChanMin, o.ChanMin)
            && sameBound(ChanMax, o.ChanMax);
    }
    static bool sameBound(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }
};

struct PredefinitionGroup
{
    QString name;
    QVector<PredefinedChannel> channels;

    bool operator==(const PredefinitionGroup &o) const { return name == o.name && channels == o.channels; }
};

// The named sets of curve display settings kept in "\Ini\Predefinitions.ini".
// The plot view owns the program's one store. Group and
// channel positions passed to the accessors must be valid.
//
// Two windows (processes) on one file keep each other's sets: a set is known
// by its name, and a save writes into the file as it is now only the sets
// this store added, changed or deleted since it last read or saved the file
// (for a name, the last writer wins). After a save the store holds the file
// as written, the other windows' sets with it.
class ChannelPredefinitions
{
public:
    ChannelPredefinitions(const QString &baseFolderArgument, const QString &applicationFolder);
    // The store in this file (the user's own, beside their settings file).
    explicit ChannelPredefinitions(const QString &file);

    ChannelPredefinitions(const ChannelPredefinitions &) = delete;
    ChannelPredefinitions &operator=(const ChannelPredefinitions &) = delete;

    // Under the file's lock: re-reads the file (or, should it have gone, takes
    // it as last read), applies this store's changes, and replaces it
    // atomically. False when this fails: the old file stays whole, the
    // changes are kept for a later try, and errorString() says
    // "<file>: <reason>". A file that exists but cannot be read is not
    // replaced.
    bool save();
    // Takes in what other windows saved since; this store's changes not yet
    // saved stay on top. False, and nothing taken, when the file exists but
    // cannot be read.
    bool reload();
    QString errorString() const { return m_errorString; }
    // Sets added, changed or deleted that no save has written yet (one failed).
    bool hasUnsavedChanges() const { return groups != m_base; }

    bool isEmpty() const { return groups.isEmpty(); }
    bool hasGroup(const QString &name) const;
    int indexOfGroup(const QString &name) const;
    int groupCount() const { return groups.size(); }
    QString groupName(int group) const;

    int channelCount(int group) const;
    QString channelName(int group, int channel) const;
    QString channelColor(int group, int channel) const;
    double channelMin(int group, int channel) const;
    double channelMax(int group, int channel) const;

    // The caller makes sure the name is new and not empty. Names and colours
    // are kept cleaned of line breaks and control characters (cleanStoredName).
    void addGroup(const QString &name);
    // Appends to the last group; does nothing while there is no group.
    void addChannel(const QString &name, const QString &color, double min, double max);
    // Memory only: call save() to store the change.
    void removeGroup(int group);

    QString path() const { return filePath; }
    QString folder() const { return baseFolder; }

private:
    using Groups = QVector<PredefinitionGroup>;
    // The file now: false (and m_errorString set) when it exists but cannot be
    // read; one that has gone reads as last seen.
    bool readCurrent(Groups *current);

    // What the accessors show: the file as last read or saved, with this
    // store's changes.
    Groups groups;
    // The file as last read or saved.
    Groups m_base;
    QString filePath;
    QString baseFolder;
    QString m_errorString;
};

