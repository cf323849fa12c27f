// What the export tests of this folder export: a recording of one channel
// for the trace export, and two curves held in memory for the text and
// DIAdem exports.
#pragma once

#include "common/testutil.h"
#include "export/channelexport.h"
#include "recording/format/recordingformat.h"
#include "recording/loading/partfilelookup.h"
#include "recording/output/channelwriter.h"
#include "recording/output/outputfile.h"

#include <QDateTime>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace exportsources {

constexpr double kStart = 1372928700.0;

// A recording of one channel, 40 samples, in a folder of its own.
struct TraceSource
{
    QTemporaryDir dir;
    QStringList parts;
    TraceSource()
    {
        recording::OutputFile dict;
        EXPECT_TRUE(dict.open(recording::joinFolder(dir.path(), recording::kDictFileName), true));
        {
            recording::ChannelWriter writer(1, dir.path(), "A", &dict, true);
            for (int i = 0; i < 40; ++i)
                EXPECT_EQ(writer.addSample(i * 0.01, kStart + i * 0.01, 0.25 * i, -1, false), 0);
            EXPECT_TRUE(writer.close());
        }
        EXPECT_TRUE(dict.close());
        const auto entries = loadPartFileDictionary(dir.filePath("Dict.lib"));
        parts = selectChannelPartFiles(*entries, dir.path(), 1, "A", true, 0, 1, true);
    }
};

// Two curves held in memory, as text files of two lines each or DIAdem's
// header and data file of each; `base` tells one export's values from another's.
inline channelexport::Job twoCurves(const QString &folder, double base)
{
    channelexport::Job job;
    job.destFolder = folder;
    job.source = channelexport::Source::ShownPoints;
    job.linesPerFile = 2;
    job.shownUpper = 1e12;
    job.zone = QTimeZone("Europe/Berlin");
    job.now = QDateTime(QDate(2026, 12, 12), QTime(23, 45, 6));
    for (int c = 0; c < 2; ++c) {
        channelexport::Curve curve;
        curve.index = c;
        curve.title = c == 0 ? QStringLiteral("U") : QStringLiteral("W");
        curve.temporary = true;
        for (int i = 0; i < 4 - c; ++i) {
            curve.x.push_back(kStart + i);
            curve.y.push_back(base + 100 * c + i * 0.5);
        }
        job.curves.push_back(curve);
    }
    return job;
}

} // namespace exportsources
