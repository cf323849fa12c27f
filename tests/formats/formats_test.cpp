// Every file the program writes into a recording folder and beside it, made
// from small fixed inputs through the program's own jobs and compared byte
// for byte with the files kept under tests/data/formats/. A change of any of
// them breaks what stored recordings, other windows and older versions read.
//
// What varies from run to run is replaced before the comparison: the
// temporary folder's path (by "<folder>"). The moments the jobs would take
// from the clock (a table's import time, an export's date) are set.
#include "common/rawlogfile.h"
#include "goldenfiles.h"

#include "common/dbcsignals.h"
#include "common/settingscopies.h"
#include "common/testutil.h"
#include "core/inisettings.h"
#include "export/channelexport.h"
#include "plot/channelpredefinitions.h"
#include "plot/graphicconfig.h"
#include "recording/format/rawlogwriter.h"
#include "recording/import/clogobj.h"
#include "recording/loading/partfilelookup.h"
#include "recording/output/deletefileshandler.h"
#include "recording/output/polarityinversion.h"

#include <QDateTime>
#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimeZone>
#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

const QStringList kWords = testutil::columnWords();

// The folder's files with its path replaced (the import names its input and
// folders nowhere else, yet the comparison must not depend on where it ran).
golden::Files normalised(const QString &folder, const QStringList &paths = {})
{
    golden::Files files = golden::filesIn(folder);
    const QStringList replaced = QStringList(paths) << folder;
    for (QByteArray &bytes : files) {
        for (const QString &path : replaced)
            bytes.replace(path.toLocal8Bit(), "<folder>");
    }
    return files;
}

void prepare(CLogObj &job, const QString &input, const QString &folder, int mode)
{
    job.setFinishPause(0);
    job.setCsvImportTime(1700000000);
    job.setColumnNames(kWords);
    job.setLanguage("ENG");
    job.setDestination(folder);
    job.setJob(0, input, mode);
}

// A logger file: a current and a voltage with scales, a channel with a name
// record, a second date.
recording::RawLogWriter loggerFile()
{
    recording::RawLogWriter log;
    log.time(2013, 7, 4, 9, 5, 0);
    log.scale(0, 1, 1000, "A");
    log.scale(1, 1, 100, "V");
    log.scale(2, 1, 10, "degC");
    log.name(2, "Temp inlet");
    for (int i = 0; i < 6; ++i) {
        log.sample(0, 1500 - 250 * i, 0, std::uint32_t(i * 32768 / 4));
        log.sample(1, 1200 + 3 * i, 0, std::uint32_t(i * 32768 / 4));
        if (i % 2 == 0)
            log.sample(2, 215 + i, 0, std::uint32_t(i * 32768 / 4));
    }
    log.time(2013, 7, 4, 9, 5, 2);
    log.sample(1, 1190, 0, 2 * 32768);
    return log;
}

class FormatsTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    QString importLoggerFile(const recording::RawLogWriter &log, const QString &name)
    {
        const QString folder = dir.path() + QLatin1Char('/') + name;
        EXPECT_TRUE(QDir().mkpath(folder));
        const QString logPath = dir.path() + QStringLiteral("/EVREC.LOG");
        EXPECT_TRUE(testutil::saveRawLog(log, logPath));
        CLogObj job;
        prepare(job, logPath, folder, CLogObj::RawLogJob);
        QSignalSpy finished(&job, &CLogObj::finished);
        job.runJob();
        EXPECT_EQ(finished.size(), 1);
        EXPECT_EQ(job.importResult(), 0);
        return folder;
    }

    QTemporaryDir dir;
};

} // namespace

