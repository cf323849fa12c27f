// The window's polarity inversion of channels whose part files carry a unit
// with a Latin-1 letter outside ASCII ("CHANNEL_2_°C.0_0"): the job finds and
// rewrites them, and a job that finds no file says so.
#include "modal_driver.h"
#include "plotview_fixture.h"
#include "plotview_probe.h"

#include "common/testutil.h"
#include "core/translation.h"
#include "plot/changepolarityinfileshandler.h"
#include "plot/openrecording.h"
#include "recording/format/partline.h"

#include <QSignalSpy>

namespace {

struct UnitChannel
{
    int number;
    const char *unit; // Latin-1, as the index holds it
};

// "°C", "µA", "m³" and a plain one beside them.
const UnitChannel kUnitChannels[] = {{2, "\xB0" "C"}, {3, "\xB5" "A"}, {4, "m\xB3"}, {5, "V"}};

// A recording written by the import's writers, every channel in the
// unit-named form; sample i of channel c is c + i % 7 + 1 (never 0).
QString writeUnitRecording(const QString &folder)
{
    recording::OutputFile dict;
    EXPECT_TRUE(dict.open(recording::joinFolder(folder, recording::kDictFileName), true));
    std::string record = "[Language]\r\nLang=ENG\r\n\r\n[Channel]\r\n";
    for (const UnitChannel &c : kUnitChannels)
        record += "CH" + std::to_string(c.number) + "=CHANNEL_" + std::to_string(c.number) + "\r\n";
    record += "\r\n";
    for (const UnitChannel &c : kUnitChannels) {
        recording::ChannelWriter writer(c.number, folder, c.unit, &dict, true);
        for (int i = 0; i < 300; ++i)
            EXPECT_EQ(writer.addSample(i * 0.01, 1372928700.0 + i * 0.01, c.number + i % 7 + 1, -1, false), 0);
        EXPECT_TRUE(writer.close());
        recording::appendChannelSections(record, recording::sectionName(c.number), "Ch" + std::to_string(c.number),
                                         c.unit, writer.levelLines());
    }
    EXPECT_TRUE(dict.close());
    EXPECT_TRUE(testutil::writeFile(folder + "/Record.dat", QByteArray(record.data(), int(record.size()))));
    return folder + QStringLiteral("/Record.dat");
}

// The values of every part file of the folder whose stem is the channel's.
QMap<QString, QVector<double>> valuesOf(const QString &folder, const UnitChannel &c)
{
    const QString stem = recording::joinFolder(QString(), "CHANNEL_" + std::to_string(c.number) + '_' + c.unit);
    QMap<QString, QVector<double>> out;
    for (const QString &name : QDir(folder).entryList({stem + QStringLiteral(".*")}, QDir::Files)) {
        const QByteArray text = testutil::readFile(folder + QLatin1Char('/') + name);
        QVector<double> values;
        const char *p = text.constData();
        const char *end = p + text.size();
        while (p < end) {
            const char *e = nullptr;
            const char *next = recording::splitLine(p, end, &e);
            double fields[3];
            if (recording::readChannelLine(p, e, fields) == recording::LineKind::Sample)
                values << fields[2];
            p = next;
        }
        out[name] = values;
    }
    return out;
}

} // namespace

class PolarityUnitsTest : public PlotViewTest
{
protected:
    void SetUp() override
    {
        PlotViewTest::SetUp();
        folder = recordings.path() + QStringLiteral("/rec");
        ASSERT_TRUE(QDir().mkpath(folder));
        record = writeUnitRecording(folder);
        for (const UnitChannel &c : kUnitChannels) {
            before[c.number] = valuesOf(folder, c);
            ASSERT_FALSE(before[c.number].isEmpty()) << c.unit;
        }
    }

    QString folder;
    QString record;
    QMap<int, QMap<QString, QVector<double>>> before;
};

// The user ticks the boxes of the three channels and answers Yes: every part
// file of theirs (all levels) holds the values negated, the plain channel's
// are as they were, and the window says it is done.
TEST_F(PolarityUnitsTest, ChannelsWithALatin1UnitAreInvertedInTheirFiles)
{
    auto w = startWithView();
    w->plotView()->openRecordInPlot(record);
    settle();
    ASSERT_EQ(PlotViewProbe::curveCount(*w), int(std::size(kUnitChannels)));
    ASSERT_TRUE(w->openRecording()->namedChannelFiles());
    QVector<bool> boxes;
    for (int k = 0; k < PlotViewProbe::curveCount(*w); ++k)
        boxes << (PlotViewProbe::table(*w).channel(k) != 5);

    QSignalSpy finished(w->openRecording(), &OpenRecording::inversionFinished);
    ModalDriver driver;
    driver.answer = QMessageBox::Yes;
    PlotViewProbe::applyPolarity(*w, boxes);
    ASSERT_TRUE(waitFor([&] { return !finished.isEmpty(); }));
    settle();
    EXPECT_EQ(finished.at(0).at(0).toInt(), 0);
    ASSERT_TRUE(waitFor([&] { return driver.boxes.contains(tk("Tk:Evrin-Viewer:CHANGIN_POLARITY_ERROR_OK")); }))
        << driver.boxes.join(QLatin1Char('\n')).toStdString();

    for (const UnitChannel &c : kUnitChannels) {
        const auto after = valuesOf(folder, c);
        ASSERT_EQ(after.keys(), before[c.number].keys()) << c.unit;
        for (auto it = after.constBegin(); it != after.constEnd(); ++it) {
            const QVector<double> &was = before[c.number][it.key()];
            ASSERT_EQ(it.value().size(), was.size()) << it.key().toStdString();
            for (int i = 0; i < was.size(); ++i)
                ASSERT_EQ(it.value().at(i), c.number == 5 ? was.at(i) : -was.at(i)) << it.key().toStdString() << " " << i;
        }
    }
}

// A channel the job finds no part file of: the user is told nothing was
// changed, in place of a silent end.
TEST_F(PolarityUnitsTest, AJobThatFindsNoFileSaysSo)
{
    auto w = startWithView();
    w->plotView()->openRecordInPlot(record);
    settle();
    QSignalSpy finished(w->openRecording(), &OpenRecording::inversionFinished);
    ModalDriver driver;
    ASSERT_TRUE(w->openRecording()->invertChannels({9}));
    ASSERT_TRUE(waitFor([&] { return !finished.isEmpty() && !driver.boxes.isEmpty(); }));
    EXPECT_EQ(finished.at(0).at(0).toInt(), int(ChangePolarityInFilesHandler::NothingSelected));
    EXPECT_TRUE(driver.boxes.last().startsWith(tk("Tk:Evrin-Viewer:POLARITY_NO_FILES").section(QLatin1Char('%'), 0, 0)))
        << driver.boxes.last().toStdString();
    for (const UnitChannel &c : kUnitChannels)
        EXPECT_EQ(valuesOf(folder, c), before[c.number]) << c.unit;
}
