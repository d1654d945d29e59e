// Layer videos: `.mja` files built byte by byte around JPEG frames made by cjpeg, and Ogg Theora files made by
// ffmpeg from raw frames of known colours, played on a fixed clock.
#include "fs/CFile.h"
#include "media/video/CMja.h"
#include "media/video/CTheora.h"
#include "render/CSurface.h"

#include "MediaTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <random>

namespace orvinta {
namespace {

// A solid-colour JPEG made by cjpeg from a PPM (colour) or PGM (grey) of the given size.
std::vector<uint8_t> SolidJpeg(const CTempFolder& folder, int w, int h, uint8_t r, uint8_t g, uint8_t b,
                               bool grey = false) {
    // Both paths are fixed names in the folder, so each call overwrites the last image; the JPEG
    // bytes are read back before returning, so every caller keeps its own copy.
    const std::string src = folder / "solid.pnm";
    const std::string jpg = folder / "solid.jpg";
    {
        // The stream lives in its own scope so it is flushed and closed before cjpeg reads the
        // file.
        std::ofstream out(src, std::ios::binary);
        // P5 takes one byte per pixel and P6 takes three. In grey mode only `r` is written, which
        // is how the mask frames pass their alpha level in.
        out << (grey ? "P5\n" : "P6\n") << w << " " << h << "\n255\n";
        for (int i = 0; i < w * h; ++i) {
            if (grey) {
                out.put(char(r));
            } else {
                out.put(char(r));
                out.put(char(g));
                out.put(char(b));
            }
        }
    }
    // EXPECT_EQ rather than ASSERT_EQ, because gtest's fatal assertions only compile in functions
    // returning void.
    EXPECT_EQ(RunCommand("cjpeg -quality 100 -outfile '" + jpg + "' '" + src + "'"), 0);
    return ReadBytes(jpg);
}

// Little-endian: 10 becomes 0A 00 00 00, the order the hand-written headers in
// TruncatedAndBrokenFiles use.
void PutU32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}

struct SMjaFrame {
    std::vector<uint8_t> color;
    std::vector<uint8_t> mask;
};

// Layout: "MJA", a flag byte (1 when every frame has a mask), fps as u32, then per frame a u32
// length and the colour JPEG, followed by the mask's length and JPEG when the flag is set. No
// frame count is stored; frames run until the bytes end.
std::vector<uint8_t> BuildMja(uint32_t fps, const std::vector<SMjaFrame>& frames, bool masks) {
    std::vector<uint8_t> out = {'M', 'J', 'A', uint8_t(masks ? 1 : 0)};
    PutU32(out, fps);
    for (const SMjaFrame& f : frames) {
        PutU32(out, uint32_t(f.color.size()));
        out.insert(out.end(), f.color.begin(), f.color.end());
        if (masks) {
            PutU32(out, uint32_t(f.mask.size()));
            out.insert(out.end(), f.mask.begin(), f.mask.end());
        }
    }
    return out;
}

// A true result from Open is treated as failure and gives nullptr, the same convention the video
// Open calls follow in these tests.
std::shared_ptr<CFile> OpenHost(const std::string& path) {
    auto file = std::make_shared<CFile>();
    file->SetEncoding(Utf8);
    if (file->Open(path))
        return nullptr;
    return file;
}

// Each call of the returned factory makes a fresh CSurface.
IVideoLayer::TSurfaceFactory Factory() {
    return [] { return std::make_shared<CSurface>(); };
}

// Centre pixel as 0xAARRGGBB.
uint32_t Centre(const IVideoLayer& video) {
    const std::shared_ptr<ISurface> s = video.GetSurface();
    // For the 16 x 8 frames this is pixel (8, 4). When GetPixel gives no value, the centre reads
    // as 0.
    return s->GetPixel({s->GetWidth() / 2, s->GetHeight() / 2}).value_or(0);
}

// Compares all four bytes independently, so alpha counts too: 0x8000FF00 and 0x7F01FE00 are near
// at tolerance 2.
bool Near(uint32_t a, uint32_t b, int tolerance) {
    for (int shift = 0; shift < 32; shift += 8) {
        const int x = int((a >> shift) & 255);
        const int y = int((b >> shift) & 255);
        if (std::abs(x - y) > tolerance)
            return false;
    }
    return true;
}

class MjaTest : public ::testing::Test {
protected:
    CTempFolder folder;
    std::vector<SMjaFrame> frames;