// The logger file's import, then the changes a user makes to it in turn:
// a derived channel, an inversion, a deletion; the stored view and an export
// of a channel beside it.
TEST_F(FormatsTest, LoggerFileImportAndTheChangesOfItsRecording)
{
    const QString folder = importLoggerFile(loggerFile(), QStringLiteral("rec"));
    golden::expectSame(QStringLiteral("logger"), normalised(folder));

    {
        CLogObj job;
        prepare(job, folder, folder, CLogObj::DerivedChannelsJob);
        job.addFunctionChannel({1372928700.0, 1372928700.25, 1372928700.5}, {0.5, -1.25, 2.0},
                               QStringLiteral("W"), QStringLiteral("Power"), true);
        QSignalSpy finished(&job, &CLogObj::finishedFunc);
        job.runJob();
        ASSERT_EQ(finished.size(), 1);
        ASSERT_EQ(job.newChannelNumbers().size(), 1u);
    }
    golden::expectSame(QStringLiteral("logger-derived"), normalised(folder));

    const bool named = QFileInfo::exists(folder + QStringLiteral("/CHANNEL_1_V.0_0"));
    const std::string voltage = named ? "CHANNEL_1_V" : "CHANNEL_1";
    const polarity::Outcome inverted = polarity::invertChannel(folder, {voltage});
    ASSERT_EQ(inverted.result, polarity::Result::Inverted) << inverted.error.toStdString();
    golden::expectSame(QStringLiteral("logger-inverted"), normalised(folder));

    {
        DeleteFilesHandler handler(folder);
        handler.setFinishPause(0);
        handler.addFile(QString::fromStdString(named ? "CHANNEL_2_degC" : "CHANNEL_2"), QStringLiteral("2"), named);
        QSignalSpy finished(&handler, &DeleteFilesHandler::finishDeleting);
        handler.start();
        ASSERT_TRUE(finished.wait(120000));
        handler.wait();
        ASSERT_EQ(finished.at(0).at(0).toInt(), 0);
    }
    golden::Files deleted = normalised(folder);
    golden::expectSame(QStringLiteral("logger-deleted"), deleted);

    // The view as a window stores it on closing.
    {
        GraphicConfig config(folder);
        ASSERT_TRUE(config.isNew());
        config.initialise(2, {0, 1}, {0, 0}, {QStringLiteral("Current Ch0 [A]"), QStringLiteral("Voltage Ch1 [V]")},
                          QStringLiteral("Run 7"), {QStringLiteral("#ff0000"), QStringLiteral("#0000ff")});
        config.setXRange(1372928700.0, 1372928702.5);
        config.setChannelYRange(1, -12.5, 0.25);
        config.setChannelLevelOut(0, {0, 0});
        config.setStartEnd({1372928700.0, 1372928700.5}, {1372928702.5, 1372928701.75});
        config.setWithDots(true);
        ASSERT_TRUE(config.write()) << config.errorString().toStdString();
    }
    golden::Files viewed = normalised(folder);
    const QByteArray config = viewed.take(QStringLiteral("Config.ini"));
    EXPECT_EQ(viewed, deleted) << "storing the view changed another file";
    golden::expectSame(QStringLiteral("logger-view"), {{QStringLiteral("Config.ini"), config}});

    // An export of the voltage as its files hold it now (inverted): text in
    // seconds and in dates, and DIAdem files, each into a folder of its own.
    channelexport::Job job;
    job.recordFolder = folder;
    job.dictionary = readPartFileDictionary(job.recordFolder);
    job.namedChannelFiles = named;
    job.zone = QTimeZone::utc();
    job.now = QDateTime(QDate(2026, 12, 1), QTime(8, 30, 15), Qt::UTC);
    channelexport::Curve curve;
    curve.title = QStringLiteral("Voltage Ch1 [V]");
    curve.channel = 1;
    curve.unit = "V";
    curve.x = {1372928700.0, 1372928702.0};
    curve.y = {-12.0, -11.9};
    job.curves.push_back(curve);
    golden::Files exported;
    for (const char *kind : {"seconds", "dates", "diadem"}) {
        const QString name = QString::fromLatin1(kind);
        job.destFolder = dir.path() + QStringLiteral("/export-") + name;
        ASSERT_TRUE(QDir().mkpath(job.destFolder));
        job.xInSeconds = name == QLatin1String("seconds");
        channelexport::Progress progress;
        const channelexport::Result r = name == QLatin1String("diadem") ? channelexport::exportDiadem(job, progress)
                                                                         : channelexport::exportText(job, progress);
        ASSERT_EQ(r.status, channelexport::Result::Status::Done) << kind << " " << r.path.toStdString();
        const golden::Files files = normalised(job.destFolder, {folder});
        for (auto it = files.begin(); it != files.end(); ++it)
            exported[name + QLatin1Char('-') + it.key()] = it.value();
    }
    golden::expectSame(QStringLiteral("export"), exported);
}

