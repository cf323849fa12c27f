/*
 * Finds the channel's "[CHANNEL_<channel>]" header among the record lines, stopping early at a
 * "Name=" line directly followed by the matching "Unit=" line, and turns that header into a
 * part-file stem and a channel number.
 */
#include "recording/loading/channelsection.h"

namespace {

QString stripped(QString line)
{
    // Removed anywhere in the line, so a "\r\n" ending or a stray tab never spoils the whole-line
    // comparisons.
    line.remove(QLatin1Char('\n'));
    line.remove(QLatin1Char('\r'));
    line.remove(QLatin1Char('\t'));
    return line;
}

} // namespace

QStringList lookupChannelSection(const QStringList &recordLines, const QString &title, const QString &unit,
                                 const QString &name, int channel, bool namedFiles)
{
    const QString header = QStringLiteral("[CHANNEL_%1]").arg(channel);
    const QString nameLine = QStringLiteral("Name=") + name;
    const QString unitLine = QStringLiteral("Unit=") + title;

    QString section;
    for (int i = 0; i < recordLines.size(); ++i) {
        const QString line = stripped(recordLines.at(i));
        if (line == header) {
            // Brackets cut off: "[CHANNEL_3]" gives "CHANNEL_3".
            section = line.mid(1, line.size() - 2);
        } else if (!section.isEmpty() && line == nameLine && i + 1 < recordLines.size()
                   && stripped(recordLines.at(i + 1)) == unitLine) {
            break;
        }
    }
    const QString stem = namedFiles ? section + QLatin1Char('_') + unit : section;
    // The text after the last underscore: "CHANNEL_3" gives "3".
    const QString number = section.isEmpty() ? QString() : section.mid(section.lastIndexOf(QLatin1Char('_')) + 1);
    return {stem, number};
}
