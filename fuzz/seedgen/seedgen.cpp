// Writes the seed corpora of the fuzz targets from valid files made by the
// program's own writers and jobs: raw logs from RawLogWriter, recording
// folders (index, dictionary, part files) from the import jobs. The
// measurement files, CSV tables and CAN traces are built here byte by byte
// as the logger and other tools write them. Usage: evrin_seedgen <fuzz/corpus>
// (overwrites the "gen-" files, leaves regression cases alone).
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "module/configfile.h"
#include "module/tomax_client.h"
#include "platform/locale.h"
#include "recording/import/asctraceimport.h"
#include "recording/output/channelwriter.h"
#include "recording/format/recordingformat.h"
#include "recording/import/csvimport.h"
#include "recording/import/derivedchannels.h"
#include "recording/format/measfileseries.h"
#include "recording/import/measfileseriesimport.h"
#include "recording/import/rawlogimport.h"
#include "recording/format/rawlogwriter.h"
#include "tests/common/dbcsignals.h"
#include "tests/common/moduledescription.h"
#include "tests/common/vmfbytes.h"

using namespace recording;

namespace {

QString g_out;
const QStringList kWords = {"Current", "Voltage", "Temperature", "Charge", "Discharge", "Total",
                            "Effective Result", "Phase Difference", "Frequency", "Type"};

QByteArray readFile(const QString &path, int maxBytes = 4096)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    QByteArray bytes = f.read(maxBytes);
    // Whole lines only, so that a cut part file is still a valid one.
    if (!f.atEnd() && bytes.lastIndexOf('\n') >= 0)
        bytes.truncate(bytes.lastIndexOf('\n') + 1);
    return bytes;
}

void seed(const char *target, const QString &name, const QByteArray &bytes)
{
    const QString dir = g_out + "/" + target;
    QDir().mkpath(dir);
    QFile f(dir + "/gen-" + name);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(f.fileName()));
        std::exit(1);
    }
}

// Index, dictionary and the first part files of a written recording folder.
void seedsFromFolder(const QString &folder, const QString &tag)
{
    seed("recorddata", tag + ".dat", readFile(folder + "/Record.dat"));
    seed("dictionary", tag + ".lib", readFile(folder + "/Dict.lib"));
    const QStringList parts = QDir(folder).entryList({"CHANNEL_*.0_0"}, QDir::Files, QDir::Name);
    for (int i = 0; i < parts.size() && i < 2; ++i)
        seed("cursors", tag + "-" + parts[i], readFile(folder + "/" + parts[i], 2048));
}

QByteArray bytesOf(const std::string &s)
{
    return QByteArray(s.data(), int(s.size()));
}

// A log of two channels at 100 samples per second with the record kinds the
// logger writes, ending in the unwritten rest of the card.
RawLogWriter exampleLog()
{
    RawLogWriter w;
    w.time(2013, 7, 4, 9, 5, 0);
    w.scale(0, 1, 1000, "A");
    w.name(0, "Current");
    w.scale(1, 1, 100, "V");
    w.name(1, "Voltage");
    w.offset(1, 5);
    std::uint32_t tick = 0;
    for (int i = 0; i < 30; ++i, tick += 328) {
        w.sample(0, 1000 + 37 * i, i % 3, tick);
        w.sample21(1, 0x1B1B + i, 0, tick); // values with ESC bytes, doubled in the payload
    }
    w.longSample(0, 0x7FFFFF00, tick);
    w.breakRecord(1); // ESC pairing off from here
    w.tickRate(1, 100);
    for (int i = 0; i < 20; ++i, tick += 328)
        w.sample(0, -500 + i, 0, tick);
    w.breakRecord(0);
    w.zeros(kEndZeros);
    return w;
}