TEST_F(FormatsTest, CsvTableImport)
{
    const QString folder = dir.path() + QStringLiteral("/csv");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString table = dir.path() + QStringLiteral("/table.csv");
    ASSERT_TRUE(testutil::writeFile(table, "Time;Voltage;Current;Temperature\r\n"
                                           "0;12,25;-1,5;21\r\n"
                                           "0.5;12.5;;21.5\r\n"
                                           "1.25;12.75;0.125;inf\r\n"
                                           "2;13;-0.25;22\r\n"));
    CLogObj job;
    prepare(job, table, folder, CLogObj::CsvJob);
    QSignalSpy finished(&job, &CLogObj::finishedCSV);
    job.runJob();
    ASSERT_EQ(finished.size(), 1);
    ASSERT_EQ(finished.at(0).at(1).toInt(), 0);
    golden::expectSame(QStringLiteral("csv"), normalised(folder, {dir.path()}));
}

// Two traces of one run, two signals, with the raw-log copy beside the channels.
TEST_F(FormatsTest, CanTraceImportWithItsRawLogCopy)
{
    const QString folder = dir.path() + QStringLiteral("/can");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString first = dir.path() + QStringLiteral("/run1.asc");
    const QString second = dir.path() + QStringLiteral("/run2.asc");
    ASSERT_TRUE(testutil::writeFile(first, "date Mon Mar 5 10:20:30 2012\r\nbase hex  timestamps absolute\r\n"
                                           "0.100000 1 123 Rx d 8 01 02 03 04 05 06 07 08\r\n"
                                           "0.350000 1 124 Rx d 4 10 00 00 00\r\n"
                                           "0.600000 1 123 Rx d 8 FF 7F 03 04 05 06 07 08\r\n"));
    ASSERT_TRUE(testutil::writeFile(second, "date Mon Mar 5 10:20:32 2012\n"
                                            "0.850000 1 123 Rx d 8 00 80 00 00 00 00 00 00\n"
                                            "1.100000 1 124 Rx d 4 20 03 00 00\n"));
    const DbcSignalList signalList = {
        testsignals::plainSignal(QStringLiteral("123"), QStringLiteral("0"), QStringLiteral("16"),
                                 QStringLiteral("0.1"), QStringLiteral("V"), QStringLiteral("Volt"), false),
        testsignals::plainSignal(QStringLiteral("124"), QStringLiteral("0"), QStringLiteral("16"),
                                 QStringLiteral("0.5"), QStringLiteral("A"), QStringLiteral("Amp"), false)};
    CLogObj job;
    prepare(job, first, folder, CLogObj::CanTraceJob);
    job.setAscJob(signalList, {first, second}, true);
    job.setAscStartFlag(1);
    QSignalSpy finished(&job, &CLogObj::finishedCSV);
    job.runJob();
    ASSERT_EQ(finished.size(), 1);
    ASSERT_EQ(finished.at(0).at(1).toInt(), 0);
    ASSERT_FALSE(job.rawLogPath().isEmpty());
    golden::expectSame(QStringLiteral("can"), normalised(folder, {dir.path()}));
}

