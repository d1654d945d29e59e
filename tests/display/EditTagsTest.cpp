/*
 * Checks the pixel-edit kernels, the save-folder path rule and the edit tags. The kernel tests
 * compare the vector and scalar entry points with formulas evaluated here in double precision,
 * over every 24-bit colour and over row lengths that exercise group tails. The tag tests run
 * scripts through EditTagsRig and read the results back from layer surfaces, the animation
 * timeline, the recorded script blocks, the log and PNG files. PNG files are decoded by an
 * external Python process through ReadPng.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "EditTagsRig.h"
#include "render/soft/SimdLevel.h"
#include "display/tree/CAnimationLayer.h"
#include "engine/CTagTable.h"

namespace orvinta {
namespace {

namespace fs = std::filesystem;
using test::EditTagsRig;

// ---- pixel formulas, against the formulas evaluated here pixel by pixel ----

uint8_t GrayFormula(int b, int g, int r) {
    // Truncates toward zero; the weights add up to 1.000001, so white gives 255.000255 and stays
    // 255.
    return static_cast<uint8_t>(std::trunc(0.586611 * g + 0.298912 * r + 0.114478 * b));
}

// The B, G, R, A bytes of gray or sepia applied to the pixel at p, by the formulas.
std::array<uint8_t, 4> Expected(EPixelEdit mode, const uint8_t* p) {
    // Pixels are stored as B, G, R, A; the alpha byte is always copied unchanged.
    const int b = p[0], g = p[1], r = p[2];
    if (mode == EPixelEdit::Gray) {
        const uint8_t y = GrayFormula(b, g, r);
        return {y, y, y, p[3]};
    }
    // Sepia scales the luminance by 145, 200 and 240 for B, G and R, truncates, and shifts right
    // by 8. For white, y * 240 = 61200.06 gives 61200 >> 8 = 239 (0xEF); 51000 >> 8 = 199 (0xC7);
    // 36975 >> 8 = 144 (0x90).
    const double y = 0.298912 * r + 0.586611 * g + 0.114478 * b;
    return {static_cast<uint8_t>(static_cast<int>(std::trunc(y * 145)) >> 8),
            static_cast<uint8_t>(static_cast<int>(std::trunc(y * 200)) >> 8),
            static_cast<uint8_t>(static_cast<int>(std::trunc(y * 240)) >> 8), p[3]};
}

// Every colour through each path: the vector code on whole rows, in place on rows whose length is not a multiple
// of the vector width (row tails, and pixels redone from their source values), in groups of eight each led by a
// colour whose result is a whole number (which sends every group down the exact path), and the scalar code.
// The double formula lands just below a whole number for two colours in gray (B, G, R = 157, 142, 66 gives 120).
TEST(EditPixels, GrayAndSepiaMatchTheFormulaForEveryColour) {
    enum EPath { kWholeRows, kInPlaceShortRows, kLedGroups, kScalar, kPaths };
    const char* const names[kPaths] = {"vector", "vector in place, short rows", "vector, exact path", "scalar"};
    // A row of 65536 pixels covers every G, R pair, and the outer loop over b adds every blue
    // value, so all 2^24 colours pass through each path.
    constexpr size_t kRow = 65536;
    constexpr size_t kShortRow = 1917;
    // (65536 + 6) / 7 * 8 = 9363 groups of eight, each with a leader plus seven input pixels; 9363
    // * 7 = 65541 slots is five more than the input, and those slots also take the leader.
    constexpr size_t kLedRow = (kRow + 6) / 7 * 8;
    const uint8_t leaders[2][4] = {{157, 142, 66, 9}, {8, 48, 104, 9}}; // gray: y = 121; sepia: G = 47 exactly
    std::vector<uint8_t> in(kRow * 4), led(kLedRow * 4), out(kLedRow * 4);
    std::vector<const uint8_t*> from; // the input pixel each output pixel is made from
    int mismatches[kPaths][2] = {};
    // The alpha byte i * 7 + b changes from pixel to pixel, so any path that mixes alpha into the
    // colour or loses it is caught.
    for (int b = 0; b < 256; ++b) {
        for (size_t i = 0; i < kRow; ++i) {
            const uint8_t pixel[4] = {static_cast<uint8_t>(b), static_cast<uint8_t>(i), static_cast<uint8_t>(i >> 8),
                                      static_cast<uint8_t>(i * 7 + b)};
            std::memcpy(&in[4 * i], pixel, 4);
        }
        for (int m = 0; m < 2; ++m) {
            const EPixelEdit mode = m == 0 ? EPixelEdit::Gray : EPixelEdit::Sepia;
            for (int path = 0; path < kPaths; ++path) {
                from.clear();
                // In the led path, k counts output slots: slot 0 of each eight, and every slot
                // after the input runs out, takes the leader for the current mode, and every other
                // slot consumes the next input pixel. In the other paths from[k] is simply &in[4 *
                // k].
                for (size_t k = 0, i = 0; path == kLedGroups ? k < kLedRow : i < kRow; ++k)
                    from.push_back(path == kLedGroups && (k % 8 == 0 || i == kRow) ? leaders[m] : &in[4 * i++]);
                switch (path) {
                case kWholeRows:
                    EditPixelRow(mode, in.data(), out.data(), kRow, 0);
                    break;
                case kInPlaceShortRows:
                    std::copy(in.begin(), in.end(), out.begin());
                    for (size_t start = 0; start < kRow; start += kShortRow)
                        EditPixelRow(mode, &out[4 * start], &out[4 * start], std::min(kShortRow, kRow - start), 0);
                    break;
                case kLedGroups:
                    for (size_t k = 0; k < kLedRow; ++k)
                        std::memcpy(&led[4 * k], from[k], 4);
                    EditPixelRow(mode, led.data(), out.data(), kLedRow, 0);
                    break;
                case kScalar:
                    EditPixelRowScalar(mode, in.data(), out.data(), kRow, 0);
                    break;
                }
                // Mismatches are counted rather than asserted, so one failing path reports a
                // single total instead of millions of failures.
                for (size_t k = 0; k < from.size(); ++k)
                    mismatches[path][m] += std::memcmp(&out[4 * k], Expected(mode, from[k]).data(), 4) != 0;
            }
        }
    }
    for (int path = 0; path < kPaths; ++path) {
        EXPECT_EQ(mismatches[path][0], 0) << "gray, " << names[path];
        EXPECT_EQ(mismatches[path][1], 0) << "sepia, " << names[path];
    }
}

TEST(EditPixels, ByteOperationsFollowTheirFormulasIncludingRowTails) {
    // A fixed seed keeps the random input the same on every run.
    std::mt19937 random(7);
    std::vector<uint8_t> in(4 * 37), out(in.size());
    for (uint8_t& v : in)
        v = static_cast<uint8_t>(random());
    for (uint32_t color : {0xFF102030u, 0x80F0E0D0u, 0x00000000u, 0xFFFFFFFFu}) {
        const uint8_t c[4] = {static_cast<uint8_t>(color), static_cast<uint8_t>(color >> 8),
                              static_cast<uint8_t>(color >> 16), static_cast<uint8_t>(color >> 24)};
        // 37 pixels: groups of eight, one of four and a single pixel; 3: the single-pixel code only. The CPU switch
        // is lowered to run the SSE2 and scalar paths of the vector entry point too.
        for (ESimdLevel level : {ESimdLevel::Avx2, ESimdLevel::Sse2, ESimdLevel::Scalar}) {
            // Lowering the level makes EditPixelRow take each of its SSE2 and scalar branches as
            // well; the detected level is restored after each colour so later tests run at full
            // width.
            SetSimdLevel(level);
            for (auto edit : {&EditPixelRow, &EditPixelRowScalar}) {
                for (size_t count : {size_t{37}, size_t{3}}) {
                    edit(EPixelEdit::Negative, in.data(), out.data(), count, color);
                    for (size_t i = 0; i < 4 * count; ++i)
                        ASSERT_EQ(out[i], i % 4 == 3 ? in[i] : 255 - in[i]) << "negative, byte " << i;
                    edit(EPixelEdit::Add, in.data(), out.data(), count, color);
                    for (size_t i = 0; i < 4 * count; ++i)
                        ASSERT_EQ(out[i], std::min(255, in[i] + c[i % 4])) << "add, alpha included, byte " << i;
                    edit(EPixelEdit::Multiply, in.data(), out.data(), count, color);
                    for (size_t i = 0; i < 4 * count; ++i)
                        ASSERT_EQ(out[i], i % 4 == 3 ? in[i] : in[i] * c[i % 4] >> 8) << "multiply, byte " << i;
                }
            }
        }
        SetSimdLevel(DetectSimdLevel());
    }
    // In place, and gray is idempotent.
    std::vector<uint8_t> once = in;
    // Gray output has B = G = R = y, and GrayFormula(y, y, y) truncates 1.000001 * y back to y for
    // every y up to 255, so a second pass changes nothing.
    EditPixelRow(EPixelEdit::Gray, once.data(), once.data(), 37, 0);
    std::vector<uint8_t> twice = once;
    EditPixelRow(EPixelEdit::Gray, twice.data(), twice.data(), 37, 0);
    EXPECT_EQ(once, twice);
    EXPECT_EQ(once[0], GrayFormula(in[0], in[1], in[2]));
}

TEST(SaveFolderPicture, NamesStayInsideTheSaveFolder) {
    struct TCase {
        const char* name;
        const char* expected; // nullptr = refused
    };
    // The cases show the rule: a name without an extension gets .png appended, and a dot inside a
    // folder part does not count as an extension. Both slash and backslash separate folders. A
    // ".." component, a leading separator, a drive prefix, a trailing separator and an empty name
    // are refused. A name that only begins with two dots is kept as written.
    const TCase cases[] = {
        {"shot", "/save/shot.png"},
        {"shot.png", "/save/shot.png"},
        {"shot.bmp", "/save/shot.bmp"},
        {"dir.v2\\shot", "/save/dir.v2\\shot.png"},
        {"a/b.c/d", "/save/a/b.c/d.png"},
        {"..", nullptr},
        {"../shot", nullptr},
        {"a\\..\\..\\shot", nullptr},
        {"a/../shot", nullptr},
        {"/etc/shot", nullptr},
        {"\\shot", nullptr},
        {"C:shot", nullptr},
        {"dir/", nullptr},
        {"", nullptr},
        {"..shot", "/save/..shot"},
    };
    for (const TCase& c : cases) {
        const std::optional<std::string> path = SaveFolderPicturePath("/save", c.name, Utf8);
        if (c.expected)
            EXPECT_EQ(path.value_or("(refused)"), c.expected) << c.name;
        else
            EXPECT_FALSE(path) << c.name << " -> " << *path;
    }
    // Shift_JIS: 表 is 0x95 0x5C; its trail byte is not a folder separator, so the name has no folder part.
    EXPECT_EQ(SaveFolderPicturePath("/save/", "\x95\x5C", Sjis).value_or(""), "/save/\x95\x5C.png");
    // An empty save folder refuses every name.
    EXPECT_FALSE(SaveFolderPicturePath("", "shot", Utf8));
}

// ---- the tags ----

// Decodes a PNG with pypng (/usr/bin/python3 has python3-png): width, height and 0xAARRGGBB pixels.
struct TPng {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> argb;
    uint32_t At(int x, int y) const { return argb[static_cast<size_t>(y) * width + x]; }
};

// Returns an empty TPng (width 0) whenever the process cannot start, the header cannot be read or
// the pixel count differs from width * height, so the callers' size assertions fail instead of
// reading garbage. The Python side reorders each RGBA pixel into AARRGGBB hex.
TPng ReadPng(const fs::path& file) {
    const std::string command =
        "/usr/bin/python3 -c \"import png,sys\n"
        "w,h,rows,info=png.Reader(filename=sys.argv[1]).asRGBA8()\n"
        "print(w,h)\n"
        "for r in rows: print(' '.join('%02x%02x%02x%02x'%(r[i+3],r[i],r[i+1],r[i+2]) for i in range(0,len(r),4)))\n"
        "\" '" +
        file.string() + "' 2>/dev/null";
    TPng png;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return png;
    std::string text;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        text.append(buffer, n);
    pclose(pipe);
    if (std::sscanf(text.c_str(), "%d %d", &png.width, &png.height) != 2)
        return {};
    // Each token after the first newline is parsed as hex, starting just past a space or newline;
    // the pos + 1 < size test stops at the final newline.
    for (size_t pos = text.find('\n'); pos != std::string::npos && pos + 1 < text.size();
         pos = text.find_first_of(" \n", pos + 1))
        png.argb.push_back(static_cast<uint32_t>(std::strtoul(text.c_str() + pos + 1, nullptr, 16)));
    if (png.argb.size() != static_cast<size_t>(png.width) * png.height)
        return {};
    return png;
}

// 0xDEADBEEF stands for "no surface or no pixel there", so a missing layer fails the comparisons
// below rather than crashing.
uint32_t At(const std::shared_ptr<const ISurface>& surface, int x, int y) {
    return surface ? surface->GetPixel({x, y}).value_or(0xDEADBEEF) : 0xDEADBEEF;
}

using EditTags = EditTagsRig;

// Each run boots a new script but keeps the layer tree, so the edits build on one another.
// Multiply by 0x80 turns the inverted 0xBF, 0xDF, 0xEF into 95, 111, 119 (0x5F6F77), and the
// color's zero top byte leaves alpha 0x80 alone.
TEST_F(EditTags, LyeditChangesTheLayerButNotTheSurfaceItShowedBefore) {
    Boot("[lyc id=a width=8 height=8 color=80402010]\n[lyc id=b width=8 height=8 color=102030]\n[stop]\n");
    const std::shared_ptr<const ISurface> before = SurfaceOf("a");
    const auto run = [&](const std::string& tags) { Boot(tags + "[stop]\n"); };
    run("[lyedit id=a mode=negative]");
    EXPECT_EQ(At(SurfaceOf("a"), 3, 3), 0x80BFDFEFu);
    EXPECT_EQ(At(before, 3, 3), 0x80402010u) << "the surface the layer held before is untouched";
    run("[lyedit id=a mode=multiply color=808080]");
    EXPECT_EQ(At(SurfaceOf("a"), 0, 0), 0x805F6F77u);
    run("[lyedit id=b mode=add color=40f0f0f0]");
    EXPECT_EQ(At(SurfaceOf("b"), 7, 7), 0xFFFFFFFFu) << "alpha of the opaque layer saturates too";
    run("[lyedit id=b mode=gray][lyedit id=b mode=sepia]");
    // White stays white in gray; sepia of 255 is (61200, 51000, 36975) >> 8 for R, G, B.
    EXPECT_EQ(At(SurfaceOf("b"), 7, 7), 0xFFEFC790u);
    // An empty log means none of the tags reported an error.
    EXPECT_EQ(m_log, "");
}

TEST_F(EditTags, LyeditOnAnAnimationEditsEveryFrameOnScreen) {
    Boot("[anime mode=init id=an width=64 height=48 color=ff0000 loop=0]\n"
         "[anime mode=add id=an time=100 width=64 height=48 color=00ff00]\n"
         "[anime mode=add id=an time=200 width=64 height=48 color=ff0000]\n"
         "[anime mode=end id=an time=300]\n"
         "[lyedit id=an mode=negative]\n"
         "[flip][stop]\n",
         2);
    EXPECT_EQ(m_log, "");
    EXPECT_EQ(Pixel(10, 10), 0x00FFFFu) << "first frame, red turned cyan";
    Run(6); // about 100 ms after the first drawn frame
    EXPECT_EQ(Pixel(10, 10), 0xFF00FFu) << "second frame, green turned magenta";
    auto set = std::dynamic_pointer_cast<CLayerSet>(m_root->Find("an"));
    ASSERT_TRUE(set);
    auto animation = std::dynamic_pointer_cast<CAnimationLayer>(set->GetForeObject());
    ASSERT_TRUE(animation);
    const CAnimationLayer::TTimeline& timeline = animation->GetTimeline();
    // Four timeline entries: the frames at 0, 100 and 200 plus the end mark at 300; the entry at
    // 200 was red and now reads cyan.
    ASSERT_EQ(timeline.size(), 4u);
    EXPECT_EQ(At(timeline.at(200)->GetSurface(), 0, 0), 0xFF00FFFFu);
}

TEST_F(EditTags, RecordsRebuildAnAnimationWithItsFramesAndEdits) {
    Boot("[anime mode=init id=an width=4 height=4 color=ff0000 left=5]\n"
         "[anime mode=add id=an time=100 width=4 height=4 color=00ff00]\n"
         "[anime mode=end id=an time=200]\n"
         "[lyedit id=an mode=negative]\n"
         "[stop]\n");
    // The records for "an" hold the init, add and end blocks plus the lyedit, which is four
    // blocks.
    const std::vector<CScriptBlock> record = m_layers->GetRecords()["an"];
    ASSERT_EQ(record.size(), 4u);
    // The layer is removed first, so the replay has to build the animation from the records alone.
    ASSERT_TRUE(m_root->SetChild("an", nullptr));
    for (const CScriptBlock& block : record)
        (*m_engine->GetTagTable().Find(block.GetName()))(block, true);
    auto set = std::dynamic_pointer_cast<CLayerSet>(m_root->Find("an"));
    ASSERT_TRUE(set);
    auto animation = std::dynamic_pointer_cast<CAnimationLayer>(set->PageObject(true));
    ASSERT_TRUE(animation);
    ASSERT_EQ(animation->GetTimeline().size(), 3u);
    // The frame at 100 was green; magenta shows that the recorded lyedit was replayed on the
    // rebuilt frames.
    EXPECT_EQ(At(animation->GetTimeline().at(100)->GetSurface(), 0, 0), 0xFFFF00FFu);
    EXPECT_EQ(animation->GetLeft(), 5) << "properties go to the animation itself";
    EXPECT_EQ(m_layers->GetRecords()["an"].size(), 4u) << "replaying leaves the records alone";
}

TEST_F(EditTags, FailuresReportTheirMessageAndChangeNothing) {
    struct TCase {
        const char* script;
        const char* message;
    };
    const TCase cases[] = {
        {"[lyedit id=nosuch mode=gray]", "指定されたレイヤーが見つかりません。"},
        {"[lyc id=c.x width=4 height=4 color=ffffff][lyedit id=c mode=gray]",
         "このレイヤーにはサーフェイスがありません。"},
        {"[lyc id=c width=4 height=4 color=ffffff][lyedit id=c mode=bright]", "modeパラメータが不正です。"},
        {"[lyc id=c width=4 height=4 color=ffffff][lyedit id=c mode=blend file=nosuch]",
         "指定されたファイルは見つからないか、非対応形式です。"},
        {"[anime mode=add id=nosuch time=5 width=4 height=4 color=ffffff]",
         "指定されたアニメーションが見つかりません。"},
        {"[lyc id=c width=4 height=4 color=ffffff][anime mode=end id=c time=5]",
         "指定されたアニメーションが見つかりません。"},
        {"[anime mode=play id=a]", "modeパラメータが不正です。"},
        {"[anime mode=init id=a file=nosuch]", "指定されたファイルは見つからないか、非対応形式です。"},
        {"[savess file=shot width=32 height=24]", "takessタグを実行せずにsavessタグが実行されました。"},
        {"[takess][savess file=shot width=0 height=24]", "不正なパラメータです。"},
        {"[takess][savess file=shot width=32]", "不正なパラメータです。"},
        {"[lyc id=c.x width=4 height=4 color=ffffff][lysave id=c file=shot]",
         "このレイヤーにはサーフェイスがありません。"},
        {"[lysave id=nosuch file=shot]", "指定されたレイヤーが見つかりません。"},
        {"[lyc id=c width=4 height=4 color=ffffff][lysave id=c file=../shot]", "このパスには書き込めません。"},
        {"[takess][savess file=/tmp/shot width=8 height=8]", "このパスには書き込めません。"},
    };
    for (const TCase& c : cases) {
        m_log.clear();
        Boot(std::string(c.script) + "\n[stop]\n");
        EXPECT_EQ(LogCount(c.message), 1) << c.script << "\n" << m_log;
        EXPECT_EQ(LogCount(".iet(1): "), 1) << c.script << "\n" << m_log;
        EXPECT_TRUE(fs::is_empty(m_saveFolder)) << c.script;
        (void)m_root->SetChild("c", nullptr);
        (void)m_root->SetChild("a", nullptr);
    }
}

// Six frames let the flip and the 50 ms wait pass before the capture. Red fills the left half,
// blue the right half, and a half-transparent green 4 x 2 layer sits over the top-left corner.
TEST_F(EditTags, SavessWritesTheCapturedScreenScaledAndLysaveTheLayer) {
    Boot("[lyc id=0 width=32 height=48 color=ff0000]\n"
         "[lyc id=1 width=32 height=48 color=0000ff][lyprop id=1 left=32]\n"
         "[lyc id=2 width=4 height=2 color=8000ff00]\n"
         "[flip][wait time=50]\n"
         "[takess][savess file=small width=32 height=24][savess file=dir/same.png width=64 height=48]\n"
         "[lysave id=2 file=layer][stop]\n",
         6);
    EXPECT_EQ(m_log, "");
    const TPng same = ReadPng(m_saveFolder / "dir" / "same.png");
    ASSERT_EQ(same.width, 64);
    ASSERT_EQ(same.height, 48);
    // The half-transparent green layer over red, by the normal-mode equation for a source with alpha A:
    // D += A (S - D) >> 8 per channel (an arithmetic shift, so R = 255 + (-32640 >> 8) = 127).
    const auto over = [](uint32_t d, uint32_t s, int a) {
        uint32_t out = 0xFF000000u;
        for (int k = 0; k < 24; k += 8) {
            const int dc = int(d >> k & 0xFF), sc = int(s >> k & 0xFF);
            out |= uint32_t(dc + ((a * (sc - dc)) >> 8)) << k;
        }
        return out;
    };
    // G follows the same equation: 0 + (128 * 255 >> 8) = 127, which gives 0xFF7F7F00.
    const uint32_t greenOverRed = over(0xFF0000, 0x00FF00, 0x80);
    ASSERT_EQ(greenOverRed, 0xFF7F7F00u);
    for (int y = 0; y < 48; ++y) {
        for (int x = 0; x < 64; ++x) {
            const uint32_t expected = y < 2 && x < 4 ? greenOverRed : x < 32 ? 0xFFFF0000u : 0xFF0000FFu;
            ASSERT_EQ(same.At(x, y), expected) << x << "," << y;
        }
    }
    const TPng small = ReadPng(m_saveFolder / "small.png");
    ASSERT_EQ(small.width, 32);
    ASSERT_EQ(small.height, 24);
    // In the 32 x 24 image the red and blue halves meet at x = 16, and y = 20 is far below the
    // green corner, so these two samples are pure colours whatever the scaling filter does.
    EXPECT_EQ(small.At(4, 20), 0xFFFF0000u);
    EXPECT_EQ(small.At(28, 20), 0xFF0000FFu);
    const TPng layer = ReadPng(m_saveFolder / "layer.png");
    ASSERT_EQ(layer.width, 4);
    ASSERT_EQ(layer.height, 2);
    // The screen capture is opaque, but lysave keeps the layer's own alpha of 0x80.
    EXPECT_EQ(layer.At(3, 1), 0x8000FF00u) << "the layer's own pixels with their alpha";
}

} // namespace
} // namespace orvinta
