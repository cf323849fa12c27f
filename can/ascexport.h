#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <vector>

// The ASC/DBC export: the plotted channels as a DBC file of one 32-bit float
// signal per message and an ASC trace of every sample in the window, all
// channels merged in time order (equal times in export order).
namespace can {

struct AscExportChannel
{
    QString name;      // signal name, already made DBC-safe
    QString messageName; // DBC-safe too; empty: the message is named after the signal
    QString unit;
    QStringList files; // level-0 part files, in time order
    bool negate = false;
};

struct AscExportJob
{
    QString dbcPath;
    QString ascPath;
    std::vector<AscExportChannel> channels;
    double windowStart = 0;
    double windowEnd = 0;
    bool useTime1 = false; // the window is in time 1 (seconds axis), else time 2
    double dateSeconds = 0; // the recording's start, seconds since 1970
};

enum class AscExportResult {
    Done,
    CannotCreate,  // an output file could not be created or written
    PartUnreadable, // a channel's part file cannot be opened or read whole (or it has none)
    BadLine,        // a part-file line that is no channel line
    Cancelled
};

// What an export that failed met; of a done one, the disk's error after it.
struct AscExportProblem
{
    QString path;   // the part file (PartUnreadable, BadLine), or the output file (CannotCreate)
    qint64 line = 0; // its line number (BadLine)
    // "<file>: <reason>": CannotCreate, and PartUnreadable when the part is
    // there but could not be opened (a link, a pipe, a folder).
    QString reason;
    // CannotCreate after one of the pair was put in place: it was taken
    // back, and the earlier files at both names are there again.
    bool traceTakenBack = false;
    // CannotCreate after one of the pair was put in place, and the earlier
    // files could not all be put back yet: the next export into the folder,
    // or the next opening of it, does that.
    bool unsettled = false;
    // Done, but the disk reported an error after both files were put in
    // place (a folder's sync): "<file>: <reason>". They are there, perhaps
    // not yet on the disk.
    QString diskError;
};

// First identifier of the exported messages (0x701).
constexpr unsigned kFirstExportId = 0x701;

// Signal name of a curve title: only letters, digits and white space kept,
// blanks become "_"; a name that would be empty or start with a digit, or
// that an earlier channel already has, falls back to "Channel_<k+1>".
QString exportSignalName(const QString &curveTitle, int k, const QStringList &earlierNames);
// A curve title "Message.Signal" (a signal whose name two messages share,
// as the trace import names its channel) keeps both: `message` and the
// signal's name, each made DBC-safe; any other title gives no message and
// exportSignalName's name. A message and name an earlier channel already has
// ("Message.Signal" in earlierIds) fall back to "Channel_<k+1>".
QString exportSignalIdentity(const QString &curveTitle, int k, const QStringList &earlierIds, QString &message);
// The unit of an axis title: the text between the first "[" and the first
// "]", else the whole title; double quotes removed (they end a DBC text).
QString exportUnit(const QString &axisTitle);

QByteArray exportDbcText(const std::vector<AscExportChannel> &channels);
// The header; a start with a fraction of a second writes it in the date
// line ("09:05:00.250000"), so that the frames' absolute times come back.
QByteArray exportAscHeader(double dateSeconds);
// One frame line of a sample (value already times 100000, sign applied).
int formatExportFrame(char *out, double time, unsigned id, double scaledValue);

// Writes both files, or neither (store/exportset.h): a part that
// cannot be read, a damaged line, a full disk, a cancel or a stop leaves the
// old files as they were. progress gets percentages 0..100, called when the value changes.
AscExportResult runAscExport(const AscExportJob &job, const std::function<void(int)> &progress = {},
                             const std::atomic<bool> *cancel = nullptr, qint64 *linesWritten = nullptr,
                             AscExportProblem *problem = nullptr);

} // namespace can
