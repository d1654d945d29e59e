// The player's buffer handling on a fake device (end countdown, completion, static and streaming buffers, loop
// rewinds), the level formulas, the mixer's gains, pans and rate conversion, and the channel manager's fades on a
// stepped clock.
#include "media/sound/CMixer.h"
#include "media/sound/CSoundManager.h"
#include "media/sound/CSoundPlayer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace orvinta {
namespace {

// 16-bit PCM in memory; every frame's samples hold the frame number (mod 32768), so any gap or repeat shows.
class CRampSound final : public ISound {
public:
    // Fills frame f with the value f % 32768 on every channel, interleaved; for example, 100
    // stereo frames make 200 samples, or 400 bytes, which is what GetDataSize reports.
    CRampSound(int frames, int channels = 2, int rate = 44100) : m_channels(channels), m_rate(rate) {
        for (int f = 0; f < frames; ++f)
            for (int c = 0; c < channels; ++c)
                m_samples.push_back(static_cast<int16_t>(f % 32768));
    }
    bool Open(std::shared_ptr<CFile>) override { return false; }
    void LoadToMemory() override {}
    // Gets its count by clamping the request to the bytes still unread and rounding down to a
    // multiple of GetBlockAlign(). With stereo 16-bit, a request for 1001 bytes yields 1000. At
    // the end it returns 0, and a negative request also yields 0.
    int Read(void* buffer, int bytes) override {
        const int left = static_cast<int>(m_samples.size() * 2) - m_position;
        const int n = std::max(0, std::min(bytes, left)) / GetBlockAlign() * GetBlockAlign();
        std::memcpy(buffer, reinterpret_cast<const uint8_t*>(m_samples.data()) + m_position, size_t(n));
        m_position += n;
        return n;
    }
    // Counting rewinds lets the streaming tests check how often the player restarted the sound.
    void Rewind() override {
        m_position = 0;
        ++m_rewinds;
    }
    int GetSampleRate() const override { return m_rate; }
    int GetBitsPerSample() const override { return 16; }
    int GetChannels() const override { return m_channels; }
    int GetDataSize() const override { return static_cast<int>(m_samples.size() * 2); }
    // Reports only the pretended loop size; Read keeps delivering the main ramp and no loop
    // samples.
    int GetLoopDataSize() const override { return m_loopBytes; }
    int m_rewinds = 0;
    int m_loopBytes = 0; // a loop part the test pretends to have

private:
    std::vector<int16_t> m_samples;
    int m_channels;
    int m_rate;
    int m_position = 0;
};

// A device buffer whose play cursor and playing state the test moves by hand.
class CFakeBuffer final : public ISoundBuffer {
public:
    // The bytes start zeroed, so any part the player never writes reads back as silence.
    explicit CFakeBuffer(int bytes) : m_data(size_t(bytes)) {}
    int GetSize() const override { return int(m_data.size()); }
    // Counts every lock and returns null when the range runs past the end, so an out-of-range lock
    // by the player shows up as a null pointer.
    uint8_t* Lock(int offset, int bytes) override {
        ++m_locks;
        return size_t(offset) + size_t(bytes) <= m_data.size() ? m_data.data() + offset : nullptr;
    }
    void Unlock(int, int) override {}
    void SetLoopStart(int offset) override { m_loopStart = offset; }
    // Records the loop flag and counts starts, so tests can see whether a looping static sound was
    // restarted. It returns false, the success value the tests expect from Play.
    bool Play(bool loop) override {
        m_playing = true;
        m_looping = loop;
        ++m_plays;
        return false;
    }
    void Stop() override { m_playing = false; }
    void SetCurrentPosition(int offset) override { m_cursor = offset; }
    int GetCurrentPosition() const override { return m_cursor; }
    bool IsPlaying() const override { return m_playing; }
    void SetVolume(int v) override { m_volume = v; }
    void SetPan(int p) override { m_pan = p; }
    // Reads the first 16-bit sample of a frame at a 4-byte stride, so it fits only 16-bit stereo
    // data such as CRampSound's default.
    int16_t Frame(int frame) const {
        int16_t s;
        std::memcpy(&s, m_data.data() + size_t(frame) * 4, 2);
        return s;
    }

