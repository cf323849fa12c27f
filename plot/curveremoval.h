#pragma once

// Which curves leave the offline plot and which channels' files may go with
// them, worked out from the curve table alone (no widgets, no files).

#include <QList>
#include <QString>
#include <QStringList>
#include <QVector>

#include <algorithm>

// One curve of the plot as the removal sees it; entry k is curve k on y axis k.
struct CurveRow
{
    bool temporary = false; // calculated in memory
    QString title;        // the channel's title (its "Unit=" value) for the file deletion
    QString shownTitle;   // the curve's title in the plot
    QString unit;
    QString name;
    int channel = -1;       // channel number in the recording, -1 for none
    double yMin = 0.0;
    double yMax = 0.0;
};

struct CurveRemovalPlan
{
    // The checked curves that exist, each once, highest first: removing one
    // never shifts one still to be removed.
    QVector<int> order;
    // Old positions of the curves that stay, in their new order.
    QVector<int> remaining;
    // Channels whose files the user may delete with the curves.
    QStringList fileTitles;
    QStringList fileUnits;
    QStringList fileNames;
    QVector<int> fileChannels;
    // The registered file-channel names that are left.
    QStringList fileChannelNames;
};

// A file curve always offers its channel. A calculated curve offers its
// channel only when its shown title is a registered file-channel name and it has a
// channel number: an unnumbered one only leaves the plot, and never sends a
// channel "-1" to the file deletion or the graphic configuration.
CurveRemovalPlan planCurveRemoval(const QVector<CurveRow> &curves, const QVector<int> &checked,
                                  const QStringList &fileChannelNames);

// The colour table of the curve positions (entry k: the colour of curve k)
// after the curves at the given positions (highest first) left a plot of
// `count` curves. Every curve that stays keeps its colour as it moves down;
// the colours set free come next, for curves added later; the table keeps
// its length.
QStringList coloursAfterRemoval(const QStringList &colours, int count, const QVector<int> &descending);

// Drops the given positions (highest first, as in CurveRemovalPlan::order)
// from one list of the curve table.
template <typename List>
void removePositions(List &list, const QVector<int> &descending)
{
    for (int k : descending) {
        if (k >= 0 && k < list.size())
            list.removeAt(k);
    }
}

// Names of the records marked Deleted, in record order: the add-channel
// dialog's list. Walks the records there are, whatever count the file claims.
template <typename Config>
QStringList deletedChannelNames(const Config &config, int records)
{
    QStringList names;
    for (int i = 0; i < records; ++i) {
        if (config.channelDeleted(i))
            names.append(config.channelName(i));
    }
    return names;
}
