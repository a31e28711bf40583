// The SDL output against SDL's own drivers: the dummy driver stands for a device that opens, an
// unknown driver name for a machine without sound.

#include "platform/audio/SdlAudioOutput.h"
#include "platform/core/DeviceLog.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

using namespace sk;

TEST(SdlAudioOutput, WithoutADeviceItLogsAndDiscards) {
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    DeviceLog log;
    log.setEcho(false);
    SdlAudioOutput out(&log);
    EXPECT_FALSE(out.isOpen());
    EXPECT_TRUE(log.contains("sound is off"));
    std::vector<float> frame(1600, 0.5f);
    out.write(frame.data(), 800);
    out.setPaused(true);
    EXPECT_EQ(out.framesDropped(), 0u);
}

TEST(SdlAudioOutput, QueueIsToppedUpAndBounded) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    DeviceLog log;
    log.setEcho(false);
    SdlAudioOutput out(&log);
    if (!out.isOpen()) {
        GTEST_SKIP() << "SDL has no dummy audio driver here: " << log.lines().back();
    }
    std::vector<float> frame(1600, 0.25f);
    out.write(frame.data(), 800); // empty queue: topped up with silence to 75 ms
    EXPECT_EQ(out.framesPadded(), 3600u - 800u);
    // Frames far faster than the device plays them: the queue stops growing at 125 ms.
    for (int i = 0; i < 40; ++i) {
        out.write(frame.data(), 800);
    }
    EXPECT_GT(out.framesDropped(), 0u);
    EXPECT_LE(out.framesDropped(), 41u * 800u - (6000u - 3600u));
}
