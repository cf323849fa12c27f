#pragma once

#include "mainwindow_fixture.h"

#include "plot/framework/plotcurve.h"
#include "plot/plotview_p.h"
#include "recording/output/channelwriter.h"
#include "recording/output/deletefileshandler.h"
#include "recording/output/recordingswap.h"
#include "recording/loading/recorddata.h"
#include "recording/format/recordingformat.h"

#include <QElapsedTimer>
#include <QKeyEvent>

#include <string>
#include <vector>

// Reaches the deletion and lookup state of the plot view.
struct DeletionProbe
{
    static DeleteFilesHandler *handler(MainWindow &w) { return w.openRecording()->m_deletion; }
    static QString recordFilePath(MainWindow &w) { return w.openRecording()->folder().indexFile(); }
    static QStringList descriptionLines(MainWindow &w) { return w.openRecording()->descriptionLines(); }
    static const GraphicConfig *storedView(MainWindow &w) { return w.openRecording()->storedView(); }
    static const RecordData *recordData(MainWindow &w) { return &w.openRecording()->index(); }
    static void setExplorerPath(MainWindow &w, const QString &path) { MainWindowProbe::explorerPath(w) = path; }
    // One curve of the plot's table: channel, unit and samples (x only matters).
    static void addCurve(MainWindow &w, int channel, const QString &unit, const QVector<double> &x)
    {
        PlotView &v = *w.plotView();
        auto *curve = new evplot::QwtPlotCurve;
        curve->setSamples(x, QVector<double>(x.size(), 0.0));
        CurveRecord record;
        record.curve = curve;
        record.channel = channel;
        record.unit = unit;
        v.d->m_curves.append(record);
    }
    static void clearCurves(MainWindow &w)
    {
        PlotView &v = *w.plotView();
        qDeleteAll(v.d->m_curves.takeAll());
    }
    static void setXAxisInSeconds(MainWindow &w, bool on) { w.plotView()->d->m_xAxisInSeconds = on; }
};

// A recording folder written by the channel writers: plain part files, each
// channel named "Ch<n>" with unit V; the dictionary is written as the import
// writes it. Time 2 starts at kBase, time 1 at 0, one sample per 10 ms.
struct WrittenRecording
{
    static constexpr double kBase = 1372928700.0;
    static constexpr double kStep = 0.01;

    struct Channel
    {
        int number;
        int samples;
        bool named = false;
        // The value of sample i; none: the channel number plus i % 5.
        double (*value)(int channel, int i) = nullptr;
    };

    explicit WrittenRecording(const QString &folder, const std::vector<Channel> &channels)
        : folder(folder)
    {
        const QString f = folder;
        recording::OutputFile dict;
        EXPECT_TRUE(dict.open(recording::joinFolder(f, recording::kDictFileName), true));
        std::string record = "[Language]\r\nLang=ENG\r\n\r\n[Channel]\r\n";
        for (const Channel &c : channels)
            record += "CH" + std::to_string(c.number) + "=CHANNEL_" + std::to_string(c.number) + "\r\n";
        record += "\r\n";
        for (const Channel &c : channels) {
            recording::ChannelWriter writer(c.number, f, "V", &dict, c.named);
            for (int i = 0; i < c.samples; ++i)
                EXPECT_EQ(writer.addSample(i * kStep, kBase + i * kStep, c.value ? c.value(c.number, i) : c.number + i % 5,
                                           -1, false),
                          0);
            EXPECT_TRUE(writer.close());
            recording::appendChannelSections(record, recording::sectionName(c.number), nameOf(c.number), "V",
                                             writer.levelLines());
        }
        EXPECT_TRUE(dict.close());
        EXPECT_TRUE(testutil::writeFile(folder + "/Record.dat", QByteArray(record.data(), int(record.size()))));
    }

    static std::string nameOf(int channel) { return "Ch" + std::to_string(channel); }
    QString recordPath() const { return folder + QStringLiteral("/Record.dat"); }

    QString folder;
};

// The hidden folder of an import that replaces folder's recording, as its
// swap names it, with the new recording (incoming) in it: the earlier files
// go to its ".earlier" folder as the swap moves them. Empty on failure.
inline QString swapFolderWith(const QString &folder, const std::vector<WrittenRecording::Channel> &incoming)
{
    const recording::AsideFolder aside = recording::makeAsideFolder(folder);
    EXPECT_FALSE(aside.path.isEmpty()) << aside.error.toStdString();
    if (aside.path.isEmpty())
        return QString();
    WrittenRecording written(aside.path, incoming);
    const QString swap = folder + QStringLiteral("/.evrin-swap-") + QFileInfo(aside.path).fileName().mid(14);
    EXPECT_TRUE(QDir().rename(aside.path, swap));
    return swap;
}

// Spins the event loop until the condition holds or the time is up.
template <typename Condition>
bool waitFor(Condition condition, int milliseconds = 120000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > milliseconds)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}
