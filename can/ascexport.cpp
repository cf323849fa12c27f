/*
 * Exports recorded channels as a CAN trace pair: a DBC file with one message per channel, each
 * holding a single 32-bit float signal, and an ASC text trace. Signal and message names come from
 * curve titles, and units come from axis titles. runAscExport writes the DBC, then the ASC header,
 * then merges every channel's cursor by time through a min-heap, so each sample becomes one frame
 * line. Both files belong to one ExportSet that puts them in place together. Failures are reported
 * through the result code and AscExportProblem.
 */
#include "can/ascexport.h"

#include "can/asclogger.h"
#include "store/exportset.h"
#include "recording/loading/channelcursors.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QSet>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <queue>

namespace can {

// Removes every character that is not a letter, digit or white space, then turns white space into
// underscores, so "Temp 1 (°C)" gives "Temp_1_C". A name that ends up empty, starts with a digit
// or was already used becomes "Channel_<k+1>".
QString exportSignalName(const QString &curveTitle, int k, const QStringList &earlierNames)
{
    static const QRegularExpression other(QStringLiteral("[^a-zA-Z\\d\\s]"));
    QString name = curveTitle;
    name.remove(other);
    name.replace(QLatin1Char(' '), QLatin1Char('_'));
    // Other white space (tabs, line ends) would split the DBC line.
    for (QChar &c : name)
        if (c.isSpace())
            c = QLatin1Char('_');
    if (name.isEmpty() || name.at(0).isDigit() || earlierNames.contains(name))
        name = QStringLiteral("Channel_%1").arg(k + 1);
    return name;
}

// A title of the form "Engine.Rpm" sets message to "Engine" and returns "Rpm". Unqualified titles
// are cleaned by exportSignalName and checked only against earlier ids that have no dot. A
// repeated qualified id falls back to "Channel_<k+1>" with no message.
QString exportSignalIdentity(const QString &curveTitle, int k, const QStringList &earlierIds, QString &message)
{
    static const QRegularExpression qualified(QStringLiteral("^([A-Za-z_][A-Za-z0-9_]*)\\.([A-Za-z_][A-Za-z0-9_]*)$"));
    const QRegularExpressionMatch m = qualified.match(curveTitle);
    if (!m.hasMatch()) {
        message.clear();
        QStringList plain;
        for (const QString &id : earlierIds)
            if (!id.contains(QLatin1Char('.')))
                plain.append(id);
        return exportSignalName(curveTitle, k, plain);
    }
    message = m.captured(1);
    const QString name = m.captured(2);
    if (earlierIds.contains(message + QLatin1Char('.') + name)) {
        message.clear();
        return QStringLiteral("Channel_%1").arg(k + 1);
    }
    return name;
}

// "Voltage [V]" gives "V"; a title without a bracket pair is kept whole. Quotes and line ends are
// removed because the unit is written inside a quoted DBC string on one line.
QString exportUnit(const QString &axisTitle)
{
    QString unit = axisTitle;
    const int open = axisTitle.indexOf(QLatin1Char('['));
    const int close = axisTitle.indexOf(QLatin1Char(']'));
    if (open >= 0 && close > open)
        unit = axisTitle.mid(open + 1, close - open - 1);
    unit.remove(QLatin1Char('"'));
    unit.remove(QLatin1Char('\n'));
    unit.remove(QLatin1Char('\r'));
    return unit;
}

// Message ids run from kFirstExportId in channel order in both loops. They must match the tags
// runAscExport gives its cursors. Each signal starts at bit 0, is 32 bits long, signed,
// little-endian, with factor 1E-005.
QByteArray exportDbcText(const std::vector<AscExportChannel> &channels)
{
    static const char *const keywords[] = {
        "NS_DESC_",   "CM_",          "BA_DEF_",        "BA_",        "VAL_",          "CAT_DEF_",     "CAT_",
        "FILTER",     "BA_DEF_DEF_",  "EV_DATA_",       "ENVVAR_DATA_", "SGTYPE_",     "SGTYPE_VAL_",  "BA_DEF_SGTYPE_",
        "BA_SGTYPE_", "SIG_TYPE_REF_", "VAL_TABLE_",    "SIG_GROUP_", "SIG_VALTYPE_",  "SIGTYPE_VALTYPE_", "BO_TX_BU_",
        "BA_DEF_REL_", "BA_REL_",     "BA_DEF_DEF_REL_", "BU_SG_REL_", "BU_EV_REL_",   "BU_BO_REL_"};
    QByteArray text = "VERSION \"\"\n\nNS_ :\n";
    for (const char *word : keywords)
        text += QByteArray("       ") + word + '\n';
    text += "       SG_MUL_VAL_\n\nBS_:\n\nBU_:\n\n\n";
    unsigned id = kFirstExportId;
    QSet<QByteArray> messages; // a message name is used once
    for (const AscExportChannel &c : channels) {
        const QByteArray name = c.name.toLatin1();
        QByteArray message = c.messageName.isEmpty() ? name : c.messageName.toLatin1();
        // The suffix is the channel's 1-based position: if the second channel repeats message
        // "Engine", it gets "Engine_2".
        if (messages.contains(message))
            message += '_' + QByteArray::number(id - kFirstExportId + 1);
        messages.insert(message);
        text += "BO_ " + QByteArray::number(id++) + ' ' + message + ": 8 Vector_XXX\n";
        text += " SG_ " + name + " : 0|32@1- (1E-005,0) [0|0] \"" + c.unit.toLatin1() + "\" Vector_XXX\n\n";
    }
    text += "\n\nBA_DEF_ \"BusType\" STRING ;\nBA_DEF_DEF_ \"BusType\" \"CAN\";\n";
    id = kFirstExportId;
    for (const AscExportChannel &c : channels)
        text += "SIG_VALTYPE_ " + QByteArray::number(id++) + ' ' + c.name.toLatin1() + " : 1;\n";
    return text;
}

// A non-finite date becomes 0 seconds. The date is rounded to microseconds: 100.25 gives whole 100
// and micros 250000, so ".250000" is inserted.
QByteArray exportAscHeader(double dateSeconds)
{
    // Microseconds, as other tools write them; the trace import reads the fraction.
    const double start = std::isfinite(dateSeconds) ? std::round(dateSeconds * 1e6) / 1e6 : 0.0;
    const double whole = std::floor(start);
    const qint64 micros = qint64(std::llround((start - whole) * 1e6));
    std::string text = AscLogger::dateText(QDateTime::fromSecsSinceEpoch(qint64(whole)));
    // A fraction of zero, or one that rounds to a full million, is left out rather than printed as
    // seven digits.
    if (micros > 0 && micros < 1000000) {
        // After "hh:mm:ss", before the year.
        char fraction[16];
        std::snprintf(fraction, sizeof fraction, ".%06lld", static_cast<long long>(micros));
        text.insert(text.size() - 5, fraction);
    }
    const QByteArray date = QByteArray::fromStdString(text) + '\n';
    return "date " + date + "base hex  timestamps absolute\ninternal events logged\nBegin Triggerblock " + date
           + "   0.0000 Start der Messung\n";
}

// out must hold 96 bytes. The value is narrowed to float and its bits are printed low byte first:
// 1.0f (0x3F800000) gives "00 00 80 3F".
int formatExportFrame(char *out, double time, unsigned id, double scaledValue)
{
    const float f = float(scaledValue);
    std::uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return std::snprintf(out, 96, "   %.11f 1  %X       Rx   d 8 %02X %02X %02X %02X 00 00 00 00\n", time, id,
                         unsigned(bits & 0xFF), unsigned((bits >> 8) & 0xFF), unsigned((bits >> 16) & 0xFF),
                         unsigned(bits >> 24));
}

namespace {

// Heap entry: time of a cursor's current sample and the index of its channel.
struct Pending
{
    double time;
    int order;
};

// The inverted comparison turns std::priority_queue into a min-heap. Equal times come out in
// channel order.
struct Later
{
    bool operator()(const Pending &a, const Pending &b) const
    {
        return a.time > b.time || (a.time == b.time && a.order > b.order);
    }
};

// The cursor's next sample; false once it has ended. A part that is used up
// gives no sample for one call: the next call opens the following part.
bool fetch(AscChannelCursor &cursor)
{
    cursor.setAdvance(true);
    while (!cursor.atEnd()) {
        if (cursor.readNextLine())
            return true;
    }
    return false;
}

} // namespace

AscExportResult runAscExport(const AscExportJob &job, const std::function<void(int)> &progress,
                             const std::atomic<bool> *cancel, qint64 *linesWritten, AscExportProblem *problem)
{
    if (linesWritten)
        *linesWritten = 0;
    // met is reset so the caller never sees a stale problem; ignored stands in when problem is
    // null.
    AscExportProblem ignored;
    AscExportProblem &met = problem ? *problem : ignored;
    met = AscExportProblem();
    // Both files are new files of one set, put in place together or not at all.
    using store::ExportSet;
    ExportSet set;
    // Prefers the path the set itself reports as failing over the path passed in.
    const auto cannotCreate = [&met, &set](const QString &path) {
        met.path = set.failedPath().isEmpty() ? path : set.failedPath();
        met.reason = set.errorString();
        return AscExportResult::CannotCreate;
    };
    const QByteArray dbcText = exportDbcText(job.channels);
    const int dbc = set.add(job.dbcPath, ExportSet::UsersName);
    if (dbc < 0 || !set.write(dbc, dbcText.constData(), dbcText.size()) || !set.finish(dbc))
        return cannotCreate(job.dbcPath);
    // The trace is a file the user did not name: never written through a link.
    const QByteArray header = exportAscHeader(job.dateSeconds);
    const int asc = set.add(job.ascPath, ExportSet::OwnName);
    if (asc < 0 || !set.write(asc, header.constData(), header.size()))
        return cannotCreate(job.ascPath);

    std::vector<std::unique_ptr<AscChannelCursor>> cursors;
    qint64 totalFiles = 0;
    for (size_t k = 0; k < job.channels.size(); ++k) {
        const AscExportChannel &c = job.channels[k];
        // Each cursor is tagged kFirstExportId + k, the same id its channel has in the DBC.
        auto cursor = std::make_unique<AscChannelCursor>(job.useTime1, c.negate);
        for (const QString &file : c.files)
            cursor->addFile(file, job.windowStart, job.windowEnd, int(kFirstExportId + k));
        totalFiles += c.files.size();
        if (c.files.isEmpty() || !cursor->seekToStartKeepingFirst()) {
            // With no files the channel's name is reported, since there is no path.
            met.path = c.files.isEmpty() ? c.name : c.files.first();
            met.reason = cursor->openError();
            return AscExportResult::PartUnreadable;
        }
        cursors.push_back(std::move(cursor));
    }
    // A cursor that ended on a part it could not open or read, or on a line
    // that is no channel line, would cut its channel short.
    const auto failure = [&met](const AscChannelCursor &cursor) {
        if (cursor.damaged() && cursor.damagedLine() > 0) {
            met.path = cursor.damagedPath();
            met.line = cursor.damagedLine();
            return AscExportResult::BadLine;
        }
        if (cursor.damaged() || cursor.openFailed()) {
            met.path = cursor.failedPath();
            met.reason = cursor.damaged() ? QString() : cursor.openError();
            return AscExportResult::PartUnreadable;
        }
        return AscExportResult::Done;
    };

    std::priority_queue<Pending, std::vector<Pending>, Later> heap;
    // Seeds the heap with each channel's first sample. A channel that ends cleanly without one is
    // left out.
    for (size_t k = 0; k < cursors.size(); ++k) {
        if (fetch(*cursors[k]))
            heap.push({cursors[k]->time(), int(k)});
        else if (failure(*cursors[k]) != AscExportResult::Done)
            return failure(*cursors[k]);
    }

    QByteArray buffer;
    buffer.reserve(1 << 20);
    char line[96];
    qint64 rounds = 0;
    int shown = -1;
    // Estimates up to 65535 lines per file; max with 1 avoids division by zero. With 4 files,
    // 131072 lines show 50%.
    const qint64 fullLines = 65535 * std::max<qint64>(totalFiles, 1);
    while (!heap.empty()) {
        const Pending next = heap.top();
        heap.pop();
        AscChannelCursor &cursor = *cursors[size_t(next.order)];
        const int n = formatExportFrame(line, cursor.time(), unsigned(cursor.tag()), cursor.value());
        buffer.append(line, n);
        // Only the channel just written is refilled, so the heap holds at most one entry per
        // channel and output stays ordered by time.
        if (fetch(cursor))
            heap.push({cursor.time(), next.order});
        else if (failure(cursor) != AscExportResult::Done)
            return failure(cursor);
        ++rounds;
        // Flushes within 128 bytes of 1 MiB. Since a line is under 96 bytes, the buffer never
        // outgrows its reserve. Cancellation is checked only at these flushes.
        if (buffer.size() > (1 << 20) - 128) {
            if (!set.write(asc, buffer.constData(), buffer.size()))
                return cannotCreate(job.ascPath);
            buffer.clear();
            if (cancel && cancel->load())
                return AscExportResult::Cancelled;
        }
        // Reports every 1024 lines, and only when the percentage changes.
        if (progress && (rounds & 1023) == 0) {
            const int percent = int(std::min<qint64>(100, 100 * rounds / fullLines));
            if (percent != shown)
                progress(shown = percent);
        }
    }
    if (!set.write(asc, buffer.constData(), buffer.size()) || !set.finish(asc))
        return cannotCreate(job.ascPath);
    // A commit that is not durable still returns Done, with the disk error recorded. linesWritten
    // is set only on success.
    switch (set.commit()) {
    case ExportSet::Committed:
        break;
    case ExportSet::CommittedNotDurable:
        met.diskError = set.errorString();
        break;
    case ExportSet::NotCommitted:
        met.traceTakenBack = set.tookBack();
        return cannotCreate(job.ascPath);
    case ExportSet::Unsettled:
        met.unsettled = true;
        return cannotCreate(job.ascPath);
    }
    if (linesWritten)
        *linesWritten = rounds;
    if (progress)
        progress(100);
    return AscExportResult::Done;
}

} // namespace can