// A second start whose date lies before the data already read: the overlap question.
RawLogWriter overlapLog()
{
    RawLogWriter w;
    w.time(2020, 2, 29, 23, 59, 58);
    w.scale(2, 1, 10, "\xB0" "C");
    for (int i = 0; i < 10; ++i)
        w.sample(2, 200 + i, 0, std::uint32_t(i) * 8192);
    w.time(2020, 2, 29, 23, 59, 0);
    for (int i = 0; i < 10; ++i)
        w.sample(2, 300 + i, 0, std::uint32_t(i) * 8192);
    w.timeBytes(0x99, 0x99, 0x25, 0x32, 0x13, 0xAA); // no date
    w.sample(2, 1, 0, 100);
    return w;
}

RecordingOutput *g_output = nullptr;

// Runs an import job, `run(output, input path)`, on `bytes` written as the
// file `name` of a temporary folder, into `folder`; what `run` returns.
template<typename Run>
auto importInto(const QString &folder, const char *name, const QByteArray &bytes, Run run)
{
    QTemporaryDir in;
    QFile f(in.filePath(name));
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    f.close();
    RecordingOutput out;
    out.setDestination(folder);
    return run(out, in.filePath(name));
}

void runRawLog(const QString &folder, const std::string &bytes)
{
    importInto(folder, "EVREC.LOG", bytesOf(bytes), [](RecordingOutput &out, const QString &log) {
        RawLogImport job(out);
        job.setColumnWords(kWords);
        job.setLanguage("ENG");
        job.onOverlap = [&job](const QString &, const QString &) { job.setSkipOverlaps(true); };
        job.run(log);
    });
}

using testbytes::Vmf;

QByteArray vmfWithReference()
{
    Vmf v;
    v.date(2021, 3, 14, 15, 9, 26).reference('s', 1, 1, 1000, 50, "V").name(1, "Voltage");
    v.channel('S', 2, 1, 100, "A").name(2, "Current").channel('F', 3, 1, 1, "\xB0" "C").name(3, "Temperature");
    v.marker();
    for (int i = 0; i < 40; ++i) {
        v.u8(1).i32(12000 + i);
        v.u8(2).i32(-50 + i);
        if (i % 4 == 0)
            v.u8(3).f32(21.5f + float(i) / 8);
    }
    v.end();
    // A second header updates the reference channel's rate only.
    v.reference('s', 1, 1, 1000, 100, "V").marker();
    for (int i = 0; i < 20; ++i)
        v.u8(1).i32(13000 - i).u8(2).i32(i);
    return QByteArray::fromStdString(v.b);
}

QByteArray vmfWithDefaultRate()
{
    Vmf v;
    v.date(2019, 12, 31, 23, 59, 50).defaultRate(10).channel('S', 7, 3, 2, "A").channel('f', 9, 1, 1, "V");
    v.marker();
    for (int i = 0; i < 30; ++i)
        v.u8(7).i32(i * 1000).u8(9).f32(float(i) / 3);
    v.end();
    return QByteArray::fromStdString(v.b);
}

void runVmf(const QString &folder, const QByteArray &bytes)
{
    importInto(folder, "rec0.vmf", bytes, [](RecordingOutput &out, const QString &vmf) {
        MeasFileSeriesImport job(out);
        job.run(vmf, "ENG");
    });
}

QByteArray csvPlain()
{
    QByteArray t = "Time;Current;Voltage;Spannung\r\n";
    for (int i = 0; i < 40; ++i)
        t += QByteArray::number(i * 0.25, 'f', 2) + ";" + QByteArray::number(1.5 + i * 0.01, 'f', 3) + ";"
             + QByteArray::number(12.0 - i * 0.1, 'f', 1) + ";" + QByteArray::number(230 + i % 3) + "\r\n";
    return t;
}

QByteArray csvOddities()
{
    // Byte-order mark, quotes, decimal commas, an empty field, a negative
    // start time, infinities and more than eight value columns.
    QByteArray t = "\xEF\xBB\xBF\"Zeit\";\"Strom\";Voltage;a;b;c;d;e;f;g\n";
    t += "-1,5;\"0,5\";3.25;1;2;3;4;5;6;7\n";
    t += "-1,0; 0,75 ;;1;2;3;4;5;6;7\r\n";
    t += "\n";
    t += "-0,5;inf;nan;1;2;3;4;5;6;7\n";
    t += "0;1e3;-2E-2;1;2;3;4;5;6;7\n";
    return t;
}

