#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <string>
#include <vector>

// In-memory picture of the recording that is open in the plot: the lines of
// its "Record.dat", the channel sections as parallel tables, the level shown
// per channel and the per-curve-slot level histories and range codes.
class RecordData
{
public:
    RecordData();
    ~RecordData();

    RecordData(const RecordData &) = delete;
    RecordData &operator=(const RecordData &) = delete;
};
