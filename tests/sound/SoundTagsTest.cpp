// The sound tags on an engine whose mixer runs in lockstep with the virtual clock and writes its output to a file,
// so every test can check the samples that would have reached the speakers: the music's PCM (decoded by oggdec)
// at the gain the fades give at each frame, effect channels, waits, records and reports.
#include "engine/EngineFixture.h"
#include "media/SoundTestSupport.h"

#include "fs/CPackFile.h"
#include "media/sound/CSoundPlayer.h"
#include "sound/CSoundChannels.h"
#include "sound/CSoundOutput.h"
#include "sound/SoundMessages.h"

#include <cmath>
#include <cstring>
#include <filesystem>

namespace orvinta {
namespace {

class SoundTags : public test::EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        m_previous = std::filesystem::current_path();
        std::filesystem::current_path(m_folder.Path());
        m_output = CSoundOutput::OpenLockstep(m_folder / "out.raw");
        m_channels = InstallSound(*m_engine, m_output);
    }
    void TearDown() override {
        m_channels.reset();
        m_output.reset();
        EngineFixture::TearDown();
        std::filesystem::current_path(m_previous);
    }
    std::string Path(const std::string& name) const { return m_folder / name; }
    // A tone as Ogg Vorbis, returning the PCM oggdec makes of it.
    std::vector<int16_t> MakeOgg(const std::string& name, double seconds, int channels = 2) {
        MakeTone(Path("tmp.wav"), 44100, channels, 16, seconds);
        Encode(Path("tmp.wav"), Path(name));
        const std::vector<uint8_t> bytes = OggdecPcm(m_folder, Path(name));
        std::vector<int16_t> pcm(bytes.size() / 2);
        std::memcpy(pcm.data(), bytes.data(), pcm.size() * 2);
        return pcm;
    }
    // What the mixer has written so far, as interleaved stereo samples.
    std::vector<int16_t> Output() {
        m_output->Flush();
        const std::vector<uint8_t> bytes = ReadBytes(Path("out.raw"));
        std::vector<int16_t> samples(bytes.size() / 2);
        std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
        return samples;
    }
    // Output frame of a clock value: the lockstep mixer counts frames from its first frame's clock.
    static size_t FrameAt(uint32_t now, uint32_t origin) { return size_t(uint64_t(now - origin) * 44100 / 1000); }
    static double Amplitude(int volume) {
        const int level = VolumeToHundredthsDb(volume);
        return level <= -10000 ? 0.0 : std::pow(10.0, level / 2000.0);
    }

    CTempFolder m_folder;
    std::filesystem::path m_previous;
    std::shared_ptr<CSoundOutput> m_output;
    std::shared_ptr<CSoundChannels> m_channels;
};

TEST_F(SoundTags, MusicSamplesReachTheOutputAtTheFadedGain) {
    REQUIRE_SOUND_TOOLS();
    const std::vector<int16_t> intro = MakeOgg("bgm_a.ogg", 0.3);
    const std::vector<int16_t> loop = MakeOgg("bgm_b.ogg", 0.4);
    // Frame times: 1000, 1016, 1032, ... The music starts in the first frame with a 500 ms fade-in; at 1800 its
    // gain drops to 500 at once.
    m_files["main.iet"] = "[splay file=bgm_a time=500]\n[wait time=790]\n[sfade gain=500]\n[wait time=5000]\n";
    const uint32_t origin = m_now;
    std::vector<uint32_t> frames;
    ASSERT_FALSE(m_engine->Reset(false));
    for (int i = 0; i < 100; ++i) {
        frames.push_back(m_now);
        Run(1);
    }
    EXPECT_EQ(m_log, "");
    uint32_t gainDrop = 0;
    for (uint32_t t : frames)
        if (gainDrop == 0 && int32_t(t - (origin + 790)) > 0)
            gainDrop = t;
    const std::vector<int16_t> out = Output();
    ASSERT_GE(out.size(), 2 * FrameAt(frames.back(), origin));
    // Each engine frame's gain holds for the audio up to the next frame.
    size_t checked = 0;
    for (size_t i = 0; i + 1 < frames.size(); ++i) {
        const uint32_t t = frames[i];
        const int fade = int32_t(t - origin) >= 500 ? 1000 : int((t - origin) * 1000 / 500);
        const int gain = int32_t(t - gainDrop) >= 0 ? 500 : 1000;
        const double amplitude = Amplitude(int(std::lround(1000.0 * fade / 1000 * gain / 1000)));
        for (size_t k = FrameAt(t, origin); k < FrameAt(frames[i + 1], origin); ++k) {
            // The intro once, then the loop part over and over.
            const size_t introFrames = intro.size() / 2;
            const size_t j = k < introFrames ? k : (k - introFrames) % (loop.size() / 2);
            const int16_t* music = k < introFrames ? &intro[2 * j] : &loop[2 * j];
            for (int c = 0; c < 2; ++c)
                ASSERT_NEAR(out[2 * k + c], music[c] * amplitude, 1.0) << "frame " << k << " at " << t;
            ++checked;
        }
    }
    EXPECT_GT(checked, 60000u) << "more than the intro and one loop";
}

