#pragma once

#include "recording/output/recordingoutput.h"
#include "recordingtestutil.h"

#include <gtest/gtest.h>

namespace rectest {

// Channel 0 with five samples in its part files (time 1 from 10 s, time 2
// from start), as an import leaves it. With silentChannel3 also channel 3,
// announced but silent: its dictionary line carries the times 0.
inline void makeSmallRecording(const Folder &folder, double start, bool silentChannel3)
{
    recording::RecordingOutput out;
    ASSERT_TRUE(out.setDestination(folder.path()));
    out.names[0] = "Current";
    out.units[0] = "A";
    if (silentChannel3) {
        out.names[3] = "Voltage";
        out.units[3] = "V";
        out.sections[3] = "CHANNEL_3";
    }
    for (int k = 0; k < 5; ++k)
        ASSERT_EQ(out.addSample(0, 10 + k, start + k, k, 1), 0);
    ASSERT_TRUE(out.closeChannelWriters());
    ASSERT_EQ(out.writeRecordDat("ENG"), 0);
}

} // namespace rectest