    std::vector<uint8_t> m_data;
    int m_cursor = 0;
    bool m_playing = false;
    bool m_looping = false;
    int m_plays = 0;
    int m_locks = 0;
    int m_loopStart = 0;
    int m_volume = 0;
    int m_pan = 0;
};

class CFakeDevice final : public ISoundDevice {
public:
    // Hands ownership of the buffer to the caller but keeps a raw pointer to it; m_last points at
    // the buffer made by the latest Open.
    std::unique_ptr<ISoundBuffer> CreateBuffer(const SPcmFormat&, int bytes) override {
        auto buffer = std::make_unique<CFakeBuffer>(bytes);
        m_last = buffer.get();
        return buffer;
    }
    CFakeBuffer* m_last = nullptr;
};

// The pan cases keep the sign and use the distance from full pan, so 500 maps to
// -2000*log10(500/1000) = 602. 1 maps to 1, ±999 maps to ±6000, and anything at or beyond ±1000
// maps to ±10000.
TEST(SoundLevels, VolumeAndPanInHundredthsOfADecibel) {
    // Expected values: round(2000 * log10(v / 1000)), computed outside (Python's math.log10).
    const struct {
        int value, volume;
    } volumes[] = {{1000, 0}, {2000, 0}, {999, -1}, {500, -602}, {250, -1204}, {100, -2000}, {1, -6000},
                   {0, -10000}, {-5, -10000}};
    for (const auto& c : volumes)
        EXPECT_EQ(VolumeToHundredthsDb(c.value), c.volume) << c.value;
    const struct {
        int value, pan;
    } pans[] = {{0, 0}, {-500, -602}, {500, 602}, {-1, -1}, {1, 1}, {-999, -6000}, {999, 6000},
                {-1000, -10000}, {1000, 10000}, {-3000, -10000}, {3000, 10000}};
    for (const auto& c : pans)
        EXPECT_EQ(PanToHundredthsDb(c.value), c.pan) << c.value;
}

TEST(SoundPlayer, ShortSoundEndsAfterTwoRefillsOfSilenceAndCompletesOnce) {
    auto device = std::make_shared<CFakeDevice>();
    CSoundPlayer player(device, [] { return 1234u; });
    auto sound = std::make_shared<CRampSound>(100); // 400 bytes, far less than one half
    ASSERT_FALSE(player.Open(sound, 100));         // half = 17640 bytes
    // 100 ms of 44100 Hz stereo 16-bit: 44100 * 4 * 0.1 = 17640 bytes per half, and the ring holds
    // two halves.
    ASSERT_EQ(player.GetHalfSize(), 17640);
    CFakeBuffer& buffer = *device->m_last;
    EXPECT_EQ(buffer.GetSize(), 2 * 17640);
    int completions = 0;
    player.SetCompletion([&] { ++completions; });
    ASSERT_FALSE(player.Play(false));
    // IsPlaying is 1 for a play-once and 2 for a looping play, as this test and the loop tests
    // expect.
    EXPECT_EQ(player.IsPlaying(), 1);
    // The start time is whatever the injected clock returned when Play ran.
    EXPECT_EQ(player.GetStartTime(), 1234u);
    EXPECT_TRUE(buffer.m_looping) << "streaming buffers always play looping";
    EXPECT_EQ(buffer.Frame(99), 99);
    EXPECT_EQ(buffer.Frame(100), 0) << "silence after the end";
    // Two halves of silence must be queued and played before a short sound counts as finished.
    EXPECT_EQ(player.GetEndCountdown(), 2);

    player.Update(); // cursor in the first half: the second half is refilled (silence)
    EXPECT_EQ(player.GetEndCountdown(), 1);
    player.Update(); // nothing to do while the cursor stays there
    EXPECT_EQ(player.GetEndCountdown(), 1);
    EXPECT_EQ(completions, 0);
    // One frame past the start of the second half, so the first half counts as fully played.
    buffer.m_cursor = 17640 + 4;
    player.Update(); // the first half has played: the countdown runs out
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(player.IsPlaying(), 0);
    // An Update after the stop must not fire the completion a second time.
    player.Update();
    EXPECT_EQ(completions, 1);
    EXPECT_TRUE(player.Play(false)) << "a stopped player is closed until it is opened again";
}

// 10 ms halves hold 441 frames each, and the 1000-frame sound is shorter than the frames played
// here. Nine halves, 3969 frames, cross the sound's end at frames 1000, 2000 and 3000, hence at
// least three rewinds.
TEST(SoundPlayer, StreamingLoopRefillsEachHalfContinuously) {
    auto device = std::make_shared<CFakeDevice>();
    CSoundPlayer player(device, {});
    auto sound = std::make_shared<CRampSound>(1000);
    ASSERT_FALSE(player.Open(sound, 10)); // half = 441 frames
    CFakeBuffer& buffer = *device->m_last;
    const int half = player.GetHalfSize() / 4;
    ASSERT_EQ(half, 441);
    ASSERT_FALSE(player.Play(true));
    EXPECT_EQ(player.IsPlaying(), 2);
    // Play the ring round several times; every refilled frame continues the ramp modulo the sound's length.
    int expected = 0;
    // Only the first half is checked after Play; each round below checks the half it refilled.
    for (int f = 0; f < half; ++f, ++expected)
        ASSERT_EQ(buffer.Frame(f), expected % 1000);
    for (int round = 0; round < 8; ++round) {
        const int filling = (round + 1) % 2; // the half the cursor is not in
        // Round 0 puts the cursor in half 0 and expects half 1 to be refilled with frames 441 to
        // 881. Round 1 puts it in half 1 and expects half 0 to get 882 to 1322, and so on.
        buffer.m_cursor = (round % 2) * half * 4;
        player.Update();
        for (int f = 0; f < half; ++f, ++expected)
            ASSERT_EQ(buffer.Frame(filling * half + f), expected % 1000) << "round " << round << " frame " << f;
    }
    EXPECT_GE(sound->m_rewinds, 3);
    EXPECT_EQ(player.IsPlaying(), 2);
}

// A length of -1 asks for a static buffer, which holds all 5000 frames (20000 bytes) at once. Its
// end is noticed when the device stops playing, not through a countdown.
TEST(SoundPlayer, StaticBufferHoldsTheWholeSound) {
    for (bool loop : {false, true}) {
        auto device = std::make_shared<CFakeDevice>();
        CSoundPlayer player(device, {});
        ASSERT_FALSE(player.Open(std::make_shared<CRampSound>(5000), -1));
        EXPECT_TRUE(player.IsStatic());
        CFakeBuffer& buffer = *device->m_last;
        EXPECT_EQ(buffer.GetSize(), 20000);
        int completions = 0;
        player.SetCompletion([&] { ++completions; });
        ASSERT_FALSE(player.Play(loop));
        EXPECT_EQ(buffer.m_looping, loop);
        EXPECT_EQ(buffer.Frame(4999), 4999);
        player.Update();
        EXPECT_EQ(completions, 0) << "still playing";
        buffer.m_playing = false; // the device reached the end
        player.Update();
        if (loop) {
            EXPECT_EQ(completions, 0);
            EXPECT_EQ(buffer.m_plays, 2) << "a looping static sound is started again";
            EXPECT_EQ(player.IsPlaying(), 2);
        } else {
            EXPECT_EQ(completions, 1);
            EXPECT_EQ(player.IsPlaying(), 0);
        }
    }
}

TEST(SoundPlayer, StaticBufferOfAnIntroAndLoopRepeatsOnlyTheLoopPart) {
    auto device = std::make_shared<CFakeDevice>();
    CSoundPlayer player(device, {});
    auto sound = std::make_shared<CRampSound>(300);
    sound->m_loopBytes = 4 * 200; // 300 frames of the main file, then 200 of the loop part
    ASSERT_FALSE(player.Open(sound, -1));
    // The buffer holds both parts: (300 + 200) frames * 4 bytes = 2000 bytes.
    EXPECT_EQ(device->m_last->GetSize(), 4 * 500);
    ASSERT_FALSE(player.Play(true));
    // When looping, the device repeats from byte 1200, where the loop part begins, so the intro
    // plays once.
    EXPECT_EQ(device->m_last->m_loopStart, 4 * 300);
    // Reopening replaces the buffer, so device->m_last now points at the new one.
    ASSERT_FALSE(player.Open(sound, -1));
    ASSERT_FALSE(player.Play(false));
    EXPECT_EQ(device->m_last->m_loopStart, 0) << "played once: nothing repeats";
    sound->m_loopBytes = 0;
    ASSERT_FALSE(player.Open(sound, -1));
    ASSERT_FALSE(player.Play(true));
    EXPECT_EQ(device->m_last->m_loopStart, 0) << "no loop part: the whole sound repeats";
}

TEST(SoundPlayer, ScriptBufferLengthsAreBounded) {
    auto device = std::make_shared<CFakeDevice>();
    CSoundPlayer player(device, {});
    ASSERT_FALSE(player.Open(std::make_shared<CRampSound>(10), 0));
    // 176400 is one second of 44100 Hz stereo 16-bit (44100 * 4 bytes).
    EXPECT_EQ(player.GetHalfSize(), 2 * 176400) << "0 ms means two seconds per half";
    ASSERT_FALSE(player.Open(std::make_shared<CRampSound>(10), 2000000000));
    EXPECT_EQ(player.GetHalfSize(), 30 * 176400) << "capped at half a minute";
    // For 7 ms of 11025 Hz mono 16-bit, 11025 * 2 * 0.007 = 154.35 bytes. The half must still come
    // out as whole 2-byte frames.
    ASSERT_FALSE(player.Open(std::make_shared<CRampSound>(10, 1, 11025), 7));
    EXPECT_EQ(player.GetHalfSize() % 2, 0) << "whole frames";
}

// ---- mixer ----

// A voice on its own mixer holding `frames` frames of the constant stereo sample (left, right).
std::unique_ptr<ISoundBuffer> ConstantVoice(CMixer& mixer, int left, int right, int frames, int rate = 44100,
                                            int channels = 2) {
    // Sized as frames times block align; the buffer is registered with this mixer as a voice.
    SPcmFormat format{channels, rate, 16};
    auto buffer = mixer.CreateBuffer(format, frames * format.GetBlockAlign());
    auto* data = reinterpret_cast<int16_t*>(buffer->Lock(0, buffer->GetSize()));
    for (int f = 0; f < frames; ++f) {
        data[f * channels] = static_cast<int16_t>(left);
        // Mono data gets only the left value; right is ignored.
        if (channels == 2)
            data[f * channels + 1] = static_cast<int16_t>(right);
    }
    buffer->Unlock(0, buffer->GetSize());
    return buffer;
}

TEST(SoundMixer, GainsFollowTheLevelsAndPanAttenuatesOnlyTheOtherSide) {
    const struct {
        int volume, pan;
    } cases[] = {{1000, 0}, {500, 0}, {500, -500}, {500, 500}, {1000, -1000}, {1000, 1000}, {250, 250}, {0, 0}};
    for (const auto& c : cases) {
        auto mixer = std::make_shared<CMixer>(44100);
        auto voice = ConstantVoice(*mixer, 20000, -20000, 4096);
        voice->SetVolume(VolumeToHundredthsDb(c.volume));
        voice->SetPan(PanToHundredthsDb(c.pan));
        ASSERT_FALSE(voice->Play(true));
        std::vector<int16_t> out(2 * 512);
        mixer->Mix(out.data(), 512);
        // Levels as a DirectSound-style mixer applies them: amplitude 10^(level / 2000), silence at -10000.
        auto amplitude = [](int level) { return level <= -10000 ? 0.0 : std::pow(10.0, level / 2000.0); };
        const int v = VolumeToHundredthsDb(c.volume), p = PanToHundredthsDb(c.pan);
        const double left = 20000 * amplitude(v) * (p > 0 ? amplitude(-p) : 1.0);
        const double right = -20000 * amplitude(v) * (p < 0 ? amplitude(p) : 1.0);
        EXPECT_NEAR(out[0], left, 1.0) << c.volume << "/" << c.pan;
        EXPECT_NEAR(out[1], right, 1.0) << c.volume << "/" << c.pan;
        // The last frame of the block equals the first, so gains are applied in full from the
        // first frame on.
        EXPECT_EQ(out[1022], out[0]);
        EXPECT_EQ(out[1023], out[1]);
    }
}

// Both voices are mixed into one output, so each expected value is a sum: the mono voice's 1000
// plus the 8-bit voice's 16384.
TEST(SoundMixer, FormatsRatesAndTheEndOfAOneShotVoice) {
    auto mixer = std::make_shared<CMixer>(44100);
    // Mono at half the device rate: each source frame lasts two device frames, on both sides.
    auto mono = ConstantVoice(*mixer, 1000, 0, 100, 22050, 1);
    ASSERT_FALSE(mono->Play(false));
    // 8-bit stereo at the device rate: unsigned 192 is +64, scaled to 16 bits.
    SPcmFormat u8{2, 44100, 8};
    auto bytes = mixer->CreateBuffer(u8, 2 * 50);
    // 192 - 128 = 64, and 64 shifted to 16 bits (64 * 256) is 16384.
    std::memset(bytes->Lock(0, 100), 192, 100);
    ASSERT_FALSE(bytes->Play(false));
    std::vector<int16_t> out(2 * 400);
    mixer->Mix(out.data(), 400);
    EXPECT_EQ(out[0], 1000 + 16384);
    EXPECT_EQ(out[1], 1000 + 16384);
    EXPECT_EQ(out[2 * 49], 1000 + 16384);
    // The 8-bit voice holds 50 frames, so from device frame 50 on only the mono voice remains.
    EXPECT_EQ(out[2 * 50], 1000) << "the 8-bit voice has ended";
    // The last mono frame is held, not faded towards silence, and the voice ends after 200 device frames.
    EXPECT_EQ(out[2 * 199], 1000);
    EXPECT_EQ(out[2 * 200], 0);
    EXPECT_FALSE(mono->IsPlaying());
    EXPECT_FALSE(bytes->IsPlaying());
    // The position is a byte offset: 100 mono 16-bit frames end at byte 200.
    EXPECT_EQ(mono->GetCurrentPosition(), 200) << "at the end of the buffer";
}

// A 22050 Hz voice on a 44100 Hz mixer advances half a source frame per output frame. Odd outputs
// are midpoints, such as 500 between 0 and 1000.
TEST(SoundMixer, LinearInterpolationBetweenFramesAndClipping) {
    auto mixer = std::make_shared<CMixer>(44100);
    SPcmFormat format{1, 22050, 16};
    auto voice = mixer->CreateBuffer(format, 2 * 4);
    const int16_t ramp[4] = {0, 1000, 2000, 3000};
    std::memcpy(voice->Lock(0, 8), ramp, 8);
    ASSERT_FALSE(voice->Play(true));
    std::vector<int16_t> out(2 * 8);
    mixer->Mix(out.data(), 8);
    // The final 1500 is the midpoint between frame 3 (3000) and frame 0 (0).
    const int16_t expected[8] = {0, 500, 1000, 1500, 2000, 2500, 3000, 1500}; // wraps to frame 0 when looping
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(out[2 * i], expected[i]) << i;
    auto loud1 = ConstantVoice(*mixer, 30000, -30000, 16);
    auto loud2 = ConstantVoice(*mixer, 30000, -30000, 16);
    ASSERT_FALSE(loud1->Play(true));
    ASSERT_FALSE(loud2->Play(true));
    // Stopping the ramp voice leaves only the two loud voices. Their sums of 60000 and -60000 must
    // clip to 32767 and -32768.
    voice->Stop();
    mixer->Mix(out.data(), 8);
    EXPECT_EQ(out[0], 32767);
    EXPECT_EQ(out[1], -32768);
}

TEST(SoundMixer, LoopingVoiceWrapsToItsLoopStart) {
    for (int rate : {44100, 22050}) {
        auto mixer = std::make_shared<CMixer>(44100);
        SPcmFormat format{1, rate, 16};
        auto voice = mixer->CreateBuffer(format, 2 * 8);
        const int16_t frames[8] = {0, 100, 200, 300, 400, 500, 600, 700};
        std::memcpy(voice->Lock(0, 16), frames, 16);
        // Byte 10 is mono 16-bit frame 5, so the loop repeats 500, 600, 700.
        voice->SetLoopStart(2 * 5);
        ASSERT_FALSE(voice->Play(true));
        // Checking every step-th output compares whole source frames at both rates.
        const int step = 44100 / rate;
        std::vector<int16_t> out(2 * 14 * step);
        mixer->Mix(out.data(), 14 * step);
        const int16_t expected[14] = {0, 100, 200, 300, 400, 500, 600, 700, 500, 600, 700, 500, 600, 700};
        for (int i = 0; i < 14; ++i)
            EXPECT_EQ(out[2 * i * step], expected[i]) << rate << " frame " << i;
        if (step == 2) {
            // Output 15 at 22050 Hz falls halfway from frame 7 (700) to the loop start frame 5
            // (500), giving 600.
            EXPECT_EQ(out[2 * (7 * 2 + 1)], 600) << "between the last frame and the loop start";
        }
    }
}

TEST(SoundMixer, PausedMixerHoldsItsVoices) {
    auto mixer = std::make_shared<CMixer>(44100);
    auto voice = ConstantVoice(*mixer, 100, 100, 1000);
    ASSERT_FALSE(voice->Play(false));
    std::vector<int16_t> out(2 * 100);
    // While paused, Mix writes silence and leaves every voice's position untouched.
    mixer->SetPaused(true);
    mixer->Mix(out.data(), 100);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(voice->GetCurrentPosition(), 0);
    mixer->SetPaused(false);
    mixer->Mix(out.data(), 100);
    EXPECT_EQ(out[0], 100);
    // 100 stereo 16-bit frames advance the byte position by 400.
    EXPECT_EQ(voice->GetCurrentPosition(), 400);
    // Destroying the buffer removes its voice from the mixer.
    voice.reset();
    EXPECT_EQ(mixer->GetVoiceCount(), 0u);
}

// ---- channel manager ----

class SoundManager : public ::testing::Test {
protected:
    void SetUp() override {
        m_mixer = std::make_shared<CMixer>(44100);
        // Player factory and manager share one clock that reads m_now, so each test moves time by
        // assigning m_now before Update.
        auto clock = [this] { return m_now; };
        m_factory = std::make_shared<CSoundPlayerFactory>(m_mixer, clock);
        m_manager = std::make_unique<CSoundManager>(m_factory, nullptr, clock);
    }
    int AddLooping() {
        // One second of ramp with 100 ms halves; a handle of 0 means the add failed.
        const int handle = m_manager->Add(std::make_shared<CRampSound>(44100), 100);
        EXPECT_NE(handle, 0);
        return handle;
    }
    // The linear tween equation with integer truncation, the way every integer tween of the engine moves.
    static int Tween(int from, int to, int elapsed, int duration) {
        // At or past the duration the target is returned exactly, so fades settle on their end
        // value.
        if (elapsed >= duration)
            return to;
        // Truncation is toward zero. Tween(0, 1000, 17, 600) = trunc(28.33) = 28, and Tween(-1000,
        // 600, 100, 800) = -800.
        return static_cast<int>(std::trunc(from + double(to - from) * elapsed / duration));
    }