TEST_F(SoundTags, EffectChannelWaitInfoAndEnd) {
    REQUIRE_SOUND_TOOLS();
    MakeOgg("ding.ogg", 0.25, 1);
    std::vector<std::string> finished;
    m_channels->SetFinishHandler([&](const std::string& id) { finished.push_back(id); });
    m_files["main.iet"] = "[seplay id=v file=ding.ogg gain=600 pan=-300 buffer=50]\n"
                          "[var name=i system=get_sound_info id=v]\n"
                          "[var name=all system=get_sound_info]\n"
                          "[var name=none system=get_sound_info id=nothing]\n"
                          "[wait se=v]\n"
                          "[var name=after data=1]\n[var name=j system=get_sound_info id=v]\n[stop]\n";
    Boot(1);
    EXPECT_EQ(Var("i.playing"), "1");
    EXPECT_EQ(Var("i.gain"), "600");
    EXPECT_EQ(Var("i.pan"), "-300");
    EXPECT_EQ(Var("all.playing"), "0") << "no music";
    EXPECT_EQ(Var("all.size"), "1");
    EXPECT_EQ(Var("all.0.id"), "v");
    EXPECT_EQ(Var("none.playing"), "0");
    EXPECT_FALSE(m_engine->GetVariables().Find("none.gain"));
    EXPECT_TRUE(m_channels->IsChannelPlaying("v"));
    Run(10); // 160 ms: still playing
    EXPECT_EQ(Var("after"), "");
    Run(30); // the sound is over, with its trailing silence
    EXPECT_EQ(Var("after"), "1");
    EXPECT_EQ(finished, std::vector<std::string>{"v"});
    EXPECT_EQ(Var("j.playing"), "0");
    EXPECT_FALSE(m_channels->IsChannelPlaying("v"));
}

TEST_F(SoundTags, RecordsKeepTheLoopingSoundsWithTheirLatestGainAndPan) {
    REQUIRE_SOUND_TOOLS();
    MakeOgg("m.ogg", 0.2);
    m_files["main.iet"] = "[splay file=m.ogg]\n[sfade gain=300 time=100]\n[span pan=200]\n"
                          "[seplay id=a file=m.ogg loop=1]\n[seplay id=b file=m.ogg loop=1]\n"
                          "[sefade id=a gain=700]\n[sestop id=b]\n[seplay id=c file=m.ogg]\n[stop]\n";
    Boot(2);
    const std::vector<CScriptBlock> records = m_channels->GetRecords();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].GetName(), "splay");
    EXPECT_EQ(records[0].GetParameter("gain"), "300");
    EXPECT_EQ(records[0].GetParameter("pan"), "200");
    EXPECT_EQ(records[1].GetName(), "seplay");
    EXPECT_EQ(records[1].GetParameter("id"), "a");
    EXPECT_EQ(records[1].GetParameter("gain"), "700");
    // Replaying the records (raw) plays without recording again.
    m_engine->ExecuteTag(true, records[0]);
    EXPECT_TRUE(m_channels->GetMusic().IsPlaying(m_channels->GetCurrentMusic()));
}

TEST_F(SoundTags, MissingFilesAreReportedAndTheScenarioGoesOn) {
    REQUIRE_SOUND_TOOLS();
    m_files["main.iet"] = "[splay file=nothing]\n[seplay id=x file=nothing.wav]\n[sxfade file=nothing time=10]\n"
                          "[sestop id=never]\n[sefade id=never gain=5]\n[var name=done data=1]\n[stop]\n";
    Boot(2);
    // The log line holds the message in the game's encoding or, where the log converts for the terminal, in UTF-8.
    EXPECT_EQ(LogCount(ToTextMode(kMsgSoundNotLoaded, Sjis)) + LogCount(std::string(kMsgSoundNotLoaded.utf8)), 3) << m_log;
    EXPECT_EQ(Var("done"), "1");
    EXPECT_FALSE(m_channels->FindChannel("x"));
}

TEST_F(SoundTags, CrossFadeStopsTheOldMusicWhenItsFadeEnds) {
    REQUIRE_SOUND_TOOLS();
    MakeOgg("one.ogg", 0.5);
    MakeOgg("two.ogg", 0.5);
    m_files["main.iet"] = "[splay file=one.ogg]\n[wait time=50]\n[sxfade file=two.ogg time=200]\n[stop]\n";
    Boot(5);
    CSoundManager& music = m_channels->GetMusic();
    const int first = m_channels->GetPreviousMusic();
    const int second = m_channels->GetCurrentMusic();
    ASSERT_NE(first, 0);
    ASSERT_NE(second, first);
    Run(3);
    EXPECT_TRUE(music.IsPlaying(first));
    EXPECT_LT(music.GetGain(first, CSoundManager::s_fadeSlot), 1000);
    EXPECT_GT(music.GetGain(second, CSoundManager::s_fadeSlot), 0);
    Run(12);
    EXPECT_FALSE(music.IsPlaying(first));
    EXPECT_EQ(music.GetGain(second, CSoundManager::s_fadeSlot), 1000);
}

TEST_F(SoundTags, VolumeVariablesReachTheManagers) {
    REQUIRE_SOUND_TOOLS();
    MakeOgg("m.ogg", 0.5);
    m_files["main.iet"] = "[seplay id=v file=m.ogg loop=1]\n[stop]\n";
    Boot(1);
    const int handle = m_channels->GetEffect("v");
    m_engine->GetVariables().SetInt("s.sevol", 800);
    m_engine->GetVariables().SetInt("s.segain.v", 500);
    Run(1);
    EXPECT_EQ(m_channels->GetEffects().GetMasterVolume(), 800);
    EXPECT_EQ(m_channels->GetEffects().GetGain(handle, CSoundManager::s_channelSlot), 500);
    EXPECT_EQ(m_channels->GetEffects().GetAppliedVolume(handle), 400);
}

} // namespace
} // namespace orvinta
