#pragma once

#include "recording/loading/recorddata.h"
#include "recording/loading/shownlevels.h"
#include "recording/output/recordingoutput.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>

#include <map>
#include <string>
#include <vector>

namespace lodtest {

// Sample i of channel c: time 1 = i / 2 (exact in binary), time 2 = 1.33e9 +
// time 1, value = c * 1000 + i / 4, range code = i % 13.
inline double time1Of(long long i) { return double(i) * 0.5; }
inline double time2Of(long long i) { return 1.33e9 + time1Of(i); }
inline double valueOf(int channel, long long i) { return channel * 1000.0 + double(i) * 0.25; }
inline int codeOf(long long i) { return int(i % 13); }

using Channels = std::map<int, long long>;

// A recording folder written by the import's channel writers: the given
// channels with their sample counts, samples of all channels interleaved.
struct Recording
{
    QTemporaryDir dir;
    QString folder; // with a trailing "/"

    explicit Recording(const std::map<int, long long> &samples, const std::string &unit = "V")
    {
        folder = dir.path() + QLatin1Char('/');
        recording::RecordingOutput out;
        if (!out.setDestination(dir.path()))
            return;
        long long most = 0;
        for (const auto &c : samples) {
            out.names[size_t(c.first)] = "Voltage " + std::to_string(c.first);
            out.units[size_t(c.first)] = unit;
            most = std::max(most, c.second);
        }
        for (long long i = 0; i < most; ++i) {
            for (const auto &c : samples) {
                if (i < c.second)
                    out.addSample(c.first, time1Of(i), time2Of(i), valueOf(c.first, i), codeOf(i));
            }
        }
        out.closeChannelWriters();
        out.writeRecordDat("ENG");
    }

    QString path(const std::string &name) const { return recording::joinFolder(folder, name); }
    bool exists(const std::string &name) const { return QFile::exists(path(name)); }

    // Every file of the folder with its bytes.
    QMap<QString, QByteArray> snapshot() const
    {
        QMap<QString, QByteArray> files;
        for (const QFileInfo &info : QDir(dir.path()).entryInfoList(QDir::Files | QDir::Hidden)) {
            QFile f(info.filePath());
            if (f.open(QIODevice::ReadOnly))
                files.insert(info.fileName(), f.readAll());
        }
        return files;
    }
};

// What the view keeps beside an index the tests load from: the level each
// channel is shown at, each slot's range codes.
inline lod::ShownLevels &shownOf(const RecordData &d)
{
    static std::map<const RecordData *, lod::ShownLevels> shown;
    return shown[&d];
}

// As a view shows a recording anew: every channel at its overview level, no slot's codes.
inline void showAnew(const RecordData &d)
{
    shownOf(d) = lod::ShownLevels();
    shownOf(d).reset(d);
}

// The recording opened as the plot opens it.
struct Opened
{
    RecordData data;
    PartFileIndex index;
    PartFileIndex::BuildResult built;

    explicit Opened(const Recording &r)
    {
        data.readRecordFile(r.folder + "Record.dat");
        data.parseChannels();
        showAnew(data);
        built = index.build(r.folder);
    }
};

} // namespace lodtest