    // Each frame pairs a colour JPEG with a grey JPEG whose level becomes that frame's alpha.
    void SetUp() override {
        // Three frames: red, green, blue; masks 255, 128, 0.
        const uint8_t colours[3][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
        const uint8_t alphas[3] = {255, 128, 0};
        for (int i = 0; i < 3; ++i)
            frames.push_back({SolidJpeg(folder, 16, 8, colours[i][0], colours[i][1], colours[i][2]),
                              SolidJpeg(folder, 16, 8, alphas[i], 0, 0, true)});
    }

    // Every call rewrites the same v.mja, so each test case opens only the bytes it just wrote.
    std::shared_ptr<CFile> Write(const std::vector<uint8_t>& bytes) {
        WriteBytes(folder / "v.mja", bytes);
        return OpenHost(folder / "v.mja");
    }
};

TEST_F(MjaTest, FramesFollowTheClockAndMasksGiveAlpha) {
    CMja video;
    // At 10 fps each frame lasts 1000 / 10 = 100 ms.
    ASSERT_FALSE(video.Open(Factory(), Write(BuildMja(10, frames, true)), false));
    EXPECT_EQ(video.GetFrameCount(), 3u);
    EXPECT_EQ(video.GetWidth(), 16);
    EXPECT_EQ(video.GetFrameDuration(), 100u);
    int finished = 0;
    video.SetFinishCallback([&] { ++finished; });
    // Frame 0 is shown at open; the first update starts the clock at 1000.
    EXPECT_TRUE(Near(Centre(video), 0xFFFF0000, 2));
    EXPECT_FALSE(video.UpdateFrame(1000));
    EXPECT_FALSE(video.UpdateFrame(1099));
    // 1100 is exactly 100 ms after the clock started at 1000, so frame 1 (green, mask 128) is due;
    // at 1099 it is not.
    EXPECT_TRUE(video.UpdateFrame(1100));
    EXPECT_TRUE(Near(Centre(video), 0x8000FF00, 2));
    EXPECT_TRUE(video.IsPlaying());
    // The last frame ends a video that does not loop: shown, then not playing, callback once.
    EXPECT_TRUE(video.UpdateFrame(1200));
    EXPECT_TRUE(Near(Centre(video), 0x000000FF, 2));
    EXPECT_FALSE(video.IsPlaying());
    EXPECT_EQ(finished, 1);
    EXPECT_FALSE(video.UpdateFrame(5000));
    EXPECT_EQ(finished, 1);
}

TEST_F(MjaTest, WithoutTheMaskFlagFramesAreOpaqueAndLoopingRestarts) {
    CMja video;
    ASSERT_FALSE(video.Open(Factory(), Write(BuildMja(10, frames, false)), true));
    // Without masks the surface has no alpha channel.
    EXPECT_EQ(video.GetSurface()->GetFormat(), kFormatBgrx);
    int finished = 0;
    video.SetFinishCallback([&] { ++finished; });
    video.UpdateFrame(0);
    // 250 ms after the start, 250 / 100 = frame 2.
    video.UpdateFrame(250); // frame 2 = last: shown, and the clock restarts here
    EXPECT_EQ(video.GetShownFrame(), 2);
    // 10 ms after the restart at 250, frame 0 is due again.
    video.UpdateFrame(260);
    EXPECT_EQ(video.GetShownFrame(), 0);
    // 110 ms after the restart, frame 1.
    video.UpdateFrame(360);
    EXPECT_EQ(video.GetShownFrame(), 1);
    EXPECT_TRUE(video.IsPlaying());
    EXPECT_EQ(finished, 0);
}

TEST_F(MjaTest, TruncatedAndBrokenFiles) {
    std::vector<uint8_t> whole = BuildMja(10, frames, true);
    {
        // A last frame cut short is left out.
        std::vector<uint8_t> cut(whole.begin(), whole.end() - 10);
        CMja video;
        ASSERT_FALSE(video.Open(Factory(), Write(cut), false));
        EXPECT_EQ(video.GetFrameCount(), 2u);
    }
    // After the magic, byte 3 is the mask flag and bytes 4-7 the fps. The zero-rate case has a
    // frame length of 4 with no bytes after it. The last case claims a 0x7FFFFFFF-byte frame with
    // only 2 bytes left.
    const std::vector<std::vector<uint8_t>> bad = {
        {},                                       // empty
        {'M', 'J', 'B', 0, 10, 0, 0, 0},          // wrong magic
        {'M', 'J', 'A', 0, 0, 0, 0, 0, 4, 0, 0, 0}, // zero frame rate
        {'M', 'J', 'A', 0, 10, 0, 0, 0},          // no frame
        {'M', 'J', 'A', 0, 10, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F, 1, 2}, // frame size past the end
    };
    for (const std::vector<uint8_t>& bytes : bad) {
        CMja video;
        // The streamed size tells which case failed.
        EXPECT_TRUE(video.Open(Factory(), Write(bytes), false)) << bytes.size();
    }
    // A frame that is not a JPEG: the first fails the open; a later one ends the video with a report.
    std::vector<SMjaFrame> broken = frames;
    // 200 bytes that are not a JPEG replace frame 1's colour image.
    broken[1].color.assign(200, 0x55);
    CMja video;
    ASSERT_FALSE(video.Open(Factory(), Write(BuildMja(10, broken, true)), false));
    int finished = 0;
    video.SetFinishCallback([&] { ++finished; });
    video.UpdateFrame(0);
    // The clock started at 0, so at 100 frame 1 is due and its decode fails.
    video.UpdateFrame(100);
    EXPECT_FALSE(video.IsPlaying());
    EXPECT_EQ(finished, 1);
    EXPECT_FALSE(video.GetError().empty());
    // Frame 0 is now broken as well, and it is decoded at open, so the open itself fails.
    broken[0].color.assign(200, 0x55);
    CMja first;
    EXPECT_TRUE(first.Open(Factory(), Write(BuildMja(10, broken, true)), false));
}

// ---- Theora ----

// Y levels of the frames: each frame is a fixed grey pattern with a flat block of that level in the middle
// (Cb = Cr = 128), so the decoded centre names the frame and the encoder has something to predict between frames.
std::string MakeTheora(const CTempFolder& folder, const std::string& name, const std::vector<uint8_t>& levels,
                       int fps, int keyInterval, int w = 32, int h = 16) {
    // Raw yuv420p: per frame, w*h luma bytes, then two chroma planes of (w/2)*(h/2) bytes each,
    // all 128.
    const std::string raw = folder / (name + ".yuv");
    {
        std::ofstream out(raw, std::ios::binary);
        for (uint8_t level : levels) {
            std::string luma(size_t(w * h), '\0');
            for (int r = 0; r < h; ++r)
                for (int c = 0; c < w; ++c) {
                    // For 32 x 16 this is rows 5-11 and columns 9-23.
                    const bool centre = std::abs(r - h / 2) < h / 4 && std::abs(c - w / 2) < w / 4;
                    // The background depends only on position, so it is the same in every frame.
                    luma[size_t(r * w + c)] = char(centre ? level : (c * 7 + r * 3) & 255);
                }
            out << luma << std::string(size_t(w * h / 2), char(128));
        }
    }
    const std::string ogv = folder / name;
    // -g caps the distance between key frames at keyInterval; -r sets the frame rate of the raw
    // input.
    const std::string command = "ffmpeg -v error -y -f rawvideo -pix_fmt yuv420p -s " + std::to_string(w) + "x" +
                                std::to_string(h) + " -r " + std::to_string(fps) + " -i '" + raw +
                                "' -c:v libtheora -q:v 10 -g " + std::to_string(keyInterval) + " '" + ogv + "'";
    EXPECT_EQ(RunCommand(command), 0) << command;
    // The path is returned even when ffmpeg failed; the EXPECT above records the failure.
    return ogv;
}

int Luma(const IVideoLayer& video) {
    // With Cb = Cr = 128 the decoded pixel is grey, so the blue byte equals the Y level.
    return int(Centre(video) & 255);
}

TEST(TheoraTest, FramesAppearWhenTheirTimeComesAndTheEndIsReported) {
    CTempFolder folder;
    const std::vector<uint8_t> levels = {20, 60, 100, 140, 180, 220};
    CTheora video;
    // A key interval of 64 is longer than the six frames, so only frame 0 is a key frame.
    ASSERT_FALSE(video.Open(Factory(), OpenHost(MakeTheora(folder, "a.ogv", levels, 10, 64)), false));
    EXPECT_EQ(video.GetWidth(), 32);
    EXPECT_DOUBLE_EQ(video.GetFrameRate(), 10.0);
    EXPECT_FALSE(video.HasMask());
    int finished = 0;
    video.SetFinishCallback([&] { ++finished; });
    for (size_t i = 0; i < levels.size(); ++i) {
        // Unlike CMja, the first update at 5000 both starts the clock and reports frame 0 as newly
        // shown.
        const uint32_t now = 5000 + uint32_t(i) * 100;
        EXPECT_TRUE(video.UpdateFrame(now)) << i;
        EXPECT_NEAR(Luma(video), levels[i], 3) << i;
        EXPECT_FALSE(video.UpdateFrame(now + 50)) << "frame " << i + 1 << " must wait for its time";
        EXPECT_EQ(video.GetShownFrame(), int64_t(i));
    }
    EXPECT_EQ(finished, 0);
    // Frame 5 was shown at 5500 and lasts 100 ms, so the end is due at 5600.
    video.UpdateFrame(5599);
    EXPECT_EQ(finished, 0) << "the last frame keeps its time";
    video.UpdateFrame(5600);
    EXPECT_EQ(finished, 1);
    EXPECT_FALSE(video.IsPlaying());
    video.UpdateFrame(5700);
    EXPECT_EQ(finished, 1);
}

TEST(TheoraTest, LateVideoSkipsToKeyFramesOnlyPastTheMargin) {
    CTempFolder folder;
    std::vector<uint8_t> levels;
    for (int i = 0; i < 40; ++i)
        levels.push_back(uint8_t(16 + i * 5));
    // Levels run 16 to 211 in steps of 5; key frames are 0, 10, 20 and 30.
    const std::string file = MakeTheora(folder, "k.ogv", levels, 10, 10);
    {
        // No margin: every frame is shown, one per update, however late.
        CTheora video;
        ASSERT_FALSE(video.Open(Factory(), OpenHost(file), false));
        video.UpdateFrame(0);
        video.UpdateFrame(1000); // ten frames late
        // At 1000 frame 10 is due, yet only frame 1 follows frame 0.
        EXPECT_EQ(video.GetShownFrame(), 1);
        EXPECT_EQ(video.GetDroppedFrames(), 0);
    }
    {
        CTheora video;
        ASSERT_FALSE(video.Open(Factory(), OpenHost(file), false));
        // 150 ms is one and a half frames at 10 fps.
        video.SetDelayMargin(150);
        video.UpdateFrame(0);
        video.UpdateFrame(100);
        EXPECT_EQ(video.GetShownFrame(), 1);
        video.UpdateFrame(1250); // shows frame 2, 10 frames late, more than the margin: wants frame 13
        EXPECT_EQ(video.GetShownFrame(), 2);
        video.UpdateFrame(1300);
        EXPECT_EQ(video.GetDroppedFrames(), 7); // 3-9 passed over up to key frame 10; 10-13 decoded
        EXPECT_EQ(video.GetShownFrame(), 13);
        EXPECT_NEAR(Luma(video), levels[13], 3);
    }
}

TEST(TheoraTest, MaskPartnerGivesAlphaAndLoopingGoesOn) {
    CTempFolder folder;
    const std::string colour = MakeTheora(folder, "m.ogv", {200, 200, 200, 200}, 10, 64);
    MakeTheora(folder, "m_m.ogv", {255, 128, 16, 200}, 10, 64);
    CTheora video;
    // The opener lets CTheora open the mask file m_m.ogv next to m.ogv.
    video.SetFileOpener([](const std::string& path) { return OpenHost(path); });
    ASSERT_FALSE(video.Open(Factory(), OpenHost(colour), true));
    ASSERT_TRUE(video.HasMask());
    EXPECT_EQ(video.GetSurface()->GetFormat(), kFormatBgra);
    // The mask video has four frames and loops, so updates 4 and 5 show its frames 0 and 1 again.
    const int expected[] = {255, 128, 16, 200, 255, 128};
    for (int i = 0; i < 6; ++i) {
        video.UpdateFrame(uint32_t(i) * 100);
        // The mask's Y level becomes the alpha byte, while the colour stays 200.
        EXPECT_NEAR(int(Centre(video) >> 24), expected[i], 3) << i;
        EXPECT_NEAR(Luma(video), 200, 3) << i;
    }
    EXPECT_TRUE(video.IsPlaying());
    video.Close(); // stops both decode threads while they wait for the next frame
}

TEST(TheoraTest, NotTheoraOrCorrupt) {
    CTempFolder folder;
    // A buffer that is not an Ogg Theora stream must fail the open.
    WriteBytes(folder / "x.ogv", std::vector<uint8_t>(100000, 0x4F));
    CTheora video;
    EXPECT_TRUE(video.Open(Factory(), OpenHost(folder / "x.ogv"), false));
    // A real file with its middle overwritten: opens (the headers are intact), plays to the end and reports it.
    std::vector<uint8_t> ramp;
    for (int i = 0; i < 60; ++i)
        ramp.push_back(uint8_t(i * 4));
    // Levels 0 to 236, a key frame every 5 frames, at 64 x 48.
    const std::string file = MakeTheora(folder, "c.ogv", ramp, 10, 5, 64, 48);
    std::vector<uint8_t> bytes = ReadBytes(file);
    // 300 bytes from three quarters in are overwritten, far past the headers at the start.
    const size_t from = bytes.size() * 3 / 4;
    for (size_t i = from; i < from + 300 && i < bytes.size(); ++i)
        bytes[i] = uint8_t(i * 7);
    WriteBytes(folder / "c2.ogv", bytes);
    CTheora broken;
    ASSERT_FALSE(broken.Open(Factory(), OpenHost(folder / "c2.ogv"), false));
    int finished = 0;
    broken.SetFinishCallback([&] { ++finished; });
    // The loop stops as soon as the callback fires, after at most 50 updates.
    for (uint32_t t = 0; t < 5000 && finished == 0; t += 100)
        broken.UpdateFrame(t);
    EXPECT_EQ(finished, 1);
}

TEST(TheoraTest, ConversionMatchesTheFullRangeEquations) {
    // Every Y at a spread of chroma pairs, against the equations in double precision (16.16 rounding: +-1).
    std::vector<uint8_t> y(256), cb(128), cr(128), out(256 * 4);
    for (int c = 0; c < 256; c += 17) {
        for (int i = 0; i < 256; ++i)
            y[size_t(i)] = uint8_t(i);
        for (int i = 0; i < 128; ++i) {
            cb[size_t(i)] = uint8_t(c);
            // Cr varies with i, so each row meets many V values.
            cr[size_t(i)] = uint8_t(255 - ((c * 3 + i) & 255));
        }
        // Shift 1 halves the chroma horizontally: pixel x takes cb and cr at x / 2, as the
        // reference below reads them.
        CTheora::ConvertRow(y.data(), cb.data(), cr.data(), nullptr, out.data(), 256, 1);
        for (int x = 0; x < 256; ++x) {
            const double Y = x, U = cb[size_t(x / 2)] - 128.0, V = cr[size_t(x / 2)] - 128.0;
            const double rgb[3] = {Y + 1.402 * V, Y - 0.344 * U - 0.714 * V, Y + 1.772 * U};
            for (int k = 0; k < 3; ++k) {
                const double want = std::min(255.0, std::max(0.0, rgb[k]));
                // The output is B, G, R, A: red (k = 0) is byte 2 and blue (k = 2) is byte 0.
                EXPECT_NEAR(out[size_t(4 * x + 2 - k)], want, 1.0) << "x " << x << " c " << c << " k " << k;
            }
            // A null alpha plane gives opaque pixels.
            EXPECT_EQ(out[size_t(4 * x + 3)], 255);
        }
    }
}

TEST(TheoraTest, VectorConversionGivesTheScalarBytes) {
    // A fixed seed keeps any failure reproducible.
    std::mt19937 random(7);
    for (int shift : {0, 1}) {
        for (bool withAlpha : {false, true}) {
            // Small, odd and large widths, so rows that end partway through a block of pixels are
            // checked too.
            for (int width : {1, 7, 16, 33, 1280}) {
                const size_t n = static_cast<size_t>(width);
                // The chroma planes are n bytes long even though shift 1 reads only the first
                // half.
                std::vector<uint8_t> y(n), cb(n), cr(n), a(n);
                for (auto* plane : {&y, &cb, &cr, &a})
                    for (uint8_t& v : *plane)
                        v = uint8_t(random());
                std::vector<uint8_t> fast(size_t(width) * 4), slow(size_t(width) * 4);
                const uint8_t* alpha = withAlpha ? a.data() : nullptr;
                CTheora::ConvertRow(y.data(), cb.data(), cr.data(), alpha, fast.data(), width, shift);
                CTheora::ConvertRowScalar(y.data(), cb.data(), cr.data(), alpha, slow.data(), width, shift);
                EXPECT_EQ(fast, slow) << "shift " << shift << " alpha " << withAlpha << " width " << width;
            }
        }
    }
}

} // namespace
} // namespace orvinta
