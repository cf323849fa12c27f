/*
 * Works out which curves leave the plot, which channels' files the user may delete with them, and
 * in what order curve colours are handed out afterwards.
 */
#include "plot/curveremoval.h"

CurveRemovalPlan planCurveRemoval(const QVector<CurveRow> &curves, const QVector<int> &checked,
                                  const QStringList &fileChannelNames)
{
    CurveRemovalPlan plan;
    plan.fileChannelNames = fileChannelNames;
    for (int k : checked) {
        if (k >= 0 && k < curves.size() && !plan.order.contains(k))
            plan.order.append(k);
    }
    // Removing from the highest position down keeps the positions still to be removed unchanged.
    std::sort(plan.order.begin(), plan.order.end(), std::greater<int>());

    for (int k : qAsConst(plan.order)) {
        const CurveRow &c = curves.at(k);
        bool offersFiles = !c.temporary;
        if (c.temporary) {
            // A matched title uses up its entry, so two temporary curves with the same title need
            // two entries; a negative channel uses one up but offers no files.
            const int registered = plan.fileChannelNames.indexOf(c.shownTitle);
            if (registered >= 0) {
                plan.fileChannelNames.removeAt(registered);
                offersFiles = c.channel >= 0;
            }
        }
        if (offersFiles) {
            plan.fileTitles.append(c.title);
            plan.fileUnits.append(c.unit);
            plan.fileNames.append(c.name);
            plan.fileChannels.append(c.channel);
        }
    }
    for (int k = 0; k < curves.size(); ++k) {
        if (!plan.order.contains(k))
            plan.remaining.append(k);
    }
    return plan;
}

QStringList coloursAfterRemoval(const QStringList &colours, int count, const QVector<int> &descending)
{
    const int shown = qBound(0, count, colours.size());
    QStringList kept;
    QStringList freed;
    for (int k = 0; k < shown; ++k)
        (descending.contains(k) ? freed : kept).append(colours.at(k));
    // For colours A B C D E, a count of 4 and removals {2, 0}, B D are kept, A C are freed, and E
    // follows, giving B D A C E.
    return kept + freed + colours.mid(shown);
}