    uint32_t m_now = 1000;
    std::shared_ptr<CMixer> m_mixer;
    std::shared_ptr<CSoundPlayerFactory> m_factory;
    std::unique_ptr<CSoundManager> m_manager;
};

TEST_F(SoundManager, GainFadeFollowsTheTweenAndMultipliesWithTheFadeIn) {
    const int handle = AddLooping();
    // The first handle handed out is 1.
    EXPECT_EQ(handle, 1);
    ASSERT_FALSE(m_manager->Play(handle, 600, true)); // fade-in over 600 ms
    m_manager->SetGain(handle, CSoundManager::s_tagSlot, 400, 900);
    const uint32_t start = m_now;
    // The times straddle both ends (599/600/601 and 899/900) to catch off-by-one settling.
    for (int t : {0, 1, 17, 250, 333, 599, 600, 601, 899, 900, 1200}) {
        m_now = start + uint32_t(t);
        m_manager->Update();
        const int fade = Tween(0, 1000, t, 600);
        const int gain = Tween(1000, 400, t, 900);
        EXPECT_EQ(m_manager->GetGain(handle, CSoundManager::s_fadeSlot), fade) << t;
        EXPECT_EQ(m_manager->GetGain(handle, CSoundManager::s_tagSlot), gain) << t;
        // The fade and tag slots multiply. At t = 900 the fade is 1000 and the gain 400, so the
        // applied volume is 400.
        EXPECT_EQ(m_manager->GetAppliedVolume(handle), std::lround(1000.0 * fade / 1000 * gain / 1000)) << t;
    }
    m_manager->SetMasterVolume(500);
    // Master 500 scales the settled 400 to 200.
    EXPECT_EQ(m_manager->GetAppliedVolume(handle), 200);
    m_manager->SetMute(true);
    EXPECT_EQ(m_manager->GetAppliedVolume(handle), 0);
    // A zero duration sets the gain at once, but while muted the applied volume stays 0.
    m_manager->SetGain(handle, CSoundManager::s_tagSlot, 1000, 0);
    EXPECT_EQ(m_manager->GetAppliedVolume(handle), 0) << "nothing is applied while muted";
    m_manager->SetMute(false);
    // After unmuting: gain 1000 times master 500 gives 500.
    EXPECT_EQ(m_manager->GetAppliedVolume(handle), 500);
}

TEST_F(SoundManager, FadeOutStopsThePlayerWhenItEnds) {
    const int handle = AddLooping();
    ASSERT_FALSE(m_manager->Play(handle, 0, true));
    // Sets the fade slot to 800 immediately, so the stop fade starts from 800.
    m_manager->SetGain(handle, CSoundManager::s_fadeSlot, 800, 0);
    m_manager->Stop(handle, 400);
    const uint32_t start = m_now;
    m_now = start + 100;
    m_manager->Update();
    // 800 - 800 * 100 / 400 = 600 a quarter of the way through the fade.
    EXPECT_EQ(m_manager->GetGain(handle, CSoundManager::s_fadeSlot), Tween(800, 0, 100, 400));
    EXPECT_TRUE(m_manager->IsPlaying(handle));
    m_now = start + 400;
    m_manager->Update();
    EXPECT_FALSE(m_manager->IsPlaying(handle));
    // The next load sweeps the stopped sound; handles are never reused.
    m_manager->Sweep();
    EXPECT_FALSE(m_manager->Exists(handle));
    // The next handle follows the removed one instead of reusing it.
    EXPECT_EQ(AddLooping(), handle + 1);
}

TEST_F(SoundManager, PanFadeAndImmediateChanges) {
    const int handle = AddLooping();
    ASSERT_FALSE(m_manager->Play(handle, 0, true));
    // A zero duration applies the pan at once, with no Update needed.
    m_manager->SetPan(handle, -1000, 0);
    EXPECT_EQ(m_manager->GetPan(handle), -1000);
    m_manager->SetPan(handle, 600, 800);
    const uint32_t start = m_now;
    for (int t : {0, 100, 400, 799, 800}) {
        m_now = start + uint32_t(t);
        m_manager->Update();
        // Halfway, at t = 400, the pan is -1000 + 1600 / 2 = -200.
        EXPECT_EQ(m_manager->GetPan(handle), Tween(-1000, 600, t, 800)) << t;
    }
    m_manager->SetPan(handle, 5000, 0);
    EXPECT_EQ(m_manager->GetPan(handle), 1000) << "clamped";
}

TEST_F(SoundManager, OneShotSoundReportsItsEndOnce) {
    std::vector<int> finished;
    m_manager->SetFinished([&](int h) { finished.push_back(h); });
    // 441 frames are 10 ms at 44100 Hz, far shorter than one half.
    const int handle = m_manager->Add(std::make_shared<CRampSound>(441), 50); // 10 ms of sound, 50 ms halves
    ASSERT_FALSE(m_manager->Play(handle, 0, false));
    std::vector<int16_t> out(2 * 441);
    // Each pass mixes 10 ms of device output and advances the clock by the same 10 ms. At most 30
    // passes run, and the loop stops at the first report.
    for (int frame = 0; frame < 30 && finished.empty(); ++frame) {
        m_mixer->Mix(out.data(), 441);
        m_now += 10;
        m_manager->Update();
    }
    ASSERT_EQ(finished, std::vector<int>{handle});
    EXPECT_FALSE(m_manager->IsPlaying(handle));
    // A further Update must not report the same handle again.
    m_manager->Update();
    EXPECT_EQ(finished.size(), 1u);
}

} // namespace
} // namespace orvinta
