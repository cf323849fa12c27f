#pragma once

// Choosing, applying and storing predefinitions, without widgets: the menu's
// entries, which group an entry stands for and whether it fits the plot, the
// display values it gives each curve, and a new group made from the graphic
// settings dialog's values.

#include <QString>
#include <QStringList>
#include <QVector>

class ChannelPredefinitions;

// The predefinition menu: the empty text alone for an empty store, else the
// not-selected text and then every group name in store order.
QStringList predefinitionMenuEntries(const ChannelPredefinitions &store, const QString &emptyText,
                                     const QString &notSelectedText);

struct PredefinitionChoice
{
    enum Kind { Ignore, CountMismatch, Apply };
    Kind kind = Ignore;
    int group = -1;
};

// What choosing a menu entry does on a plot of curveCount curves.
PredefinitionChoice choosePredefinition(const ChannelPredefinitions &store, const QString &entry, int curveCount,
                                        const QString &emptyText, const QString &notSelectedText);

// Display values of one curve: channel j of a group belongs to curve j.
struct CurveDisplay
{
    QString name;
    QString color;
    double min = 0.0;
    double max = 0.0;
};
QVector<CurveDisplay> predefinitionDisplays(const ChannelPredefinitions &store, int group);

enum class PredefinitionNameCheck { Ok, Exists, Empty };
// The name as it will be stored (cleaned) checked against the store.
PredefinitionNameCheck checkPredefinitionName(const ChannelPredefinitions &store, const QString &name);

// One curve's row of the graphic settings dialog.
struct CurveSettingsRow
{
    QString name;
    QString color;
    double yMin = 0.0;
    double yMax = 0.0;
    bool temporary = false; // calculated in memory: not part of a stored set
};

// Appends a group with the cleaned name and one channel per curve that is not
// calculated. The caller checked the name and saves the store.
void addPredefinition(ChannelPredefinitions &store, const QString &name, const QVector<CurveSettingsRow> &rows);
