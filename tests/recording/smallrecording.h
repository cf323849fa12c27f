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

// A current (channel 0, in A) and a voltage (channel 5, in V, in a section of
// its own) of `samples` samples each, time 1 from 10 s and time 2 from
// `start`: sample k is currentStep * k and -voltageStep * k.
inline void makeTwoChannelRecording(const QString &folder, const char *currentName, const char *voltageName,
                                    int samples, double start, int currentStep, int voltageStep)
{
    recording::RecordingOutput out;
    ASSERT_TRUE(out.setDestination(folder));
    out.names[0] = currentName;
    out.units[0] = "A";
    out.names[5] = voltageName;
    out.units[5] = "V";
    out.sections[5] = "CHANNEL_5";
    for (int k = 0; k < samples; ++k) {
        ASSERT_EQ(out.addSample(0, 10 + k, start + k, currentStep * k, 1), 0);
        ASSERT_EQ(out.addSample(5, 10 + k, start + k, -voltageStep * k, 1), 0);
    }
    ASSERT_TRUE(out.closeChannelWriters());
    ASSERT_EQ(out.writeRecordDat("ENG"), 0);
}

} // namespace rectest
