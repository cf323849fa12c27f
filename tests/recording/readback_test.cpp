// A folder written by the channel writers, read back by the readers.
#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>

#include "common/testutil.h"
#include "recording/loading/channelcursors.h"
#include "recording/output/channelwriter.h"
#include "recording/output/deletefileshandler.h"
#include "recording/loading/partfilelookup.h"
#include "recording/loading/recorddata.h"
#include "recording/format/recordingformat.h"

namespace {

// Sample i has relative time i * kStep and absolute time kBase + i * kStep.
const double kBase = 1372928700.0;
const double kStep = 0.01;

struct WrittenFolder
{
    QTemporaryDir dir;
    QString folder;

    // Channel 1 plain with 200000 samples (four level-0 parts and a level 1);
    // channels 3 and 13 unit-named with the same unit and 1000 samples each.
    WrittenFolder()
    {
        folder = dir.path();
        recording::OutputFile dict;
        EXPECT_TRUE(dict.open(recording::joinFolder(folder, recording::kDictFileName), true));
        std::string record = "[Language]\r\nLang=ENG\r\n\r\n[Channel]\r\nCH1=CHANNEL_1\r\nCH3=CHANNEL_3\r\n"
                             "CH13=CHANNEL_13\r\n\r\n";
        // named selects part files with the unit in their name, e.g. CHANNEL_3_V.0_0, as the
        // lookups below expect.
        struct ChannelPlan { int channel; bool named; int samples; };
        for (const ChannelPlan &s : {ChannelPlan{1, false, 200000}, ChannelPlan{3, true, 1000}, ChannelPlan{13, true, 1000}}) {
            recording::ChannelWriter writer(s.channel, folder, "V", &dict, s.named);
            for (int i = 0; i < s.samples; ++i)
                EXPECT_EQ(writer.addSample(i * kStep, kBase + i * kStep, s.channel + i % 7, -1, false), 0);
            EXPECT_TRUE(writer.close());
            // The index sections are built from the writer's level line counts, so Record.dat
            // matches the parts on disk.
            recording::appendChannelSections(record, recording::sectionName(s.channel), "Voltage", "V",
                                             writer.levelLines());
        }
        EXPECT_TRUE(dict.close());
        testutil::writeFile(dir.path() + "/Record.dat", QByteArray(record.data(), int(record.size())));
    }
};

} // namespace

TEST(ReadBack, WriterFolderOpensLooksUpReadsAndDeletes)
{
    WrittenFolder w;
    const QString recordPath = w.folder + "/Record.dat";

    RecordData data;
    // readRecordFile returns false when the file was read.
    ASSERT_FALSE(data.readRecordFile(recordPath));
    EXPECT_EQ(data.parseChannels(), 3);
    EXPECT_EQ(data.sectionNames(), (std::vector<std::string>{"CHANNEL_1", "CHANNEL_3", "CHANNEL_13"}));
    EXPECT_EQ(data.overviewLevels().value(1), 1); // 200000 lines at level 0 are too many to show whole
    EXPECT_EQ(data.units(), (std::vector<std::string>{"V", "V", "V"}));

    // A window across the step from part 0 to part 1 of channel 1.
    const double start = 65529.5 * kStep;
    const double end = 65539.5 * kStep;
    // The window covers samples 65530 to 65539, across the first part boundary; the lookup yields
    // parts 0, 1 and 2.
    const PartFileLookup lookup = lookupChannelPartFiles(w.dir.path(), 1, "", false, start, end, true);
    QStringList names;
    for (const QString &p : lookup.files)
        names << p.section('/', -1);
    EXPECT_EQ(names, (QStringList{"CHANNEL_1.0_0", "CHANNEL_1.0_1", "CHANNEL_1.0_2"}));

    AscChannelCursor cursor(true, false);
    for (const QString &p : lookup.files)
        cursor.addFile(p, start, end, 0);
    ASSERT_TRUE(cursor.seekToStart());
    std::vector<long> samples;
    while (!cursor.atEnd()) {
        // Only a return of 1 counts as a sample; the times read round to steps 65531 through
        // 65540.
        if (cursor.readNextLine() == 1)
            samples.push_back(std::lround(cursor.time() / kStep));
    }
    std::vector<long> expected;
    for (long i = 65531; i <= 65540; ++i)
        expected.push_back(i);
    EXPECT_EQ(samples, expected);

    // Named parts of channels 3 and 13 stay apart.
    const PartFileLookup three = lookupChannelPartFiles(w.dir.path(), 3, "V", true, 0, 1, true);
    EXPECT_EQ(three.files, QStringList{w.dir.path() + "/CHANNEL_3_V.0_0"});

    // start then wait, so the checks run after the handler has finished; deleting channel 3 also
    // takes its section out of Record.dat, as the second read shows, while channel 13's named part
    // stays.
    DeleteFilesHandler handler(w.dir.path());
    handler.setFinishPause(0);
    handler.addFile("CHANNEL_3_V", "3", true);
    handler.start();
    handler.wait();
    EXPECT_EQ(handler.error(), 0);
    EXPECT_FALSE(QFile::exists(w.dir.path() + "/CHANNEL_3_V.0_0"));
    EXPECT_TRUE(QFile::exists(w.dir.path() + "/CHANNEL_13_V.0_0"));

    ASSERT_FALSE(data.readRecordFile(recordPath));
    EXPECT_EQ(data.parseChannels(), 2);
    EXPECT_EQ(data.sectionNames(), (std::vector<std::string>{"CHANNEL_1", "CHANNEL_13"}));
    EXPECT_EQ(lookupChannelPartFiles(w.dir.path(), 13, "V", true, 0, 1, true).files,
              QStringList{w.dir.path() + "/CHANNEL_13_V.0_0"});
    EXPECT_TRUE(lookupChannelPartFiles(w.dir.path(), 3, "V", true, 0, 1, true).files.isEmpty());
}