void runCsv(const QString &folder, const QByteArray &bytes)
{
    importInto(folder, "t.csv", bytes, [](RecordingOutput &out, const QString &table) {
        CsvImport job(out);
        job.run(table, kWords, "ENG");
    });
}

QByteArray frame(double t, const char *id, const QByteArray &data)
{
    const QList<QByteArray> bytes = data.split(' ');
    char head[96];
    std::snprintf(head, sizeof head, "   %.6f 1  %-15s Rx   d %d ", t, id, bytes.size());
    return QByteArray(head) + data + "  Length = 0 BitCount = 0 ID = 416\r\n";
}

QByteArray ascTrace()
{
    QByteArray t = "date Thu Jul 4 09:05:00 2013\r\nbase hex  timestamps absolute\r\ninternal events logged\r\n";
    t += "Begin Triggerblock Thu Jul 4 09:05:00 2013\r\n   0.000000 Start of measurement\r\n";
    for (int i = 0; i < 25; ++i) {
        const double s = 0.01 * i;
        char d1[64];
        std::snprintf(d1, sizeof d1, "%02X %02X %02X %02X 00 00 00 %02X", (i * 7) & 0xFF, i, 3 * i & 0xFF,
                      i % 4, i);
        t += frame(s, "1A0", d1);
        float temp = 20.0f + float(i) / 4;
        std::uint32_t u;
        std::memcpy(&u, &temp, 4);
        char d2[64];
        // Little-endian, as the decoder reads the signal's bytes.
        std::snprintf(d2, sizeof d2, "%02X %02X %02X %02X", u & 0xFF, (u >> 8) & 0xFF, (u >> 16) & 0xFF,
                      (u >> 24) & 0xFF);
        t += frame(s + 0.005, "2B", d2);
        if (i % 5 == 0)
            t += frame(s + 0.007, "7FF", "A5 5A");
    }
    t += "End TriggerBlock\r\n";
    return t;
}

DbcSignalList ascSignals()
{
    const auto make = testsignals::plainSignal;
    return {make("1A0", "0", "16", "0.1", "V", "Voltage", false), make("2B", "0", "32", "1", "\xB0" "C", "Temperature", true)};
}

QString runAsc(const QString &folder, const QByteArray &bytes)
{
    return importInto(folder, "run1.asc", bytes, [](RecordingOutput &out, const QString &trace) {
        AscTraceImport job(out);
        const AscImportResult r = job.run(ascSignals(), {trace}, true, "ENG");
        return r.rawLogPath;
    });
}

// Unit-named part files: a derived channel added to a written folder.
void addDerivedChannel(const QString &folder)
{
    RecordingOutput out;
    out.setDestination(folder);
    FunctionChannelRecord rec;
    for (int i = 0; i < 40; ++i) {
        rec.times.push_back(1372928700.0 + i * 0.5);
        rec.values.push_back(std::sin(i / 5.0));
    }
    rec.unit = "W";
    rec.name = "Power";
    DerivedChannelsJob job(out);
    job.run(RecordingFolder::ofFolder(folder), {rec}, true);
}

