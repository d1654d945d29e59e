// Full-window movies through the FFmpeg libraries: files made by the ffmpeg command from raw frames of known
// levels and a synthesised tone, decoded on a fixed clock (pictures) and through the mixer in lockstep (sound),
// against ffmpeg's own decoding of the same file.
#include "fs/CFile.h"
#include "media/sound/CMixer.h"
#include "media/video/CVideo.h"
#include "render/CSurface.h"

#include "MediaTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>

namespace orvinta {
namespace {

// Frame size of every test movie; 4:2:0 chroma needs both sides even.
constexpr int kW = 64;
constexpr int kH = 48;

// Raw 4:2:0 frames: a fixed pattern with a flat block of the frame's level in the middle.
std::string RawFrames(const CTempFolder& folder, const std::vector<uint8_t>& levels) {
    const std::string raw = folder / "frames.yuv";
    std::ofstream out(raw, std::ios::binary);
    for (uint8_t level : levels) {
        std::string luma(size_t(kW * kH), '\0');
        for (int r = 0; r < kH; ++r)
            for (int c = 0; c < kW; ++c) {
                // The block covers rows 13 to 35 and columns 17 to 47, so the centre pixel (32,
                // 24) read by CentreLuma is always inside it. The rest is a diagonal ramp.
                const bool centre = std::abs(r - kH / 2) < kH / 4 && std::abs(c - kW / 2) < kW / 4;
                luma[size_t(r * kW + c)] = char(centre ? level : (c * 5 + r * 3) & 255);
            }
        out << luma << std::string(size_t(kW * kH / 2), char(128));
    }
    return raw;
}

// With sound, a stereo 440 Hz tone as long as the pictures is added; for example, 20 frames at 10
// fps give 2 seconds.
std::string MakeMovie(const CTempFolder& folder, const std::string& name, const std::vector<uint8_t>& levels,
                      int fps, const std::string& codecs, bool sound) {
    const std::string movie = folder / name;
    std::string command = "ffmpeg -v error -y -f rawvideo -pix_fmt yuv420p -s " + std::to_string(kW) + "x" +
                          std::to_string(kH) + " -r " + std::to_string(fps) + " -i '" + RawFrames(folder, levels) + "'";
    if (sound)
        command += " -f lavfi -i sine=frequency=440:sample_rate=44100:duration=" +
                   std::to_string(double(levels.size()) / fps) + " -ac 2";
    command += " " + codecs + " '" + movie + "'";
    // EXPECT rather than ASSERT because the helper returns a value; a failed command still returns
    // the path.
    EXPECT_EQ(RunCommand(command), 0) << command;
    return movie;
}

// Open returns true on failure, which turns into a null pointer here.
std::shared_ptr<CFile> OpenHost(const std::string& path) {
    auto file = std::make_shared<CFile>();
    file->SetEncoding(Utf8);
    return file->Open(path) ? nullptr : file;
}

CVideo::TSurfaceFactory Factory() {
    return [] { return std::make_shared<CSurface>(); };
}

// Reads the pixel at the frame centre, or 0 if there is none; for grey, the low byte equals the
// level.
int CentreLuma(const CVideo& video) {
    const uint32_t p = video.GetSurface()->GetPixel({kW / 2, kH / 2}).value_or(0);
    return int(p & 255); // grey: B = G = R
}

// Movies are studio range (luma 16-235): a grey level y shows as (y - 16) * 255 / 219.
int StudioToFull(int y) {
    // Level 30 gives 14 * 255 / 219 = 16.3, rounded to 16; level 230 gives 249.2, rounded to 249.
    return std::clamp(int(std::lround((y - 16) * 255.0 / 219.0)), 0, 255);
}

struct SCodecCase {
    const char* name;
    const char* codecs;
};

class MovieCodecTest : public ::testing::TestWithParam<SCodecCase> {};

TEST_P(MovieCodecTest, PicturesFollowTheFixedClockAndTheEndIsReported) {
    CTempFolder folder;
    // At 25 pictures per second, picture i is due at 40 * i ms.
    const std::vector<uint8_t> levels = {30, 70, 110, 150, 190, 230, 200, 160, 120, 80};
    const std::string movie = MakeMovie(folder, GetParam().name, levels, 25, GetParam().codecs, false);
    CVideo video;
    std::string error;
    // The first update, at 1000, shows picture 0 with time 0, so shown times count from the first
    // update.
    ASSERT_FALSE(video.Open(OpenHost(movie), Factory(), nullptr, 1000, error)) << error;
    EXPECT_EQ(video.GetWidth(), kW);
    EXPECT_FALSE(video.HasAudio());
    int finished = 0;
    video.SetFinishCallback([&] { ++finished; });
    for (size_t i = 0; i < levels.size(); ++i) {
        const uint32_t now = 1000 + uint32_t(i) * 40;
        EXPECT_TRUE(video.UpdateFrame(now)) << i;
        EXPECT_EQ(video.GetShownTime(), int64_t(i) * 40);
        EXPECT_NEAR(CentreLuma(video), StudioToFull(levels[i]), 4) << i;
        // 30 ms later the same picture is still due, so the update shows nothing new.
        EXPECT_FALSE(video.UpdateFrame(now + 30)) << i;
    }
    EXPECT_EQ(finished, 0);
    // After the last picture, updates every 16 ms for up to one second must fire the finish
    // callback exactly once.
    for (uint32_t t = 2000; t < 3000 && finished == 0; t += 16)
        video.UpdateFrame(t);
    EXPECT_EQ(finished, 1);
    EXPECT_FALSE(video.IsPlaying());
    EXPECT_EQ(video.GetShownFrames(), int64_t(levels.size()));
    EXPECT_EQ(video.GetDroppedFrames(), 0);
}

// Each codec runs as its own test, named by the file extension: mp4, ogv and mpg.
INSTANTIATE_TEST_SUITE_P(Codecs, MovieCodecTest,
                         ::testing::Values(SCodecCase{"m.mp4", "-c:v mpeg4 -q:v 2"},
                                           SCodecCase{"m.ogv", "-c:v libtheora -q:v 10"},
                                           SCodecCase{"m.mpg", "-c:v mpeg1video -q:v 2"}),
                         [](const auto& info) { return std::string(info.param.name).substr(2); });

TEST(MovieTest, LatePicturesAreDroppedNotDelayed) {
    CTempFolder folder;
    std::vector<uint8_t> levels;
    // Levels 20, 30, up to 210, at 10 pictures per second, so picture i is due at 100 * i ms.
    for (int i = 0; i < 20; ++i)
        levels.push_back(uint8_t(20 + i * 10));
    CVideo video;
    std::string error;
    ASSERT_FALSE(video.Open(OpenHost(MakeMovie(folder, "d.mp4", levels, 10, "-c:v mpeg4 -q:v 2", false)),
                            Factory(), nullptr, 1000, error));
    video.UpdateFrame(0);
    video.UpdateFrame(750); // the engine stalled: pictures 1-6 are passed over, 7 is shown
    // 750 ms falls between picture 7 (700 ms) and picture 8 (800 ms), so picture 7 is shown and
    // pictures 1 to 6 count as dropped.
    EXPECT_EQ(video.GetShownTime(), 700);
    EXPECT_EQ(video.GetDroppedFrames(), 6);
    EXPECT_NEAR(CentreLuma(video), StudioToFull(levels[7]), 4);
}

TEST(MovieTest, SoundReachesTheMixerAsFfmpegDecodesIt) {
    CTempFolder folder;
    const std::vector<uint8_t> levels(20, 128);
    const std::string movie = MakeMovie(folder, "s.mp4", levels, 10, "-c:v mpeg4 -c:a aac -b:a 128k", true);
    const std::string oracle = folder / "s.raw";
    // ffmpeg's own decoding to 16-bit little-endian stereo at 44100 Hz is the expected sound; it
    // must hold more than one second.
    ASSERT_EQ(RunCommand("ffmpeg -v error -y -i '" + movie + "' -f s16le -ac 2 -ar 44100 '" + oracle + "'"), 0);
    const std::vector<uint8_t> want = ReadBytes(oracle);
    ASSERT_GT(want.size(), 44100u * 4);

    auto mixer = std::make_shared<CMixer>(44100);
    CVideo video;
    std::string error;
    ASSERT_FALSE(video.Open(OpenHost(movie), Factory(), mixer, 1000, error)) << error;
    ASSERT_TRUE(video.HasAudio());
    EXPECT_EQ(video.GetAudioRate(), 44100);
    int finished = 0;
    video.SetFinishCallback([&] { ++finished; });
    // The device pulls 735 frames (1/60 s) per engine frame.
    std::vector<int16_t> mixed;
    // 44100 / 60 = 735 stereo frames, 1470 samples, per mix.
    std::vector<int16_t> block(735 * 2);
    // Runs for at most 600 engine frames, ten seconds, or until the movie reports its end.
    for (int frame = 0; frame < 600 && finished == 0; ++frame) {
        video.UpdateFrame(uint32_t(frame) * 1000 / 60);
        mixer->Mix(block.data(), 735);
        mixed.insert(mixed.end(), block.begin(), block.end());
    }
    EXPECT_EQ(finished, 1);
    // The first update writes ahead before the device starts: the sound starts at the first mixed sample.
    const int16_t* expected = reinterpret_cast<const int16_t*>(want.data());
    const size_t count = want.size() / 2;
    ASSERT_GE(mixed.size(), count);
    size_t mismatches = 0;
    size_t first = count;
    // Records the first differing sample for the failure message and counts every difference.
    for (size_t i = 0; i < count; ++i) {
        if (mixed[i] != expected[i] && first == count)
            first = i;
        mismatches += mixed[i] != expected[i];
    }
    EXPECT_EQ(first, count) << "first difference at sample " << first << ": " << mixed[first] << " vs "
                            << expected[first] << " of " << count;
    EXPECT_EQ(mismatches, 0u);
    // Everything mixed after the expected sound must be silence.
    for (size_t i = count; i < mixed.size(); ++i)
        ASSERT_EQ(mixed[i], 0) << "silence after the sound, at " << i;
    // The audio clock drove the pictures: all of them were shown or passed over.
    EXPECT_EQ(video.GetShownFrames() + video.GetDroppedFrames(), int64_t(levels.size()));
}

TEST(MovieTest, FilesThatCannotPlayAreRefusedWithAReason) {
    CTempFolder folder;
    std::string error;
    {
        // 5000 copies of one byte form no playable file; Open must fail and fill in the error.
        WriteBytes(folder / "junk.mp4", std::vector<uint8_t>(5000, 0x11));
        CVideo video;
        EXPECT_TRUE(video.Open(OpenHost(folder / "junk.mp4"), Factory(), nullptr, 1000, error));
        EXPECT_FALSE(error.empty());
    }
    {
        // A half-second sound-only Ogg file is refused with this exact reason.
        ASSERT_EQ(RunCommand("ffmpeg -v error -y -f lavfi -i sine=duration=0.5 '" + (folder / "a.ogg") + "'"), 0);
        CVideo video;
        error.clear();
        EXPECT_TRUE(video.Open(OpenHost(folder / "a.ogg"), Factory(), nullptr, 1000, error));
        EXPECT_EQ(error, "the file has no video stream");
    }
    {
        // An MP4 cut before its index: refused, or played as far as it goes; either way it ends.
        std::vector<uint8_t> bytes =
            ReadBytes(MakeMovie(folder, "cut.mp4", std::vector<uint8_t>(10, 90), 10, "-c:v mpeg4", false));
        bytes.resize(bytes.size() * 2 / 3);
        WriteBytes(folder / "cut2.mp4", bytes);
        CVideo video;
        int finished = 0;
        video.SetFinishCallback([&] { ++finished; });
        // Open returns false on success, so only a file that opened is played, and it must reach
        // its end within five seconds of updates.
        if (!video.Open(OpenHost(folder / "cut2.mp4"), Factory(), nullptr, 1000, error)) {
            for (uint32_t t = 0; t < 5000 && finished == 0; t += 16)
                video.UpdateFrame(t);
            EXPECT_EQ(finished, 1);
        }
    }
}

} // namespace
} // namespace orvinta
