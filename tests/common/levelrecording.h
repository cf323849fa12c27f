#pragma once

// A recording written by the import's writers, for the tests that every
// recorded sample is read: channels 0 and 1 with unit V, sample i at
// time 1 = first + i * step and time 2 = kBase + time 1. The values swing so
// that a block's extremes lie inside it: a coarser level then starts after
// level 0's first sample and ends before its last, as real signals do.
#include "recording/output/recordingoutput.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace levelrec {

constexpr double kBase = 1372928700.0;

struct Case
{
    const char *name;
    long long samples;
    double first; // time 1 of sample 0
    int parts;    // level-0 part files the case must have
    bool coarser; // the case must have a coarser level
};

inline double valueOf(int channel, long long i)
{
    // Peaks in the middle of each 17-sample block, troughs a few after.
    return channel * 100.0 + double((i * 7 + 5) % 17) - double((i * 3) % 11) * 0.5;
}

struct LevelRecording
{
    QTemporaryDir dir;
    QString folder; // with a trailing "/"
    long long samples;
    double first;
    double step;

    LevelRecording(long long samples, double first, double step = 0.01)
        : samples(samples), first(first), step(step)
    {
        folder = dir.path() + QLatin1Char('/');
        recording::RecordingOutput out;
        if (!out.setDestination(dir.path()))
            return;
        for (int c = 0; c < 2; ++c) {
            out.names[size_t(c)] = "U" + std::to_string(c);
            out.units[size_t(c)] = "V";
        }
        for (long long i = 0; i < samples; ++i)
            for (int c = 0; c < 2; ++c)
                out.addSample(c, time1Of(i), kBase + time1Of(i), valueOf(c, i), 0);
        out.closeChannelWriters();
        out.writeRecordDat("ENG");
    }

    double time1Of(long long i) const { return first + double(i) * step; }

    QString path(const std::string &name) const { return recording::joinFolder(folder, name); }
    QString recordPath() const { return path("Record.dat"); }
    bool named() const { return QFile::exists(path("CHANNEL_0_V.0_0")); }
    std::string stem(int channel) const
    {
        return "CHANNEL_" + std::to_string(channel) + (named() ? "_V" : "");
    }
    bool hasPart(int channel, int level, int part) const
    {
        return QFile::exists(path(stem(channel) + "." + std::to_string(level) + "_" + std::to_string(part)));
    }
    int partCount(int channel, int level) const
    {
        int n = 0;
        while (hasPart(channel, level, n))
            ++n;
        return n;
    }

    // "Lines=" of a channel's level 0 in "Record.dat".
    long long recordedLines(int channel) const
    {
        QFile f(recordPath());
        if (!f.open(QIODevice::ReadOnly))
            return -1;
        const QByteArray text = f.readAll();
        const int section = text.indexOf("[CHANNEL_" + QByteArray::number(channel) + "]");
        const int at = section < 0 ? -1 : text.indexOf("Lines=", section);
        return at < 0 ? -1 : std::atoll(text.constData() + at + 6);
    }

    // A sample's times as the part files hold them (their text, read back).
    double writtenTime1(long long i) const { return written("%.11f", time1Of(i)); }
    double writtenTime2(long long i) const { return written("%.12f", kBase + time1Of(i)); }
    static double written(const char *format, double t)
    {
        char text[64];
        std::snprintf(text, sizeof text, format, t);
        return std::strtod(text, nullptr);
    }
};

// The cases: 200,000 samples (four parts and a coarser level) starting at
// 0.010 s as imports from a logger do, and at 0; fewer samples without a
// coarser level, in one part and in two.
inline const Case kCases[] = {
    {"levels_first_at_10ms", 200000, 0.01, 4, true},
    {"levels_first_at_0", 200000, 0.0, 4, true},
    {"no_levels_two_parts", 70000, 0.01, 2, false},
    {"no_levels_one_part_at_0", 5000, 0.0, 1, false},
};

} // namespace levelrec