// Index and dictionary of channels long enough for several part files and
// coarser levels (the part files themselves are too big for a seed).
void writeLongChannels(const QString &folder)
{
    const QString f = folder;
    OutputFile dict;
    dict.open(joinFolder(f, kDictFileName), true);
    std::string record = "[Language]\r\nLang=GER\r\n\r\n[Channel]\r\nCH1=CHANNEL_1\r\nCH3=CHANNEL_3\r\n\r\n";
    struct ChannelPlan { int channel; bool named; const char *unit; const char *name; int samples; };
    for (const ChannelPlan &s : {ChannelPlan{1, false, "V", "Spannung", 140000}, ChannelPlan{3, true, "A", "Strom", 70000}}) {
        ChannelWriter writer(s.channel, f, s.unit, &dict, s.named);
        for (int i = 0; i < s.samples; ++i)
            writer.addSample(i * 0.01, 1372928700.0 + i * 0.01, std::sin(i / 100.0), -1, false);
        writer.close();
        appendChannelSections(record, sectionName(s.channel), s.name, s.unit, writer.levelLines());
    }
    dict.close();
    QFile r(folder + "/Record.dat");
    r.open(QIODevice::WriteOnly);
    r.write(record.data(), qint64(record.size()));
}

// A level-of-detail input: two bytes of dictionary length, the dictionary,
// the bytes of one part file.
QByteArray lodInput(const QByteArray &dict, const QByteArray &part)
{
    const QByteArray d = dict.left(65535);
    QByteArray out;
    out.append(char(d.size() >> 8));
    out.append(char(d.size() & 0xff));
    return out + d + part;
}

