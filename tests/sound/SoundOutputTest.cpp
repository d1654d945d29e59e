// Where mixed sound goes: the SDL device (the dummy driver pulls blocks on its own thread), the silent fallback
// when no device opens, and the lockstep output's frame count on the fixed clock.
#include "platform/IAudioOutput.h"
#include "platform/IClock.h"
#include "sound/CSoundOutput.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <string>

namespace orvinta {
namespace {

// Sets an environment variable for the test's duration.
class CScopedEnv {
public:
    CScopedEnv(const char* name, const char* value) : m_name(name) {
        if (const char* old = std::getenv(name))
            m_old = old, m_had = true;
        setenv(name, value, 1);
    }
    ~CScopedEnv() {
        if (m_had)
            setenv(m_name, m_old.c_str(), 1);
        else
            unsetenv(m_name);
    }

private:
    const char* m_name;
    std::string m_old;
    bool m_had = false;
};

TEST(SoundOutput, WithoutADeviceTheGameRunsSilentInLockstep) {
    CScopedEnv driver("SDL_AUDIODRIVER", "no-such-driver");
    std::string error;
    std::unique_ptr<CSoundOutput> output = CSoundOutput::OpenDevice(error);
    ASSERT_TRUE(output);
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(output->IsLockstep()) << "sounds still end on the clock, so waits for them do not hang";
}

TEST(SoundOutput, DummyDevicePullsBlocksFromTheRenderFunction) {
    CScopedEnv driver("SDL_AUDIODRIVER", "dummy");
    std::string error;
    std::unique_ptr<IAudioOutput> device = OpenSdlAudioOutput(error);
    ASSERT_TRUE(device) << error;
    EXPECT_GT(device->GetRate(), 0);
    std::promise<int> firstBlock;
    std::atomic<bool> signalled{false};
    device->Start([&](int16_t* out, int frames) {
        std::fill(out, out + 2 * frames, int16_t(0));
        if (!signalled.exchange(true))
            firstBlock.set_value(frames);
    });
    std::future<int> frames = firstBlock.get_future();
    // The device thread runs on its own; this waits for it (it does not time anything).
    ASSERT_EQ(frames.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_EQ(frames.get(), device->GetBlockFrames());
    device->Stop();
}

TEST(SoundOutput, LockstepMixesExactlyTheClocksTime) {
    std::unique_ptr<CSoundOutput> output = CSoundOutput::OpenLockstep({});
    CFixedClock clock(1);
    for (int frame = 0; frame <= 60; ++frame) {
        output->Advance(clock.Now());
        clock.AdvanceFrame();
    }
    EXPECT_EQ(output->GetMixedFrames(), 44100u) << "60 frames of 1000/60 ms: one second, no drift";
}

} // namespace
} // namespace orvinta
