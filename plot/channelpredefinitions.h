#pragma once

#include <QString>
#include <QVector>

// One curve of a stored set: the channel it shows, its colour and its y range.
struct PredefinedChannel
{
    QString ChanName;
    QString ChanColor; // kept as written, never parsed
    double ChanMin = 0.0;
    double ChanMax = 0.0;
};

struct PredefinitionGroup
{
    QString name;
    QVector<PredefinedChannel *> channels;
};

// The named sets of curve display settings kept in "\Ini\Predefinitions.ini".
// The plot view owns the program's one store. Group and
// channel positions passed to the accessors must be valid.
class ChannelPredefinitions
{
public:
    ChannelPredefinitions(const QString &baseFolderArgument, const QString &applicationFolder);
    // The store in this file (the user's own, beside their settings file).
    explicit ChannelPredefinitions(const QString &file);
    ~ChannelPredefinitions();

    ChannelPredefinitions(const ChannelPredefinitions &) = delete;
    ChannelPredefinitions &operator=(const ChannelPredefinitions &) = delete;

    // Rewrites the whole file; the old file stays whole when this fails, and
    // errorString() says "<file>: <reason>".
    bool save();
    QString errorString() const { return m_errorString; }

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
    void read();
    void clear();

    QVector<PredefinitionGroup *> groups;
    QString filePath;
    QString baseFolder;
    QString m_errorString;
};

