/*
 * Turns the predefinition store into menu entries, maps a chosen entry to a group, tests that
 * group's channel count against the plot, lists a group's display values per curve, and checks and
 * adds new groups. The placeholder texts given to predefinitionMenuEntries must be passed again to
 * choosePredefinition, which recognises them only by equality. Names pass through cleanStoredName
 * both in the check and in the add, so the two agree.
 */
#include "plot/predefinitionapply.h"

#include "plot/channelpredefinitions.h"
#include "plot/storedtext.h"

QStringList predefinitionMenuEntries(const ChannelPredefinitions &store, const QString &emptyText,
                                     const QString &notSelectedText)
{
    if (store.isEmpty())
        return {emptyText};
    QStringList entries{notSelectedText};
    for (int g = 0; g < store.groupCount(); ++g)
        entries.append(store.groupName(g));
    return entries;
}

PredefinitionChoice choosePredefinition(const ChannelPredefinitions &store, const QString &entry, int curveCount,
                                        const QString &emptyText, const QString &notSelectedText)
{
    PredefinitionChoice choice;
    // Placeholders and unknown names keep kind Ignore; an unknown name also leaves group negative.
    if (entry == emptyText || entry == notSelectedText)
        return choice;
    choice.group = store.indexOfGroup(entry);
    if (choice.group < 0)
        return choice;
    // A group of 4 channels on a plot of 4 curves gives Apply; on a plot of 3 curves it gives
    // CountMismatch.
    choice.kind = store.channelCount(choice.group) == curveCount ? PredefinitionChoice::Apply
                                                                 : PredefinitionChoice::CountMismatch;
    return choice;
}

QVector<CurveDisplay> predefinitionDisplays(const ChannelPredefinitions &store, int group)
{
    QVector<CurveDisplay> out;
    // A group index out of range gives an empty list.
    if (group < 0 || group >= store.groupCount())
        return out;
    for (int j = 0; j < store.channelCount(group); ++j) {
        CurveDisplay d;
        d.name = store.channelName(group, j);
        d.color = store.channelColor(group, j);
        d.min = store.channelMin(group, j);
        d.max = store.channelMax(group, j);
        out.append(d);
    }
    return out;
}

PredefinitionNameCheck checkPredefinitionName(const ChannelPredefinitions &store, const QString &name)
{
    const QString cleaned = cleanStoredName(name);
    if (cleaned.isEmpty())
        return PredefinitionNameCheck::Empty;
    if (store.hasGroup(cleaned))
        return PredefinitionNameCheck::Exists;
    return PredefinitionNameCheck::Ok;
}

void addPredefinition(ChannelPredefinitions &store, const QString &name, const QVector<CurveSettingsRow> &rows)
{
    store.addGroup(cleanStoredName(name));
    for (const CurveSettingsRow &row : rows) {
        // Calculated rows get no channel, so 5 rows with one temporary row store 4 channels.
        if (row.temporary)
            continue;
        store.addChannel(cleanStoredName(row.name), cleanStoredName(row.color), row.yMin, row.yMax);
    }
}
