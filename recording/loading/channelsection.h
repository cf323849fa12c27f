#pragma once

#include <QString>
#include <QStringList>

// The part-file stem and channel number of a curve's channel, found in the
// lines of the recording's "Record.dat": the last "[CHANNEL_<channel>]" header
// before the "Name=<name>" line that is followed by "Unit=<title>".
// Lines are compared whole (line ends and tabs aside), so channel 1 never
// takes the header of channel 10 and a name never matches a longer one.
// Entry 0 is the stem ("CHANNEL_3", or "CHANNEL_3_V" with unit-named part
// files), entry 1 the channel number as text. Without a header: "_" + unit
// (unit-named) or "", and an empty number.
QStringList lookupChannelSection(const QStringList &recordLines, const QString &title, const QString &unit,
                                 const QString &name, int channel, bool namedFiles);
