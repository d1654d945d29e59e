// The real program, headless on the fixed clock with SDL_AUDIODRIVER=disk: the file it writes holds the music's
// samples (as oggdec decodes them) at full gain after the fade-in and at the lower gain after `sfade`.
#include "HeadlessShot.h"
#include "media/SoundTestSupport.h"

#include "media/sound/CSoundPlayer.h"

#include <cmath>
#include <cstring>

namespace orvinta {
namespace {

TEST(SoundRun, DiskDriverWritesTheMusicAtTheFadedGains) {
    REQUIRE_SOUND_TOOLS();
    const auto game = shot::CopyGame("disk_music", std::filesystem::path(ORVINTA_SOURCE_DIR) / "tests/sound/games");
    CTempFolder work;
    MakeTone(work / "music.wav", 44100, 2, 16, 2.0);
    Encode(work / "music.wav", (game / "music.ogg").string());
    const std::vector<uint8_t> musicBytes = OggdecPcm(work, (game / "music.ogg").string());
    const std::string raw = (game / "out.raw").string();
    int status = -1;
    const std::string log =
        shot::Capture("SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE='" + raw + "' '" + shot::Program() + "' -game '" +
                          game.string() + "' -headless -clock fixed -frames 75 2>&1 >/dev/null",
                      &status);
    ASSERT_EQ(status, 0) << log;
    const std::vector<uint8_t> outBytes = ReadBytes(raw);
    // 75 frames on the fixed clock: 74 frame steps after the first, 1233 ms of audio.
    ASSERT_EQ(outBytes.size(), size_t(1233 * 441 / 10) * 4) << log;
    std::vector<int16_t> out(outBytes.size() / 2), music(musicBytes.size() / 2);
    std::memcpy(out.data(), outBytes.data(), out.size() * 2);
    std::memcpy(music.data(), musicBytes.data(), music.size() * 2);
    // The music starts with the first frame, at output frame 0. Away from the moments the gain changes (frames
    // run at 1 + floor((n - 1) * 1000 / 60) ms): full gain from 0.32 s to 0.58 s, gain 500 from 0.63 s on.
    const double half = std::pow(10.0, VolumeToHundredthsDb(500) / 2000.0);
    const struct {
        double from, to, amplitude;
    } windows[] = {{0.32, 0.58, 1.0}, {0.63, 1.2, half}};
    for (const auto& w : windows)
        for (size_t k = size_t(w.from * 44100); k < size_t(w.to * 44100); ++k)
            for (size_t c = 0; c < 2; ++c)
                ASSERT_NEAR(out[2 * k + c], music[2 * k + c] * w.amplitude, 1.0) << "frame " << k << " side " << c;
}

} // namespace
} // namespace orvinta