// A graphic configuration as the plot writes it, with a Latin-1 name.
QByteArray graphicConfig()
{
    return "[GLOBAL_CONFIG]\r\nGraphicName=Pr\xFC" "fstand\r\nNumberOfChannels=2\r\nScaleIsSec=1\r\nWithDots=0\r\n"
           "xMin=10.500000\r\nxMax=20.250000\r\nstartEndStruct_Start=1.000000;2.000000;\r\n"
           "startEndStruct_End=3.000000;4.000000;\r\n\r\n"
           "[CHANNEL_0]\r\nChannelColor=#ff0000\r\nChanIndex=0\r\nChanLevel=1\r\nPolarity=0\r\nDeleted=0\r\n"
           "ChannelName=Temperatur \xB0" "C\r\nyMin=-273.150000\r\nyMax=0.000000\r\nlevelOutStruct=\r\n\r\n"
           "[CHANNEL_1]\r\nChannelColor=#00ff00\r\nChanIndex=3\r\nChanLevel=0\r\nPolarity=1\r\nDeleted=1\r\n"
           "ChannelName=Current\r\nyMin=0.000000\r\nyMax=5.000000\r\nlevelOutStruct=2;1;\r\n\r\n";
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    platform::setupNumericLocale();
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    g_out = QString::fromLocal8Bit(argv[1]);

    const RawLogWriter example = exampleLog();
    const RawLogWriter overlap = overlapLog();
    seed("rawlog", "example.log", bytesOf(example.bytes()));
    seed("rawlog", "overlap.log", bytesOf(overlap.bytes()));
    {
        QTemporaryDir rec;
        runRawLog(rec.path(), example.bytes());
        addDerivedChannel(rec.path());
        seedsFromFolder(rec.path(), "rawlog");
    }

    {
        QTemporaryDir rec;
        writeLongChannels(rec.path());
        seed("recorddata", "levels.dat", readFile(rec.path() + "/Record.dat"));
        seed("dictionary", "levels.lib", readFile(rec.path() + "/Dict.lib"));
        seed("lodparts", "levels.bin",
             lodInput(readFile(rec.path() + "/Dict.lib"), readFile(rec.path() + "/CHANNEL_1.0_0")));
        seed("lodparts", "named.bin",
             lodInput(readFile(rec.path() + "/Dict.lib"), readFile(rec.path() + "/CHANNEL_3_A.0_0")));
    }

    seed("graphicconfig", "two.ini", graphicConfig());

    seed("vmf", "reference.vmf", vmfWithReference());
    seed("vmf", "defaultrate.vmf", vmfWithDefaultRate());
    {
        QTemporaryDir rec;
        runVmf(rec.path(), vmfWithReference());
        seedsFromFolder(rec.path(), "vmf");
    }

    seed("csv", "plain.csv", csvPlain());
    seed("csv", "oddities.csv", csvOddities());
    {
        QTemporaryDir rec;
        runCsv(rec.path(), csvPlain());
        seedsFromFolder(rec.path(), "csv");
    }

    seed("cantrace", "trace.asc", ascTrace());
    {
        QTemporaryDir rec;
        const QString rawLog = runAsc(rec.path(), ascTrace());
        seedsFromFolder(rec.path(), "cantrace");
        seed("rawlog", "fromtrace.log", readFile(rawLog, 8192));
    }

    // Module configuration files: every template, and one cut short.
    for (int type : {1, 2, 4, 6, 7, 8, 9, 10, 11}) {
        const configfile::Image t = configfile::configTemplate(type);
        const QByteArray file(reinterpret_cast<const char *>(t.data()), int(t.size()));
        seed("moduleimage", QStringLiteral("template%1.cnf").arg(type), file);
        if (type == 6)
            seed("moduleimage", "short.cnf", file.left(100));
    }
    // A module that answers everything well: flags, then one length-prefixed
    // answer per frame (hello, signature twice, a read of 4 bytes, a write, two
    // commands), then a value stream with one good frame.
    {
        auto segment = [](const QByteArray &answer) { return QByteArray(1, char(answer.size())) + answer; };
        QByteArray answers(1, '\0');
        answers += segment(QByteArray::fromHex("06"));
        answers += segment(QByteArray::fromHex("06060a010011"));
        answers += segment(QByteArray::fromHex("06060a010011"));
        answers += segment(QByteArray::fromHex("060401020304" "0e"));
        answers += segment(QByteArray::fromHex("06"));
        answers += segment(QByteArray::fromHex("0606"));
        answers += segment(QByteArray::fromHex("0606"));
        answers += QByteArray::fromHex("1e050102030405060708" "29");
        seed("moduleanswers", "good.bin", answers);
    }

    // Description files: the test module's, in both byte orders, with CR LF,
    // and with comment blocks for the article files.
    seed("moduledescription", "module.tmf", moduletest::descriptionText());
    seed("moduledescription", "reversed.tmf", moduletest::descriptionText("TASKING_C167"));
    seed("moduledescription", "crlf.tmf", moduletest::descriptionText().replace("\n", "\r\n"));
    seed("moduledescription", "articles.tmf",
         QByteArray("/*\nabout the module\n\n*/\n") + moduletest::descriptionText().replace("{\n", "{\n/*\nabout\n*/\n"));
    // Group files as the client saves them from a module configuration file;
    // the first byte names the group for the target.
    {
        QTemporaryDir dir;
        const QString desc = dir.path() + "/0x00010A06_0.tmf";
        const QString cnf = dir.path() + "/EvRec.cnf";
        QFile d(desc);
        const configfile::Image t = configfile::configTemplate(6);
        auto client = std::make_unique<ToMaX_Client>();
        if (!d.open(QIODevice::WriteOnly) || d.write(moduletest::descriptionText()) < 0 || !d.flush()
            || !configfile::writeConfigFile(cnf, t) || client->Read_Desc_File(desc.toStdWString().c_str(), 0, -1) != 0) {
            std::fprintf(stderr, "cannot write the module seeds\n");
            return 1;
        }
        d.close();
        std::strncpy(client->ImageFilePath, QFile::encodeName(cnf).constData(), sizeof client->ImageFilePath - 1);
        client->Transport = ToMaX_Client::TRANSPORT_IMAGE_FILE;
        for (int group : {0, 1}) {
            const QString saved = dir.path() + QStringLiteral("/group%1.txt").arg(group);
            if (client->Connect(1) != 0 || client->SaveParameterGroup(group, saved.toStdWString().c_str()) != 0) {
                std::fprintf(stderr, "cannot save a group\n");
                return 1;
            }
            client->Close();
            seed("moduleparametergroup", QStringLiteral("group%1.txt").arg(group), QByteArray(1, char(group)) + readFile(saved));
        }
    }
    return 0;
}
