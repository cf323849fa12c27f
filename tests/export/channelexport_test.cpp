// Text/CSV and DIAdem exports on a recording folder written by our own import
// writers: channels 3 and 13 named with the same unit (a key that matches by
// substring would mix them), parts starting at 0, 100 and 200 s.
#include "export/channelexport.h"

#include "common/diskfaults.h"
#include "common/levelrecording.h"
#include "common/testutil.h"
#include "recording/loading/levelloading.h"
#include "recording/output/channelwriter.h"
#include "recording/output/outputfile.h"
#include "recording/format/fixedformat.h"
#include "recording/format/recordingformat.h"
#include "recording/output/recordinghold.h"
#include "store/exportset.h"
#include "store/filestore.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include <charconv>
#include <clocale>
#include <random>
#include <cmath>
#include <cstdio>
#include <cstring>

using namespace channelexport;
using recording::formatFixed;
using recording::parseDecimal;

namespace {

// Sample i: time 1 = i * 100 / 65536 s (a part of 65536 lines spans 100 s),
// time 2 = base + time 1, value = channel * 1000 + i / 4.
const double kStep = 100.0 / 65536.0;
// 2026-01-15 12:00:00 UTC (winter in Berlin).
const double kWinter = 1768478400.0;
// 2026-07-15 12:00:00 UTC (summer in Berlin).
const double kSummer = 1784116800.0;
// Two full parts of 65536 lines plus 3000 lines, so each channel's level 0 runs into a third part:
// 134072 samples, with the parts starting at 0, 100 and 200 s.
const long long kSamples = 2 * 65536 + 3000;

// Full-precision time 1 of sample i. For example, i = 65536 gives exactly 100.0, the first sample
// of the second part.
double exactTime1Of(long long i) { return double(i) * kStep; }
// The times as the part files hold them in text, which is what the curves
// hold too.
double asWritten(const char *format, double t)
{
    // Printing with the part file's format and reading the text back gives the same double that a
    // parser of the part file gets, not the exact product.
    char text[64];
    std::snprintf(text, sizeof text, format, t);
    return std::strtod(text, nullptr);
}
// Time 1 with the part files' 11 decimals. For example, i = 1 gives 100/65536 = 0.00152587890625,
// which is held as 0.00152587891 and printed by the text export as 0,001526.
double time1Of(long long i) { return asWritten("%.11f", exactTime1Of(i)); }
// Time 2 as the part files hold it, with 12 decimals on the winter base.
double time2Of(long long i) { return asWritten("%.12f", kWinter + exactTime1Of(i)); }
// Quarter steps are exact in binary, so values such as 13000.25 survive any text round trip and
// print exactly with %f.
double valueOf(int channel, long long i) { return channel * 1000.0 + double(i) * 0.25; }

// One recording folder shared by the tests: channels 3 and 13, both with unit V, written through
// one dictionary by the import's own writers.
struct Fixture
{
    QTemporaryDir dir;
    QString folder;

    // EXPECT rather than ASSERT is used here, so a failing step is reported but the constructor
    // still runs to the end.
    Fixture()
    {
        folder = dir.path() + QStringLiteral("/rec");
        QDir().mkpath(folder);
        // The import's channel writers in the named form, samples interleaved.
        const QString f = folder;
        recording::OutputFile dict;
        EXPECT_TRUE(dict.open(recording::joinFolder(f, recording::kDictFileName), true));
        // Both writers take a pointer to the dictionary. They are closed first, and the dictionary
        // they refer to is closed last.
        recording::ChannelWriter w3(3, f, "V", &dict, true);
        recording::ChannelWriter w13(13, f, "V", &dict, true);
        // Both channels get the same time 1 and time 2 for every index. Only the value tells them
        // apart.
        for (long long i = 0; i < kSamples; ++i) {
            const double t1 = exactTime1Of(i);
            EXPECT_EQ(w3.addSample(t1, kWinter + t1, valueOf(3, i), 1, false), 0);
            EXPECT_EQ(w13.addSample(t1, kWinter + t1, valueOf(13, i), 1, false), 0);
        }
        EXPECT_TRUE(w3.close());
        EXPECT_TRUE(w13.close());
        EXPECT_TRUE(dict.close());
    }

