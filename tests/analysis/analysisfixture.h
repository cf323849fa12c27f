#pragma once

// Recording folders for the analysis tests, written by our own CSV import.
#include "common/testutil.h"
#include "recording/import/clogobj.h"
#include "recording/loading/partfilelookup.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace analysistest {

using testutil::columnWords;

// Imports a ";" table (first column the time) into a new folder; channel k
// is column k + 1.
struct ImportedRecording
{
    QTemporaryDir source;
    QTemporaryDir folder;
    int code = 99;

    explicit ImportedRecording(const QByteArray &table)
    {
        const QString file = source.filePath(QStringLiteral("table.csv"));
        EXPECT_TRUE(testutil::writeFile(file, table));
        CLogObj job;
        job.setDestination(folder.path());
        job.setJob(0, file, CLogObj::CsvJob);
        job.setColumnNames(columnWords());
        job.setLanguage("ENG");
        QSignalSpy finished(&job, &CLogObj::finishedCSV);
        job.runJob();
        EXPECT_EQ(finished.count(), 1);
        if (finished.count() == 1)
            code = finished.at(0).at(1).toInt();
        EXPECT_EQ(code, 0);
    }

    // The level-0 part files of a channel for [start, end] on the x time.
    QStringList files(int channel, const std::string &unit, double start, double end, bool xInSeconds) const
    {
        return lookupChannelPartFiles(folder.path(), channel, unit, false, start, end, xInSeconds).files;
    }
    QString path(const QString &name) const { return folder.filePath(name); }
};

} // namespace analysistest