// The curve sets and the user's settings file, where the program keeps them.
TEST_F(FormatsTest, CurveSetsAndSettings)
{
    const QString sets = dir.path() + QStringLiteral("/Predefinitions.ini");
    {
        ChannelPredefinitions store(sets);
        store.addGroup(QStringLiteral("Battery"));
        store.addChannel(QStringLiteral("Voltage Ch1 [V]"), QStringLiteral("#0000ff"), 11.5, 13.25);
        store.addChannel(QStringLiteral("Current Ch0 [A]"), QStringLiteral("#ff0000"), -2, 2);
        store.addGroup(QStringLiteral("Temp"));
        store.addChannel(QStringLiteral("Temp inlet [degC]"), QStringLiteral("#008000"), 0, 100);
        ASSERT_TRUE(store.save()) << store.errorString().toStdString();
    }

    // An installation with its shipped settings and a home without a copy.
    const QString bin = dir.path() + QStringLiteral("/prefix/bin");
    const QString data = dir.path() + QStringLiteral("/prefix/share/evrin-viewer");
    ASSERT_TRUE(QDir().mkpath(bin));
    ASSERT_TRUE(QDir().mkpath(data + QStringLiteral("/Lang")));
    ASSERT_TRUE(QDir().mkpath(data + QStringLiteral("/Ini")));
    ASSERT_TRUE(testutil::writeFile(data + QStringLiteral("/Ini/EvrinViewer.ini"),
                                    "Language=ENG\r\nExplorerPath=C:\\\r\nMeanWinX=0\r\nDots=0\r\n"));
    const QString configHome = dir.path() + QStringLiteral("/config");
    ASSERT_TRUE(QDir().mkpath(configHome + QStringLiteral("/Tarvik")));
    testutil::ScopedConfigHome home(configHome);
    {
        IniSettings ini(QString(), bin);
        ini.recordValue(QStringLiteral("Language"), QStringLiteral("GER"));
        ini.setNumberValue(QStringLiteral("MeanWinX"), 420);
        ini.setSwitchValue(QStringLiteral("Dots"), true);
        ini.setValue(QStringLiteral("LastRecord"), QStringLiteral("/data/runs/Run 7/Record.dat"));
        ASSERT_TRUE(ini.save()) << ini.errorString().toStdString();
    }
    golden::expectSame(QStringLiteral("settings"),
                       {{QStringLiteral("Predefinitions.ini"), testutil::readFile(sets)},
                        {QStringLiteral("EvrinViewer.ini"),
                         testutil::readFile(configHome + QStringLiteral("/Tarvik/EvrinViewer.ini"))}});
}

// A logger file long enough for part files of every level: the index and the
// dictionary kept whole, each part file by its size, digest and first and
// last lines (they hold some 40 MB).
TEST(FormatLevels, LoggerFileWithPartFilesOfEveryLevel)
{
    QTemporaryDir dir;
    recording::RawLogWriter log;
    log.time(2013, 7, 4, 9, 5, 0);
    log.scale(0, 1, 100, "V");
    for (std::int32_t i = 0; i < 1000000; ++i)
        log.sample(0, 1150 + (i * 7 + 5) % 17 - (i * 3) % 11, 0, std::uint32_t(i) * 4);
    const QString logPath = dir.path() + QStringLiteral("/EVREC.LOG");
    ASSERT_TRUE(testutil::saveRawLog(log, logPath));
    log.clear();
    const QString folder = dir.path() + QStringLiteral("/rec");
    ASSERT_TRUE(QDir().mkpath(folder));
    CLogObj job;
    prepare(job, logPath, folder, CLogObj::RawLogJob);
    job.runJob();
    ASSERT_EQ(job.importResult(), 0);
    ASSERT_FALSE(job.jobResult().writerFailed || job.jobResult().readError);

    golden::Files files = normalised(folder);
    int levels[3] = {0, 0, 0};
    for (auto it = files.begin(); it != files.end(); ++it) {
        const int dot = it.key().lastIndexOf(QLatin1Char('.'));
        const int level = it.key().mid(dot + 1).section(QLatin1Char('_'), 0, 0).toInt();
        if (it.key().startsWith(QLatin1String("CHANNEL_"))) {
            ++levels[qBound(0, level, 2)];
            it.value() = golden::summary(it.value());
        }
    }
    EXPECT_GT(levels[0], 1);
    EXPECT_GE(levels[1], 1);
    EXPECT_GE(levels[2], 1);
    golden::expectSame(QStringLiteral("levels"), files);
}