    QString part(int channel, int n) const
    {
        return folder + QStringLiteral("/CHANNEL_%1_V.0_%2").arg(channel).arg(n);
    }
};

// Function-local static: built on first use and then shared by every test in the process. The
// failure tests copy the folder before damaging it, so the shared folder is only ever read.
Fixture &fixture()
{
    static Fixture f;
    return f;
}

// A curve holding the samples first..last (step) of a channel, on the time
// column of the axis mode.
Curve curveOf(int index, const QString &title, int channel, long long first, long long last, bool seconds,
              long long step = 1)
{
    Curve c;
    c.index = index;
    c.title = title;
    c.channel = channel;
    c.unit = "V";
    // Samples first, first + step, and so on. For example, first 10, step 97 and last 70000 stop
    // at 69947, and the check below then appends 70000.
    for (long long i = first; i <= last; i += step) {
        c.x.push_back(seconds ? time1Of(i) : time2Of(i));
        c.y.push_back(valueOf(channel, i));
    }
    // Makes sure the last sample is always the curve's last point, even when the step does not
    // land on it.
    if (c.x.back() != (seconds ? time1Of(last) : time2Of(last))) {
        c.x.push_back(seconds ? time1Of(last) : time2Of(last));
        c.y.push_back(valueOf(channel, last));
    }
    return c;
}

Curve temporaryCurve(int index, double x0, double x1)
{
    Curve c;
    c.index = index;
    c.title = QStringLiteral("calc");
    c.temporary = true;
    c.x = {x0, x1};
    c.y = {1.5, -2.5};
    return c;
}

// A fresh destination folder. files() lists hidden entries too, sorted by name, so a leftover
// hidden temporary would show up in the comparisons.
struct Out
{
    QTemporaryDir dir;
    QString path() const { return dir.path(); }
    QStringList files() const
    {
        return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }
    QByteArray read(const QString &name) const { return testutil::readFile(dir.path() + QLatin1Char('/') + name); }
};

// A fixed zone and a fixed "now" make the DIAdem header's date and time fields reproducible. The
// decimal comma is left at its default.
Job jobFor(const Out &out, bool seconds, Source source)
{
    Job job;
    job.recordFolder = fixture().folder;
    job.dictionary = readPartFileDictionary(job.recordFolder);
    job.destFolder = out.path();
    job.xInSeconds = seconds;
    job.source = source;
    job.zone = QTimeZone("Europe/Berlin");
    job.now = QDateTime(QDate(2026, 12, 12), QTime(23, 45, 6));
    return job;
}

// Reference output from the C library, into a 256-byte buffer that is large enough for the formats
// used here.
std::string printed(const char *format, double a, double b)
{
    char line[256];
    std::snprintf(line, sizeof line, format, a, b);
    return line;
}

// Splits on LF only, so a CR LF line keeps its trailing CR. A final empty element left by the last
// newline is dropped.
QList<QByteArray> linesOf(const QByteArray &text)
{
    QList<QByteArray> lines = text.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

} // namespace

TEST(ChannelExportText, AllPointsAreEveryRecordedSampleWhateverTheCurveHoldsSplitAndKeyedExactly)
{
    Out out;
    Job job = jobFor(out, true, Source::AllPoints);
    // 30000 lines per file splits the 134072 samples into 5 files: four of 30000 lines and one of
    // 14072.
    job.linesPerFile = 30000;
    // Curves holding a thinned middle and a few first samples: the export
    // still writes every sample of the recording.
    job.curves.push_back(curveOf(0, QStringLiteral("U/I [V]"), 3, 10, 70000, true, 97));
    job.curves.push_back(curveOf(1, QStringLiteral("U13 [V]"), 13, 0, 5, true));
    Progress progress;
    const Result r = exportText(job, progress);
    ASSERT_EQ(r.status, Result::Status::Done) << r.path.toStdString();
    // Ceiling division: (134072 + 29999) / 30000 = 5.
    const int files = int((kSamples + 29999) / 30000);
    QStringList expectedFiles;
    // "U/I [V]" becomes "U_I [V]". Sorted by name, "U13 [V]" comes first because '1' sorts before
    // '_'.
    for (const char *base : {"U13 [V]", "U_I [V]"})
        for (int k = 0; k < files; ++k)
            expectedFiles << QStringLiteral("%1_%2.txt").arg(QLatin1String(base)).arg(k);
    EXPECT_EQ(out.files(), expectedFiles);
    // One count per curve, and each is the whole recording, even though one curve holds only six
    // samples and the other a thinned range.
    ASSERT_EQ(r.counts, (std::vector<long long>{kSamples, kSamples}));
    EXPECT_EQ(progress.percent(), 100);

    // Every line in order, exactly as the C library prints it, CR LF ends.
    QByteArray all;
    for (int k = 0; k < files; ++k) {
        const QByteArray text = out.read(QStringLiteral("U_I [V]_%1.txt").arg(k));
        // Each file holds 30000 lines except the last one, which holds the remainder.
        EXPECT_EQ(linesOf(text).size(), k < files - 1 ? 30000 : kSamples - 30000 * (files - 1));
        all += text;
    }
    QByteArray expected;
    // The expected text is built from the 11-decimal times the part files hold, printed again with
    // 6 decimals for the time and %f for the value.
    for (long long i = 0; i < kSamples; ++i) {
        std::string line = printed("%.6f;%f\r\n", time1Of(i), valueOf(3, i));
        // Decimal comma: the first "." of each number.
        const size_t semi = line.find(';');
        // With the default decimal comma, only the first '.' of each number changes: the time's,
        // and the value's after the semicolon.
        line[line.find('.')] = ',';
        line[line.find('.', semi)] = ',';
        expected += QByteArray::fromStdString(line);
    }
    EXPECT_EQ(all, expected);
    // Channel 13's own file starts at value 13000 and steps by 0.25, so the two channels with the
    // same unit are not mixed.
    EXPECT_TRUE(out.read(QStringLiteral("U13 [V]_0.txt")).startsWith("0,000000;13000,000000\r\n0,001526;13000,250000\r\n"));
}

TEST(ChannelExportText, OptionsDelimitersDecimalPointInvertedAndGermanLocale)
{
    struct Case
    {
        QByteArray delimiter;
        bool comma;
        bool inverted;
        const char *firstLine;
    };
    // Tab, a two-character delimiter with inverted values, and a space with a decimal comma.
    // Inverting negates only the value column.
    const Case cases[] = {
        {"\t", false, false, "0.000000\t3000.000000\r\n0.001526\t3000.250000\r\n"},
        {"||", false, true, "0.000000||-3000.000000\r\n0.001526||-3000.250000\r\n"},
        {" ", true, false, "0,000000 3000,000000\r\n0,001526 3000,250000\r\n"},
    };
    for (const Case &c : cases) {
        QByteArray reference;
        // Each case runs under the C locale and then the German one. A locale-dependent printf
        // would turn the points into commas, so both files must be byte-identical.
        for (const char *locale : {"C", "de_DE.utf8"}) {
            std::setlocale(LC_ALL, locale);
            Out out;
            Job job = jobFor(out, true, Source::AllPoints);
            job.delimiter = c.delimiter;
            job.decimalComma = c.comma;
            // The curve holds samples 1 to 20, but AllPoints still writes every recorded line, as
            // the line count below checks.
            Curve curve = curveOf(0, QStringLiteral("A"), 3, 1, 20, true);
            curve.inverted = c.inverted;
            job.curves.push_back(curve);
            Progress progress;
            ASSERT_EQ(exportText(job, progress).status, Result::Status::Done);
            const QByteArray text = out.read(QStringLiteral("A_0.txt"));
            EXPECT_TRUE(text.startsWith(c.firstLine)) << text.left(40).toStdString();
            EXPECT_EQ(linesOf(text).size(), kSamples);
            // The first locale's file becomes the reference that the second must match.
            if (reference.isEmpty())
                reference = text;
            else
                EXPECT_EQ(text, reference) << "the German locale changed the file";
        }
        // Restores the C locale so that later tests do not run under the German one.
        std::setlocale(LC_ALL, "C");
        std::setlocale(LC_NUMERIC, "C");
    }
}

TEST(ChannelExportText, DaySerialUsesTheOffsetAtTheSampleInWinterAndSummer)
{
    // The process zone is switched through TZ and tzset, and it is restored at the end of the
    // test.
    const QByteArray saved = qgetenv("TZ");
    qputenv("TZ", "Europe/Berlin");
    tzset();
    const QTimeZone system = QTimeZone::systemTimeZone();
    // Day serial is (t + UTC offset) / 86400 + 25569: the offset is +3600 in winter and +7200 in
    // summer.
    EXPECT_DOUBLE_EQ(daySerial(kWinter, system), (kWinter + 3600.0) / 86400.0 + 25569.0);
    EXPECT_DOUBLE_EQ(daySerial(kSummer, system), (kSummer + 7200.0) / 86400.0 + 25569.0);
    // 2026-03-29 01:00 UTC: summer time starts; one second before, winter.
    EXPECT_DOUBLE_EQ(daySerial(1774746000.0, system), (1774746000.0 + 7200.0) / 86400.0 + 25569.0);
    EXPECT_DOUBLE_EQ(daySerial(1774745999.0, system), (1774745999.0 + 3600.0) / 86400.0 + 25569.0);

    // The file takes the zone of the process by default.
    Out out;
    // ShownPoints in date mode writes the curve's own points, with each x as a day serial printed
    // with 8 decimals.
    Job job = jobFor(out, false, Source::ShownPoints);
    job.zone = QTimeZone::systemTimeZone();
    job.decimalComma = false;
    Curve c;
    c.title = QStringLiteral("T");
    c.x = {kWinter, 1774745999.0, 1774746000.0, kSummer};
    c.y = {2.5, 1.0, 1.0, -2.5};
    job.curves.push_back(c);
    // The shown range is the first and last x, and all four points are written, so both ends of
    // the range are kept.
    job.shownLower = kWinter;
    job.shownUpper = kSummer;
    Progress progress;
    ASSERT_EQ(exportText(job, progress).status, Result::Status::Done);
    const QByteArray expected = QByteArray::fromStdString(
        printed("%.8f;%f\r\n", (kWinter + 3600.0) / 86400.0 + 25569.0, 2.5)
        + printed("%.8f;%f\r\n", (1774745999.0 + 3600.0) / 86400.0 + 25569.0, 1.0)
        + printed("%.8f;%f\r\n", (1774746000.0 + 7200.0) / 86400.0 + 25569.0, 1.0)
        + printed("%.8f;%f\r\n", (kSummer + 7200.0) / 86400.0 + 25569.0, -2.5));
    EXPECT_EQ(out.read(QStringLiteral("T_0.txt")), expected);
    // Under UTC t = 0 is exactly day 25569.
    EXPECT_EQ(daySerial(0.0, QTimeZone::utc()), 25569.0);

    // A TZ that was unset before the test is unset again, rather than set to an empty value.
    if (saved.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", saved);
    tzset();
}

TEST(ChannelExportText, TemporaryCurvesOnlyInShownPointsAndEqualTitlesKeptApart)
{
    // Samples 100 and 200, about 0.152588 s and 0.305176 s: the shown range used below.
    const double x0 = time1Of(100);
    const double x1 = time1Of(200);
    {
        Out out;
        Job job = jobFor(out, true, Source::ShownPoints);
        // Two curves with the same title on different channels, each holding samples 0 to 400.
        job.curves.push_back(curveOf(0, QStringLiteral("U"), 3, 0, 400, true));
        job.curves.push_back(curveOf(1, QStringLiteral("U"), 13, 0, 400, true));
        job.curves.push_back(temporaryCurve(2, x0, x1));
        Curve outside = temporaryCurve(3, 1e6, 2e6);
        outside.title = QStringLiteral("far");
        job.curves.push_back(outside);
        job.shownLower = x0;
        job.shownUpper = x1;
        // At 50 lines per file, the 101 kept lines of each curve go into three files of 50, 50 and
        // 1.
        job.linesPerFile = 50;
        Progress progress;
        const Result r = exportText(job, progress);
        ASSERT_EQ(r.status, Result::Status::Done);
        // 101 is samples 100 to 200 inclusive. The temporary curve keeps both of its points. "far"
        // lies wholly outside the range and keeps none.
        EXPECT_EQ(r.counts, (std::vector<long long>{101, 101, 2, 0}));
        // The second "U" gets "_Ch1" from its curve index, so the two files do not clash. "far"
        // still gets its own file.
        EXPECT_EQ(out.files(), QStringList({"U_0.txt", "U_1.txt", "U_2.txt", "U_Ch1_0.txt", "U_Ch1_1.txt",
                                            "U_Ch1_2.txt", "calc_0.txt", "far_0.txt"}));
        // The first kept sample of channel 13 is i = 100: 13000 + 100 / 4 = 13025 at 0.152588 s.
        EXPECT_TRUE(out.read(QStringLiteral("U_Ch1_0.txt")).startsWith("0,152588;13025,000000\r\n"));
        EXPECT_EQ(out.read(QStringLiteral("calc_0.txt")), QByteArray("0,152588;1,500000\r\n0,305176;-2,500000\r\n"));
        // A curve with no point in the range still gets a file, and it is empty.
        EXPECT_TRUE(out.read(QStringLiteral("far_0.txt")).isEmpty());
    }
    {
        Out out;
        // In AllPoints the temporary curve is left out: no file and no count, so the counts hold
        // only the recorded curve.
        Job job = jobFor(out, true, Source::AllPoints);
        job.curves.push_back(temporaryCurve(0, x0, x1));
        job.curves.push_back(curveOf(1, QStringLiteral("U"), 3, 100, 200, true));
        Progress progress;
        const Result r = exportText(job, progress);
        ASSERT_EQ(r.status, Result::Status::Done);
        EXPECT_EQ(out.files(), QStringList({"U_0.txt"}));
        EXPECT_EQ(r.counts, (std::vector<long long>{kSamples}));
    }
}

TEST(ChannelExportNames, TitlesBecomeSafeFileNames)
{
    const struct
    {
        const char *title;
        const char *name;
    } cases[] = {
        {"U1 [V]", "U1 [V]"},
        {"U/I", "U_I"},
        {"..\\..\\etc", "______etc"},
        {"a\r\nb", "a__b"},
        {"C:x*?", "C_x__"},
        {"", "_"},
        {"1.5 V", "1.5 V"},
    };
    // As these cases show, '/', '\', ':', '*', '?', CR and LF each become '_', and an empty title
    // becomes a single '_'.
    for (const auto &c : cases)
        EXPECT_EQ(safeFileTitle(QString::fromLatin1(c.title)), QString::fromLatin1(c.name)) << c.title;
    // A Latin-1 degree sign is kept as it is.
    EXPECT_EQ(safeFileTitle(QString::fromLatin1("T \xb0" "C")), QString::fromLatin1("T \xb0" "C"));
}

TEST(ChannelExportDiadem, HeaderByteForByte)
{
    const QDateTime now(QDate(2026, 12, 12), QTime(23, 45, 6));
    const QByteArray expected =
        "DIAEXTENDED {@:ENGLISH\n#BEGINGLOBALHEADER\n1,Windows 32Bit\n2,{@R:8.00 {@V:8.00.981 {@F:4.00\n101,\n102,\n"
        "103,Evrin-Logger\n104,12.12.2026\n105,23.45.06\n110,#dd.mm.yyyy hh:nn:ss\n111,9.9E+300\n112,High -> Low\n"
        "#ENDGLOBALHEADER\n\n#BEGINCHANNELHEADER\n200,Time\n201,t (s)\n202,s\n210,EXPLICIT\n211,U1 [V]_Ch3.tds\n"
        "213,BLOCK\n214,REAL64\n220,42\n221,1\n222,2\n240,0\n241,1\n250,0\n253,increasing\n260,Time\n"
        "#ENDCHANNELHEADER\n\n#BEGINCHANNELHEADER\n200,U1 [V]_Ch3\n201,U1 (V)\n202,V\n210,EXPLICIT\n"
        "211,U1 [V]_Ch3.tds\n213,BLOCK\n214,REAL64\n220,42\n221,2\n222,2\n240,0\n241,1\n253,not monotone\n"
        "260,Numeric\n#ENDCHANNELHEADER\n";
    // The arguments are the channel name, a sample count of 42, date mode, the fixed "now", the
    // title and the unit. The count shows up as field 220 of both channels.
    const QByteArray header = diademHeader(QStringLiteral("U1 [V]_Ch3"), 42, false, now, QStringLiteral("U1 [V]"), "V");
    EXPECT_EQ(header, expected);
    // The header uses LF line ends only, unlike the text export's CR LF.
    EXPECT_EQ(header.count('\n'), 48);
    EXPECT_FALSE(header.contains('\r'));
    // Seconds mode changes only the time channel's field 260, from Time to Numeric. The single
    // replace turns the date-mode header into the seconds one.
    QByteArray seconds = expected;
    seconds.replace("260,Time\n", "260,Numeric\n");
    EXPECT_EQ(diademHeader(QStringLiteral("U1 [V]_Ch3"), 42, true, now, QStringLiteral("U1 [V]"), "V"), seconds);
}

// The value channel's comment and unit fields carry the channel's unit, as
// the time channel's "t (s)" and "s" do; a channel without one leaves both
// empty.
TEST(ChannelExportDiadem, TheValueChannelCarriesItsUnit)
{
    const QDateTime now(QDate(2026, 12, 12), QTime(23, 45, 6));
    const struct
    {
        const char *title; // Latin-1
        const char *unit;
        const char *fields; // 201 and 202 of the value channel
    } cases[] = {
        {"U1 [V]", "V", "201,U1 (V)\n202,V\n"},
        {"T [\xb0" "C]", "\xb0" "C", "201,T (\xb0" "C)\n202,\xb0" "C\n"},
        {"Strom", "mA", "201,Strom (mA)\n202,mA\n"},   // a title without its unit
        {"P [W] [kW]", "kW", "201,P [W] (kW)\n202,kW\n"}, // only the last pair is the unit
        {" [A]", "A", "201, [A] (A)\n202,A\n"},         // nothing left of the name
        {"a\nb [V]", "V\r", "201,a b [V] (V )\n202,V \n"}, // no field of its own
        {"calc", "", "201,\n202,\n"},
    };
    for (const auto &c : cases) {
        // Each case isolates the value channel's fields 201 and 202 from the header built with its
        // title and unit.
        SCOPED_TRACE(c.title);
        const QByteArray header =
            diademHeader(QStringLiteral("B_Ch0"), 7, false, now, QString::fromLatin1(c.title), c.unit);
        // A newline in the title and a CR in the unit add no line: the header still has 48 of
        // them.
        EXPECT_EQ(header.count('\n'), 48);
        // The value channel's block starts with its field 200, which is 10 bytes long, so fields
        // 201 and 202 begin right after it.
        const int value = header.indexOf("200,B_Ch0\n");
        ASSERT_GT(value, 0);
        EXPECT_EQ(header.mid(value + 10, int(std::strlen(c.fields))), QByteArray(c.fields))
            << header.mid(value).toStdString();
        EXPECT_TRUE(header.contains("\n201,t (s)\n202,s\n")) << "the time channel as before";
    }
}

namespace {
// Builds the 64-bit pattern from the highest byte down, so the byte at offset is the lowest. It is
// then reinterpreted as a double.
double doubleAt(const QByteArray &bytes, int offset)
{
    // Little-endian on disk, whatever the machine.
    quint64 u = 0;
    for (int b = 7; b >= 0; --b)
        u = (u << 8) | quint8(bytes.at(offset + b));
    double d;
    std::memcpy(&d, &u, 8);
    return d;
}
} // namespace

TEST(ChannelExportDiadem, AllPointsPairsCountsAndTemporaryCurvesLeftOut)
{
    for (bool seconds : {false, true}) {
        Out out;
        Job job = jobFor(out, seconds, Source::AllPoints);
        // The temporary curve at index 0 gets no files. The two channel curves name their files by
        // curve index, so channel 13 becomes "_Ch3".
        job.curves.push_back(curveOf(0, QStringLiteral("calc"), 3, 0, 5, seconds));
        job.curves.back().temporary = true;
        job.curves.push_back(curveOf(1, QStringLiteral("U/I [V]"), 3, 65530, 65540, seconds));
        job.curves.push_back(curveOf(3, QStringLiteral("U1 [V]"), 13, 0, 3, seconds));
        job.curves.back().inverted = true;
        Progress progress;
        const Result r = exportDiadem(job, progress);
        ASSERT_EQ(r.status, Result::Status::Done) << r.path.toStdString();
        EXPECT_EQ(out.files(), QStringList({"U1 [V]_Ch3.dat", "U1 [V]_Ch3.tds", "U_I [V]_Ch1.dat", "U_I [V]_Ch1.tds"}));
        // Every recorded sample, whatever range the curves hold.
        EXPECT_EQ(r.counts, (std::vector<long long>{kSamples, kSamples}));

        const QByteArray tds = out.read(QStringLiteral("U_I [V]_Ch1.tds"));
        // 16 bytes per sample: the time and the value as two interleaved doubles.
        ASSERT_EQ(tds.size(), 16 * kSamples);
        // Indices 65535 and 65536 sit on either side of the first part boundary.
        for (long long i : {0LL, 65535LL, 65536LL, kSamples - 1}) { // the ends and a part boundary
            // In date mode the time written is time 2 shifted by kDiademEpoch. In seconds mode it
            // is time 1 as written.
            EXPECT_EQ(doubleAt(tds, int(16 * i)), seconds ? time1Of(i) : time2Of(i) + kDiademEpoch);
            EXPECT_EQ(doubleAt(tds, int(16 * i + 8)), valueOf(3, i));
        }
        const QByteArray inverted = out.read(QStringLiteral("U1 [V]_Ch3.tds"));
        ASSERT_EQ(inverted.size(), 16 * kSamples);
        // Offset 8 is the first value of the inverted channel 13 curve: -(13000).
        EXPECT_EQ(doubleAt(inverted, 8), -13000.0);
        const QByteArray header = out.read(QStringLiteral("U1 [V]_Ch3.dat"));
        // The .dat header matches the builder's output with the full sample count, so field 220 is
        // the recording's length.
        EXPECT_EQ(header, diademHeader(QStringLiteral("U1 [V]_Ch3"), kSamples, seconds, job.now,
                                       QStringLiteral("U1 [V]"), "V"));
        EXPECT_TRUE(header.contains("\n201,U1 (V)\n202,V\n")) << header.toStdString();
        EXPECT_TRUE(header.contains(seconds ? "\n260,Numeric\n#END" : "\n260,Time\n"));
    }
}

TEST(ChannelExportDiadem, ShownPointsWriteEveryCurveSampleInDateModeOnly)
{
    Out out;
    Job job = jobFor(out, false, Source::ShownPoints);
    // A temporary curve is written in ShownPoints. Its x values 0 and 10 are taken as date-mode
    // time stamps.
    job.curves.push_back(temporaryCurve(2, 0.0, 10.0));
    // Samples 0, 64, ... 640 make 11 points, and step 64 lands on 640, so none is appended.
    job.curves.push_back(curveOf(5, QStringLiteral("U"), 3, 0, 640, false, 64));
    Progress progress;
    const Result r = exportDiadem(job, progress);
    ASSERT_EQ(r.status, Result::Status::Done);
    // ShownPoints writes every point the curves hold: 2 and 11.
    EXPECT_EQ(r.counts, (std::vector<long long>{2, 11}));
    const QByteArray tds = out.read(QStringLiteral("calc_Ch2.tds"));
    // Two pairs of doubles are 32 bytes. Offset 24 is the second pair's value.
    ASSERT_EQ(tds.size(), 32);
    // 1970-01-01 00:00:00 on DIAdem's scale.
    EXPECT_EQ(tds.left(8).toHex(), QByteArray("00000055e6f22c42"));
    EXPECT_EQ(doubleAt(tds, 24), -2.5);
    EXPECT_EQ(out.read(QStringLiteral("U_Ch5.tds")).size(), 16 * 11);

    Out refused;
    // ShownPoints with a seconds axis is refused with SecondsAxis before any file is made.
    // AllPoints in seconds mode is allowed, as the test above shows.
    Job seconds = jobFor(refused, true, Source::ShownPoints);
    seconds.curves = job.curves;
    EXPECT_EQ(exportDiadem(seconds, progress).status, Result::Status::SecondsAxis);
    EXPECT_TRUE(refused.files().isEmpty());
}

TEST(ChannelExportFailures, BadInputIsReportedAndLeavesNoFileBehind)
{
    // A copy of the recording that each case may damage.
    auto copyRecording = [](const QString &to) {
        QDir().mkpath(to);
        for (const QString &f : QDir(fixture().folder).entryList(QDir::Files))
            QFile::copy(fixture().folder + QLatin1Char('/') + f, to + QLatin1Char('/') + f);
    };
    struct Case
    {
        const char *what;
        std::function<void(const QString &)> damage;
        Result::Status status;
        QString pathEnd;
        long long line;
    };
    const Case cases[] = {
        {"no dictionary", [](const QString &d) { QFile::remove(d + "/Dict.lib"); }, Result::Status::NoDictionary,
         QString(), 0},
        {"missing later part", [](const QString &d) { QFile::remove(d + "/CHANNEL_3_V.0_1"); },
         Result::Status::PartFileMissing, "CHANNEL_3_V.0_1", 0},
        {"dictionary without the channel",
         [](const QString &d) {
             // Renaming channel 3 in the dictionary leaves curve "U" with no part files. The
             // result's path then ends in the curve's title.
             QByteArray dict = testutil::readFile(d + "/Dict.lib");
             dict.replace("CHANNEL_3_V", "CHANNEL_4_V");
             testutil::writeFile(d + "/Dict.lib", dict);
         },
         Result::Status::NoPartFiles, "U", 0},
        {"malformed line",
         [](const QString &d) {
             QByteArray part = testutil::readFile(d + "/CHANNEL_3_V.0_0");
             // Offset: the first line's length times 7000, a point well inside the first part,
             // which the 0 to 66000 curve makes the export read.
             const int at = part.indexOf('\n', part.indexOf('\n') * 7000) + 1; // some line in the range
             part.insert(at, "garbage\r\n");
             testutil::writeFile(d + "/CHANNEL_3_V.0_0", part);
         },
         Result::Status::BadLine, "CHANNEL_3_V.0_0", -1},
        {"NaN value",
         [](const QString &d) {
             QByteArray part = testutil::readFile(d + "/CHANNEL_3_V.0_1");
             // Puts a well-formed line whose value is nan near the start of the second part.
             const int at = part.indexOf('\n', 100) + 1;
             part.insert(at, "100.00000000000\t1768478500.000000000000\tnan\t1\r\n");
             testutil::writeFile(d + "/CHANNEL_3_V.0_1", part);
         },
         Result::Status::BadLine, "CHANNEL_3_V.0_1", -1},
    };
    for (const Case &c : cases) {
        for (bool diadem : {false, true}) {
            QTemporaryDir work;
            const QString rec = work.path() + "/rec";
            copyRecording(rec);
            c.damage(rec);
            Out out;
            // An older export of the same name survives a failed one.
            testutil::writeFile(out.path() + "/U_0.txt", "old");
            Job job = jobFor(out, true, Source::AllPoints);
            job.recordFolder = rec;
            job.dictionary = readPartFileDictionary(rec);
            job.curves.push_back(curveOf(0, QStringLiteral("V13"), 13, 0, 10, true));
            job.curves.push_back(curveOf(1, QStringLiteral("U"), 3, 0, 66000, true));
            Progress progress;
            const Result r = diadem ? exportDiadem(job, progress) : exportText(job, progress);
            EXPECT_EQ(r.status, c.status) << c.what;
            EXPECT_TRUE(r.path.endsWith(c.pathEnd)) << c.what << " " << r.path.toStdString();
            // For bad lines the result must name a positive line number.
            if (c.line < 0)
                EXPECT_GT(r.line, 0) << c.what;
            EXPECT_EQ(out.files(), QStringList({"U_0.txt"})) << c.what;
            EXPECT_EQ(out.read("U_0.txt"), QByteArray("old")) << c.what;
        }
    }
}

TEST(ChannelExportFailures, UnwritableFolderAndAbortWriteNothing)
{
    {
        Out out;
        Job job = jobFor(out, true, Source::AllPoints);
        // A destination folder that does not exist: the text export fails on its first file name,
        // U_0.txt.
        job.destFolder = out.path() + "/missing";
        job.curves.push_back(curveOf(0, QStringLiteral("U"), 3, 0, 10, true));
        Progress progress;
        const Result text = exportText(job, progress);
        EXPECT_EQ(text.status, Result::Status::WriteFailed);
        EXPECT_EQ(text.path, out.path() + "/missing/U_0.txt");
        EXPECT_EQ(exportDiadem(job, progress).status, Result::Status::WriteFailed);
    }
    {
        Out out;
        Job job = jobFor(out, true, Source::AllPoints);
        job.curves.push_back(curveOf(0, QStringLiteral("U"), 3, 0, kSamples - 1, true, 1000));
        Progress progress;
        // Abort is set before either call, so both stop with Aborted and write nothing.
        progress.abort = true;
        EXPECT_EQ(exportText(job, progress).status, Result::Status::Aborted);
        EXPECT_EQ(exportDiadem(job, progress).status, Result::Status::Aborted);
        EXPECT_TRUE(out.files().isEmpty());
    }
}

// A file whose bytes could not be put on the disk never takes its name: a
// power cut would leave it short under the name of an export.
TEST(ChannelExportFailures, AFileThatCannotBeSyncedIsNotPublished)
{
    for (const bool diadem : {false, true}) {
        SCOPED_TRACE(diadem ? "DIAdem" : "text");
        Out out;
        ASSERT_TRUE(testutil::writeFile(out.path() + "/U_0.txt", "old"));
        Job job = jobFor(out, true, Source::AllPoints);
        job.curves.push_back(curveOf(0, QStringLiteral("U"), 3, 0, 10, true));
        Progress progress;
        Result r;
        {
            // While this object lives, the export's syncs fail. Its scope ends before the second
            // run below.
            testutil::FailingSync sync;
            r = diadem ? exportDiadem(job, progress) : exportText(job, progress);
        }
        EXPECT_EQ(r.status, Result::Status::WriteFailed);
        // The failure names a file under the destination, yet nothing is published and the old
        // U_0.txt keeps its bytes.
        EXPECT_TRUE(r.path.startsWith(out.path() + "/U_")) << r.path.toStdString();
        EXPECT_TRUE(r.files.isEmpty());
        EXPECT_EQ(out.files(), QStringList({"U_0.txt"}));
        EXPECT_EQ(out.read("U_0.txt"), QByteArray("old"));
        // The same export with a disk that syncs is written.
        EXPECT_EQ((diadem ? exportDiadem(job, progress) : exportText(job, progress)).status, Result::Status::Done);
    }
}

TEST(ChannelExportFailures, DiademNamesTheDataFileItCouldNotWriteFromEitherSource)
{
    struct Case { Source source; bool seconds; };
    // These are the two combinations DIAdem accepts: AllPoints in seconds mode and ShownPoints in
    // date mode.
    for (const Case c : {Case{Source::AllPoints, true}, Case{Source::ShownPoints, false}}) {
        SCOPED_TRACE(int(c.source));
        Out out;
        Job job = jobFor(out, c.seconds, c.source);
        job.destFolder = out.path() + "/missing";
        job.curves.push_back(curveOf(0, QStringLiteral("U"), 3, 0, 10, c.seconds));
        Progress progress;
        const Result r = exportDiadem(job, progress);
        EXPECT_EQ(r.status, Result::Status::WriteFailed);
        // The data file (.tds) is the one named, not the header (.dat).
        EXPECT_EQ(r.path, out.path() + "/missing/U_Ch0.tds");
        // On failure no counts are reported.
        EXPECT_TRUE(r.counts.empty());
        EXPECT_TRUE(out.files().isEmpty());
    }
}

TEST(ChannelExportNumbers, FormattingAndParsingMatchTheCLibraryExactly)
{
    // A fixed seed makes the 200000 random values the same on every run.
    std::mt19937_64 random(19);
    // The hand-picked values cover signed zero, exact halves at the 6th decimal, values near the
    // limits of double and a day serial.
    std::vector<double> values = {0.0, -0.0, 0.5, 1.5, 2.5, 0.0000005, 0.0000015, 0.0000025, -0.0000005, 1e-300,
                                  -1e-300, 123456.0000005, 999999.9999995, 12.5, 2.5e11, -99999999999.9,
                                  41459.38310185185, 1e12, -3e15, 1e300, 0.125, 0.0625, 5e-7, 1.0 / 3.0};
    for (int i = 0; i < 200000; ++i) {
        // Scales from 10^-12 to 10^13.
        const double scale = std::pow(10.0, double(int(random() % 26) - 12));
        // 53 random bits divided by 2^53 give a uniform fraction in [0, 1) before scaling.
        double v = double(std::int64_t(random() >> 11)) / 9007199254740992.0 * scale;
        if (random() & 1)
            v = -v;
        // Exact ties of the 6th and 8th decimal now and then.
        if (i % 7 == 0)
            v = double(std::int64_t(random() % 100000000)) / 128.0;
        values.push_back(v);
    }
    for (double v : values) {
        // 6 and 8 decimals are the text export's precisions for seconds and day serials.
        for (int precision : {6, 8}) {
            char expected[512];
            std::snprintf(expected, sizeof expected, "%.*f", precision, v);
            char got[512];
            // formatFixed returns the end of what it wrote, so the comparison uses that range and
            // needs no terminator.
            char *end = formatFixed(got, v, precision);
            ASSERT_EQ(std::string(got, end), std::string(expected)) << v;

            // Parsing what printf wrote, and the 11 and 12 decimals of the part files.
            for (const char *format : {"%.*f", "%.11f", "%.12f"}) {
                char text[512];
                // Only "%.*f" takes the precision as an argument. The part-file formats have it
                // fixed.
                if (format[2] == '*')
                    std::snprintf(text, sizeof text, format, precision, v);
                else
                    std::snprintf(text, sizeof text, format, v);
                const size_t n = std::strlen(text);
                double parsed = 0.0;
                double reference = 0.0;
                // parseDecimal must consume the whole text.
                ASSERT_EQ(parseDecimal(text, text + n, &parsed), text + n) << text;
                std::from_chars(text, text + n, reference);
                // The comparison is bitwise, so even -0.0 against 0.0 or a one-ulp difference
                // fails the test.
                ASSERT_EQ(std::memcmp(&parsed, &reference, 8), 0) << text;
            }
        }
    }
    // Each of these must either return nullptr or leave the end where it started, except "1e5".
    const char *bad[] = {"", "-", ".", "x1", "1e5"};
    for (const char *b : bad) {
        double d = 0.0;
        const char *end = parseDecimal(b, b + std::strlen(b), &d);
        if (std::string(b) == "1e5")
            EXPECT_EQ(d, 1e5); // from_chars reads exponents
        else
            EXPECT_TRUE(end == nullptr || end == b) << b;
    }
}

namespace {

// The curve the view holds right after opening: the coarsest level whole, or
// with no coarser level a stretch in the middle of level 0.
Curve viewCurve(const levelrec::LevelRecording &rec, int index, int channel)
{
    Curve c;
    c.index = index;
    c.title = QStringLiteral("U%1").arg(channel);
    c.channel = channel;
    c.unit = "V";
    // Climbs to the highest level that has a part 0 for the channel.
    int level = 0;
    while (rec.hasPart(channel, level + 1, 0))
        ++level;
    lod::Samples samples;
    EXPECT_EQ(lod::loadWholeLevel(rec.folder, rec.stem(channel), level, rec.partCount(channel, level),
                                  TimeColumn::Time1, false, samples)
                  .result,
              lod::LoadResult::Loaded);
    size_t from = 0;
    size_t to = samples.size();
    // On level 0 only a 10-sample stretch from a third of the way in is kept, so the curve never
    // reaches the recording's ends.
    if (level == 0) {
        from = samples.size() / 3;
        to = from + 10;
    }
    c.x.assign(samples.x.begin() + long(from), samples.x.begin() + long(to));
    c.y.assign(samples.y.begin() + long(from), samples.y.begin() + long(to));
    return c;
}

// The text here is written with a decimal point, so strtod reads the number at the start of the
// line and stops at the delimiter.
double numberAt(const QByteArray &line)
{
    return std::strtod(line.constData(), nullptr);
}

} // namespace

TEST(ChannelExportAllPoints, EveryRecordedSampleFirstToLastWithOrWithoutCoarserLevels)
{
    for (const levelrec::Case &c : levelrec::kCases) {
        SCOPED_TRACE(c.name);
        const levelrec::LevelRecording rec(c.samples, c.first);
        // These checks make sure each recording case has the part count and coarser levels it
        // claims before the export is judged.
        ASSERT_EQ(rec.partCount(0, 0), c.parts);
        ASSERT_EQ(rec.hasPart(0, 1, 0), c.coarser);
        ASSERT_EQ(rec.recordedLines(0), c.samples);
        ASSERT_EQ(rec.recordedLines(1), c.samples);
        const Curve u0 = viewCurve(rec, 0, 0);
        const Curve u1 = viewCurve(rec, 1, 1);
        // The view's curve starts and ends inside the recording.
        ASSERT_GT(u0.x.front(), rec.writtenTime1(0));
        ASSERT_LT(u0.x.back(), rec.writtenTime1(c.samples - 1));

        for (bool diadem : {false, true}) {
            Out out;
            Job job;
            job.recordFolder = rec.folder.chopped(1);
            job.dictionary = readPartFileDictionary(job.recordFolder);
            job.namedChannelFiles = rec.named();
            job.xInSeconds = true;
            job.destFolder = out.path();
            job.source = Source::AllPoints;
            job.decimalComma = false;
            job.curves = {u0, u1};
            Progress progress;
            const Result r = diadem ? exportDiadem(job, progress) : exportText(job, progress);
            ASSERT_EQ(r.status, Result::Status::Done) << r.path.toStdString();
            // Every case, with or without coarser levels, exports each channel's full level-0
            // count.
            EXPECT_EQ(r.counts, (std::vector<long long>{c.samples, c.samples}));
            for (int channel = 0; channel < 2; ++channel) {
                const double first = rec.writtenTime1(0);
                const double last = rec.writtenTime1(c.samples - 1);
                if (diadem) {
                    // Curve index and channel are equal here, so one argument fills both parts of
                    // the name.
                    const QByteArray tds = out.read(QStringLiteral("U%1_Ch%1.tds").arg(channel));
                    ASSERT_EQ(tds.size(), 16 * c.samples);
                    EXPECT_EQ(doubleAt(tds, 0), first);
                    EXPECT_EQ(doubleAt(tds, 8), levelrec::valueOf(channel, 0));
                    EXPECT_EQ(doubleAt(tds, int(16 * (c.samples - 1))), last);
                    // Field 220 of the header holds the sample count.
                    EXPECT_TRUE(out.read(QStringLiteral("U%1_Ch%1.dat").arg(channel))
                                    .contains("\n220," + QByteArray::number(c.samples) + "\n"));
                } else {
                    const QList<QByteArray> lines = linesOf(out.read(QStringLiteral("U%1_0.txt").arg(channel)));
                    ASSERT_EQ(lines.size(), c.samples);
                    // The line keeps its CR because linesOf splits on LF only.
                    EXPECT_EQ(lines.front(), QByteArray::fromStdString(printed("%.6f;%f\r", first,
                                                                              levelrec::valueOf(channel, 0))));
                    // The last time is compared within 5e-7, half a unit of the 6th decimal that
                    // %.6f keeps.
                    EXPECT_NEAR(numberAt(lines.back()), last, 5e-7);
                }
            }
        }
    }
}

TEST(ChannelExportNames, LongTitlesAreCutToASafeLengthAndKeptApart)
{
    // Titles of 300 characters (as a DBC may give), alike in their first 200.
    const QString common = QString(200, QLatin1Char('s'));
    const QString a = common + QString(100, QLatin1Char('a'));
    const QString b = common + QString(100, QLatin1Char('b'));
    // 300 characters of two UTF-8 bytes each make 600 bytes before the cut.
    const QString umlauts = QString(300, QChar(0xe4)); // two bytes each in UTF-8
    for (const QString &t : {a, umlauts})
        EXPECT_LE(QFile::encodeName(safeFileTitle(t)).size(), kMaxTitleBytes);
    EXPECT_EQ(safeFileTitle(QStringLiteral("short")), QStringLiteral("short"));
    // A character outside the basic plane is never cut in half.
    const QString xs(kMaxTitleBytes - 1, QLatin1Char('x'));
    // xs fills all but one byte of the limit. The character needs four bytes, so it is dropped
    // whole and xs is left.
    EXPECT_EQ(safeFileTitle(xs + QString::fromUcs4(U"\U0001F600")), xs);

    for (bool diadem : {false, true}) {
        Out out;
        // Text runs through ShownPoints with a range from -1 to 1e9 that holds every point. DIAdem
        // runs through AllPoints.
        Job job = jobFor(out, true, diadem ? Source::AllPoints : Source::ShownPoints);
        job.curves.push_back(curveOf(0, a, 3, 0, 4, true));
        job.curves.push_back(curveOf(1, b, 13, 0, 4, true));
        job.curves.push_back(curveOf(2, umlauts, 13, 0, 4, true));
        job.shownLower = -1.0;
        job.shownUpper = 1e9;
        Progress progress;
        const Result r = diadem ? exportDiadem(job, progress) : exportText(job, progress);
        ASSERT_EQ(r.status, Result::Status::Done) << r.path.toStdString();
        const QStringList files = out.files();
        // DIAdem writes a .dat and a .tds per curve, so 6 files. Text writes one file per curve
        // here, so 3.
        EXPECT_EQ(files.size(), diadem ? 6 : 3) << files.join('|').toStdString();
        for (const QString &f : files)
            EXPECT_LE(QFile::encodeName(f).size(), 255);
        // The first two differ only after the cut: "_Ch<n>" keeps them apart.
        if (!diadem)
            EXPECT_TRUE(files.contains(safeFileTitle(b) + QStringLiteral("_Ch1_0.txt"))) << files.join('|').toStdString();
    }
}

// A text or DIAdem export killed while it writes into a recording folder
// leaves its files under hidden names of ours: the next open settles them
// (nothing is named left behind) and nothing else of the folder goes.
TEST(ChannelExportStopped, AKilledExportsFilesAreSettledByTheNextOpen)
{
    for (const bool diadem : {false, true}) {
        SCOPED_TRACE(diadem ? "DIAdem" : "text");
        Out out;
        Job job = jobFor(out, false, Source::AllPoints);
        job.curves.push_back(curveOf(0, QStringLiteral("U13 [V]"), 13, 0, 5, true));
        // A file of the user's in the destination that the settling must not remove.
        ASSERT_TRUE(testutil::writeFile(out.path() + "/notes.txt", "the user's"));
        // Flushes stdio buffers before fork, so buffered output is not written twice by parent and
        // child.
        std::fflush(nullptr);
        const pid_t pid = ::fork();
        if (pid == 0) {
            // In the child the export runs on a thread while the main thread watches the folder.
            std::thread exporter([&] {
                Progress progress;
                diadem ? exportDiadem(job, progress) : exportText(job, progress);
            });
            // Killed as soon as its first temporary is there.
            for (int i = 0; i < 600000; ++i) {
                for (const QString &name : QDir(out.path()).entryList(QDir::Files | QDir::Hidden))
                    if (store::ExportSet::isMemberName(name))
                        ::_exit(0);
                ::usleep(100);
            }
            ::_exit(1);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        // Exit code 0 means the child saw a temporary of the export set before it was killed. Code
        // 1 means it never did.
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

        // Opening the folder must settle the killed export's files and report none left behind by
        // name, leaving only notes.txt.
        const recording::RecordingCheck opened = recording::checkRecording(out.path());
        EXPECT_TRUE(opened.leftovers.names.isEmpty()) << opened.leftovers.names.join(' ').toStdString();
        EXPECT_EQ(out.files(), QStringList{QStringLiteral("notes.txt")});
        {
            recording::RecordingHold job;
            // Taking a hold on the folder afterwards succeeds and removes nothing more.
            ASSERT_EQ(job.take(out.path()), recording::RecordingHold::Held);
        }
        EXPECT_EQ(out.files(), QStringList{QStringLiteral("notes.txt")});
    }
}
