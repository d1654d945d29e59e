// Videos through the real executable: a layer video and the full-window movie of a game folder run headless on
// the fixed clock; the test makes the files with cjpeg and ffmpeg and decodes the shots with Python's png module.
#include <gtest/gtest.h>

#include "HeadlessShot.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace shot = orvinta::shot;
namespace fs = std::filesystem;

// Writes a 16x16 solid image as PNM: a P5 grey image uses r alone, and a P6 colour image uses r, g
// and b. It runs cjpeg at quality 100 and returns the JPEG bytes. Every call overwrites f.pnm and
// f.jpg in the same folder, so the bytes must be taken before the next call. If cjpeg writes
// nothing, the returned vector is empty.
std::vector<uint8_t> Jpeg(const fs::path& folder, uint8_t r, uint8_t g, uint8_t b, bool grey) {
    const fs::path src = folder / "f.pnm";
    {
        std::ofstream out(src, std::ios::binary);
        out << (grey ? "P5\n" : "P6\n") << "16 16\n255\n";
        for (int i = 0; i < 256; ++i) {
            out.put(char(r));
            if (!grey) {
                out.put(char(g));
                out.put(char(b));
            }
        }
    }
    shot::Capture("cjpeg -quality 100 -outfile '" + (folder / "f.jpg").string() + "' '" + src.string() + "'");
    std::ifstream in(folder / "f.jpg", std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Appends the low 32 bits of v little-endian, least significant byte first. For example, 10
// becomes 0A 00 00 00; higher bits are dropped.
void Put32(std::vector<uint8_t>& out, size_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}

TEST(VideoScenario, LayerVideoAndFullWindowMovie) {
    const fs::path game = shot::CopyGame("video");
    // The container is these four bytes, then the 32-bit value 10, then one pair per frame: a
    // length-prefixed colour JPEG followed by a length-prefixed grey mask JPEG.
    std::vector<uint8_t> mja = {'M', 'J', 'A', 1};
    Put32(mja, 10);
    const uint8_t colours[3][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    // Mask grey levels: the second frame at 128 draws green half covered, which over black gives
    // about 0x008000.
    const uint8_t alphas[3] = {255, 128, 255};
    for (int i = 0; i < 3; ++i) {
        // Each JPEG is copied out before the next Jpeg call reuses the same files.
        const std::vector<uint8_t> colour = Jpeg(game, colours[i][0], colours[i][1], colours[i][2], false);
        const std::vector<uint8_t> mask = Jpeg(game, alphas[i], 0, 0, true);
        Put32(mja, colour.size());
        mja.insert(mja.end(), colour.begin(), colour.end());
        Put32(mja, mask.size());
        mja.insert(mja.end(), mask.begin(), mask.end());
    }
    std::ofstream(game / "clip.mja", std::ios::binary).write(reinterpret_cast<const char*>(mja.data()),
                                                              std::streamsize(mja.size()));
    // Five grey frames (luma 60, 100, 140, 180, 220 in studio range).
    {
        // Each yuv420p frame is 32*24 luma bytes, then two 16x12 chroma planes (384 bytes
        // together, 32*24/2) at the neutral 128. That makes 1152 bytes per frame.
        std::ofstream raw(game / "movie.yuv", std::ios::binary);
        for (int level : {60, 100, 140, 180, 220})
            raw << std::string(32 * 24, char(level)) << std::string(32 * 24 / 2, char(128));
    }
    int status = -1;
    // At 10 frames per second each grey lasts 100 ms, so the five frames take 500 ms.
    shot::Capture("ffmpeg -v error -y -f rawvideo -pix_fmt yuv420p -s 32x24 -r 10 -i '" + (game / "movie.yuv").string() +
                      "' -c:v mpeg4 -q:v 2 '" + (game / "movie.mp4").string() + "'",
                  &status);
    ASSERT_EQ(status, 0);

    // Frame n runs at 1 + (n - 1) * 1000 / 60 ms. The layer video starts with its first draw in frame 1.
    const std::string log = shot::RunShots(game, 64, {1, 7, 13, 20, 26, 32, 50, 64}, &status);
    EXPECT_EQ(status, 0) << log;
    // Each of the two error messages must appear exactly once in the log.
    EXPECT_EQ(shot::Count(log, "指定されたファイルは見つかりません。"), 1) << log;
    EXPECT_EQ(shot::Count(log, "指定されたファイルは非対応形式です。"), 1) << log;

    // Decodes the frame's PNG again on every call and returns the pixel compared as 0xRRGGBB.
    const auto at = [&](int frame, int x, int y) { return shot::ReadPng(shot::ShotFile(game, frame)).At(x, y); };
    EXPECT_TRUE(shot::Near(at(1, 15, 15), 0xFF0000, 3));
    EXPECT_TRUE(shot::Near(at(7, 15, 15), 0x008000, 3)) << "green at alpha 128 over black";
    EXPECT_TRUE(shot::Near(at(13, 15, 15), 0x0000FF, 3));
    EXPECT_TRUE(shot::Near(at(20, 15, 15), 0x0000FF, 3)) << "the last frame stays";
    // (40,30) lies outside the 16x16 layer, so it stays black.
    EXPECT_EQ(at(20, 40, 30), 0u);
    // The movie starts when the 400 ms wait ends (frame 26, 417 ms): 32x24 doubled to fill 64x48, over everything.
    const auto grey = [](int y) {
        // Maps studio-range luma to full range and clamps it to 0..255. For example, 60 gives
        // 44*255/219 = 51.2, so 51; 220 gives 237.5, which rounds to 238.
        const int v = std::clamp(int(std::lround((y - 16) * 255.0 / 219.0)), 0, 255);
        return uint32_t(v) << 16 | uint32_t(v) << 8 | uint32_t(v);
    };
    // (15,15) is inside the layer, yet the movie covers it.
    EXPECT_TRUE(shot::Near(at(26, 15, 15), grey(60), 4)) << std::hex << at(26, 15, 15);
    EXPECT_TRUE(shot::Near(at(26, 40, 30), grey(60), 4));
    EXPECT_TRUE(shot::Near(at(32, 40, 30), grey(100), 4));
    EXPECT_TRUE(shot::Near(at(50, 40, 30), grey(220), 4));
    // After the last frame's time the movie is gone and the scenario went on.
    EXPECT_EQ(at(64, 4, 4), 0xFFFFFFu);
    EXPECT_TRUE(shot::Near(at(64, 15, 15), 0x0000FF, 3));
}

TEST(VideoScenario, DeletedLayerVideoAndAMovieSkippedByAClickWithItsSound) {
    const fs::path game = shot::CopyGame("video_skip");
    int status = -1;
    shot::Capture("ffmpeg -v error -y -f lavfi -i testsrc2=size=32x32:rate=30:duration=2 -c:v libtheora '" +
                      (game / "clip.ogv").string() + "'",
                  &status);
    ASSERT_EQ(status, 0);
    shot::Capture("ffmpeg -v error -y -f lavfi -i color=c=0xC0C0C0:size=64x48:rate=10:duration=3 -f lavfi -i "
                  "sine=frequency=440:sample_rate=44100:duration=3 -c:v mpeg4 -c:a aac -ac 2 -shortest '" +
                      (game / "movie.mp4").string() + "'",
                  &status);
    ASSERT_EQ(status, 0);
    // Frame 60 falls at about 984 ms by the same formula, so the click ends the movie after
    // roughly 767 ms of play.
    std::ofstream(game / "input.txt") << "# the movie starts in frame 14 (217 ms)\n60 click 30 30\n";
    const fs::path raw = game / "out.raw";
    // SDL's disk driver writes the mixed audio into out.raw. The redirection order sends stderr
    // into the captured log and discards stdout.
    const std::string log = shot::Capture("SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE='" + raw.string() + "' '" +
                                              shot::Program() + "' -game '" + game.string() +
                                              "' -headless -clock fixed -frames 90 -input '" +
                                              (game / "input.txt").string() + "' -shot '50:" +
                                              shot::ShotFile(game, 50).string() + "','64:" +
                                              shot::ShotFile(game, 64).string() + "' 2>&1 >/dev/null",
                                          &status);
    EXPECT_EQ(status, 0) << log;
    const auto at = [&](int frame, int x, int y) { return shot::ReadPng(shot::ShotFile(game, frame)).At(x, y); };
    // The tolerance of 8 absorbs mpeg4 loss on the flat 0xC0C0C0 movie.
    EXPECT_TRUE(shot::Near(at(50, 30, 30), 0xC0C0C0, 8)) << std::hex << at(50, 30, 30);
    EXPECT_EQ(at(64, 4, 4), 0xFFFFFFu) << "the click ended the movie and the scenario went on";
    // After the movie, (30,30) is black because the layer video is gone.
    EXPECT_EQ(at(64, 30, 30), 0u);

    // The sound: the tone while the movie plays (from frame 14 to the click in frame 60), silence after.
    std::ifstream in(raw, std::ios::binary);
    std::vector<int16_t> samples;
    // Reads native-order int16 samples, interleaved as two channels.
    for (int16_t v; in.read(reinterpret_cast<char*>(&v), sizeof v);)
        samples.push_back(v);
    const auto rms = [&](double fromMs, double toMs) {
        double sum = 0;
        size_t n = 0;
        // A millisecond is 44.1 sample frames of two values each; for example, 300 ms starts at
        // index 13230*2 = 26460. An empty range returns -1.
        for (size_t i = size_t(fromMs * 44.1) * 2; i < size_t(toMs * 44.1) * 2 && i < samples.size(); ++i, ++n)
            sum += double(samples[i]) * samples[i];
        return n ? std::sqrt(sum / double(n)) : -1.0;
    };
    // Requires the audio to reach 1300 ms, so rms(1100, 1300) is measured and not -1, which would
    // pass the test below without meaning anything.
    ASSERT_GT(samples.size(), size_t(1300 * 44.1 * 2));
    // The oracle: ffmpeg's own decoding of the movie's sound, over the same stretch of the tone.
    shot::Capture("ffmpeg -v error -y -i '" + (game / "movie.mp4").string() + "' -f s16le -ac 2 -ar 44100 '" +
                      (game / "oracle.raw").string() + "'",
                  &status);
    ASSERT_EQ(status, 0);
    std::ifstream oracleIn(game / "oracle.raw", std::ios::binary);
    double oracleSum = 0;
    size_t oracleCount = 0;
    size_t index = 0;
    for (int16_t v; oracleIn.read(reinterpret_cast<char*>(&v), sizeof v); ++index) {
        // Keeps indices 8820 to 61740 of the oracle, which is 100 to 700 ms of the steady tone.
        if (index >= size_t(100 * 44.1) * 2 && index < size_t(700 * 44.1) * 2) {
            oracleSum += double(v) * v;
            ++oracleCount;
        }
    }
    ASSERT_GT(oracleCount, 0u);
    const double oracleRms = std::sqrt(oracleSum / double(oracleCount));
    // The first window is before the movie starts at about 217 ms, the second lies inside it, and
    // the third comes after the click at about 984 ms.
    EXPECT_LT(rms(0, 200), 1.0);
    EXPECT_NEAR(rms(300, 900), oracleRms, oracleRms * 0.02) << "full movie volume: the tone as ffmpeg decodes it";
    EXPECT_LT(rms(1100, 1300), 1.0);
}

} // namespace
