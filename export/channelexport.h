#pragma once

#include "recording/loading/partfilelookup.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QTimeZone>

#include <atomic>
#include <string>
#include <vector>

// The channel exports without a window: a recording folder, the plot's
// curves and the options in, text/CSV or DIAdem files out. Runs on a worker;
// the caller reads the progress and may ask it to stop. The files of an
// export go in place all or none (store/exportset.h): a failure, an
// abort or a stop leaves the earlier files as they were.
namespace channelexport {

struct Curve
{
    int index = 0;          // curve number in the plot (its y axis)
    QString title;          // the curve's title text
    bool temporary = false; // calculated in memory: no part files
    bool inverted = false;  // shows its channel with inverted polarity
    int channel = -1;       // channel number of its part files
    std::string unit;       // name part of named part files (Latin-1)
    std::vector<double> x;  // the samples the curve holds
    std::vector<double> y;
};

enum class Source { AllPoints, ShownPoints };

struct Job
{
    QString recordFolder;         // folder of the open "Record.dat"
    PartFileDictionary dictionary; // its dictionary, as the open recording holds it
    bool namedChannelFiles = true;
    bool xInSeconds = false;      // time column 0 (seconds) or 1 (date)
    QString destFolder;
    Source source = Source::AllPoints;
    std::vector<Curve> curves;

    // Text export.
    long long linesPerFile = 1000000;
    QByteArray delimiter = ";";
    bool decimalComma = true;
    double shownLower = 0.0;      // the visible x range (shown points)
    double shownUpper = 0.0;

    // Local time of the day serial; the export's date in the DIAdem header.
    QTimeZone zone = QTimeZone::systemTimeZone();
    QDateTime now;
};

struct Progress
{
    std::atomic<long long> done{0};
    std::atomic<long long> total{1};
    std::atomic<bool> abort{false};

    int percent() const
    {
        const long long t = total.load();
        const long long d = done.load();
        return t <= 0 ? 0 : int(qBound(0LL, d * 100 / t, 100LL));
    }
};

struct Result
{
    enum class Status {
        Done,
        NothingToExport, // no curve qualifies
        NoDictionary,    // the folder holds no "lib" file
        NoPartFiles,     // a channel has no part file for its range
        PartFileMissing, // a chosen part file cannot be opened
        BadLine,         // a part-file line that is not a channel line
        NoData,          // a channel's parts hold no line in its range
        WriteFailed,     // an export file could not be created or written
        Aborted,
        SecondsAxis,     // shown points to DIAdem need the date axis
    };
    Status status = Status::Done;
    QString path;          // the file concerned
    // "<file>: <reason>" when a part file or the dictionary is there but
    // could not be opened (a link, a pipe, a folder, no permission), and
    // why an export file could not be written (WriteFailed).
    QString error;
    long long line = 0;    // its line number (BadLine)
    QStringList files;     // files written (Done)
    // Done, but the disk reported an error after the files were put in
    // place (a folder's sync): "<file>: <reason>". They are there, perhaps
    // not yet on the disk.
    QString diskError;
    // WriteFailed after new files were put in place: the earlier files could
    // not all be put back yet (the next export into the folder, or the next
    // opening of it, does that).
    bool unsettled = false;
    std::vector<long long> counts; // lines or pairs per file base, in order
};

Result exportText(const Job &job, Progress &progress);
Result exportDiadem(const Job &job, Progress &progress);

// A curve title as a file name that stays in its folder: "/", "\", control
// characters and the characters other systems refuse in names become "_",
// and so does every "..". Cut to kMaxTitleBytes in the file system's encoding.
QString safeFileTitle(const QString &title);
constexpr int kMaxTitleBytes = 160;
// Base names of the text export, one per curve: the safe title, with
// "_Ch<index>" added to a title that an earlier curve already took.
QStringList textBaseNames(const std::vector<const Curve *> &curves);

// Spreadsheet day serial of t (seconds since 1970) in the zone's local time
// at t: (t + offset) / 86400 + 25569.
double daySerial(double t, const QTimeZone &zone);

// The 48-line DIAdem header of one channel (LF line ends, Latin-1). The
// value channel's comment and unit fields carry the unit (Latin-1) as the
// time channel's do: "<name> (<unit>)" (the name is the title without its
// own " [<unit>]") and "<unit>"; both stay empty for a channel without one.
QByteArray diademHeader(const QString &base, long long count, bool xInSeconds, const QDateTime &now,
                        const QString &title, const std::string &unit);

// Seconds from year 0 to 1970 on DIAdem's date scale.
constexpr double kDiademEpoch = 62167132800.0;

} // namespace channelexport
