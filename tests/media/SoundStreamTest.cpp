// Decoding sound files against outside decoders (oggdec for Ogg Vorbis, sox for WAV), the intro/loop seam through
// loose files and pack entries, and malformed files that must fail cleanly.
#include "SoundTestSupport.h"

#include "fs/COrvintaPackFile.h"
#include "fs/CPackWriter.h"
#include "media/CMemoryImageFile.h"
#include "media/sound/CSoundLoaders.h"
#include "media/sound/CVorbis.h"
#include "media/sound/CWave.h"

#include <filesystem>
#include <memory>

namespace orvinta {
namespace {

// Stops at the first Read result of zero or less, so both the end and an error (-1) end the loop.
// A refused sound yields an empty vector.
std::vector<uint8_t> ReadAll(ISound& sound, int chunk) {
    std::vector<uint8_t> out;
    std::vector<uint8_t> buffer(static_cast<size_t>(chunk));
    for (;;) {
        const int got = sound.Read(buffer.data(), chunk);
        if (got <= 0)
            break;
        out.insert(out.end(), buffer.begin(), buffer.begin() + got);
    }
    return out;
}

// Reads as a looping player does: at the end, rewind and go on, until `bytes` are there.
std::vector<uint8_t> ReadLooping(ISound& sound, size_t bytes, int chunk) {
    std::vector<uint8_t> out;
    std::vector<uint8_t> buffer(static_cast<size_t>(chunk));
    // Two empty reads in a row mean even a freshly rewound sound gives nothing, which ends the
    // loop instead of spinning forever.
    int emptyInARow = 0;
    while (out.size() < bytes && emptyInARow < 2) {
        // Each request is capped at what is still missing, so the output never exceeds `bytes`.
        const int want = static_cast<int>(std::min<size_t>(size_t(chunk), bytes - out.size()));
        const int got = sound.Read(buffer.data(), want);
        if (got <= 0) {
            ++emptyInARow;
            sound.Rewind();
            continue;
        }
        emptyInARow = 0;
        out.insert(out.end(), buffer.begin(), buffer.begin() + got);
    }
    return out;
}

// Loads the whole file into a memory image, so decoders read from memory rather than from disk.
std::shared_ptr<CFile> MemoryFile(const std::string& path) {
    return std::make_shared<CMemoryImageFile>(ReadBytes(path));
}

// A game folder as the current folder, so game paths name its files; packs in it can be made the primary pack.
class CGameFolder : public ::testing::Test {
protected:
    void SetUp() override {
        m_previous = std::filesystem::current_path();
        // Relative game paths given to the loaders now resolve inside the temporary folder.
        std::filesystem::current_path(m_folder.Path());
    }
    void TearDown() override {
        // Restores the folder SetUp replaced, so later tests run from the folder they started in.
        std::filesystem::current_path(m_previous);
        CPackFile::SetPrimaryPackPath("");
    }
    std::string Path(const std::string& name) const { return m_folder / name; }

    CTempFolder m_folder;
    std::filesystem::path m_previous;
};

struct SToneCase {
    int rate;
    int channels;
};

class VorbisAgainstOggdec : public CGameFolder, public ::testing::WithParamInterface<SToneCase> {};

// The tone is 0.7 s long. The decoder's data size, and every byte it reads, must equal oggdec's
// output.
TEST_P(VorbisAgainstOggdec, DecodesTheSamePcm) {
    REQUIRE_SOUND_TOOLS();
    const SToneCase c = GetParam();
    MakeTone(Path("t.wav"), c.rate, c.channels, 16, 0.7);
    Encode(Path("t.wav"), Path("t.ogg"));
    const std::vector<uint8_t> expected = OggdecPcm(m_folder, Path("t.ogg"));
    ASSERT_FALSE(expected.empty());

    CVorbis vorbis;
    ASSERT_FALSE(vorbis.Open(MemoryFile(Path("t.ogg"))));
    EXPECT_EQ(vorbis.GetSampleRate(), c.rate);
    EXPECT_EQ(vorbis.GetChannels(), c.channels);
    EXPECT_EQ(vorbis.GetBitsPerSample(), 16);
    EXPECT_EQ(vorbis.GetDataSize(), static_cast<int>(expected.size()));
    EXPECT_EQ(vorbis.GetLoopDataSize(), 0);
    // An odd chunk size, so reads end inside decoder packets.
    EXPECT_TRUE(ReadAll(vorbis, 4 * 1001) == expected);
    vorbis.Rewind();
    EXPECT_TRUE(ReadAll(vorbis, 4 * 4096) == expected) << "after Rewind";

    // A second decoder reads 4000 bytes from the file, then switches to memory mid-stream.
    CVorbis inMemory;
    ASSERT_FALSE(inMemory.Open(MemoryFile(Path("t.ogg"))));
    std::vector<uint8_t> head(4000);
    ASSERT_EQ(inMemory.Read(head.data(), 4000), 4000);
    inMemory.LoadToMemory();
    std::vector<uint8_t> rest = ReadAll(inMemory, 4 * 999);
    head.insert(head.end(), rest.begin(), rest.end());
    EXPECT_TRUE(head == expected) << "LoadToMemory continues where the file was";
}

INSTANTIATE_TEST_SUITE_P(Formats, VorbisAgainstOggdec,
                         ::testing::Values(SToneCase{44100, 2}, SToneCase{22050, 1}, SToneCase{48000, 2}));

struct SWaveCase {
    int rate;
    int channels;
    int bits;
};

class WaveAgainstSox : public CGameFolder, public ::testing::WithParamInterface<SWaveCase> {};

// Chunk sizes are multiples of the block align, because Read delivers whole frames.
TEST_P(WaveAgainstSox, ReadsTheSamePcm) {
    REQUIRE_SOUND_TOOLS();
    const SWaveCase c = GetParam();
    MakeTone(Path("t.wav"), c.rate, c.channels, c.bits, 0.4);
    const std::vector<uint8_t> expected = SoxPcm(m_folder, Path("t.wav"));
    ASSERT_FALSE(expected.empty());
    CWave wave;
    ASSERT_FALSE(wave.Open(MemoryFile(Path("t.wav"))));
    EXPECT_EQ(wave.GetSampleRate(), c.rate);
    EXPECT_EQ(wave.GetChannels(), c.channels);
    EXPECT_EQ(wave.GetBitsPerSample(), c.bits);
    EXPECT_EQ(wave.GetDataSize(), static_cast<int>(expected.size()));
    EXPECT_TRUE(ReadAll(wave, 1001 * wave.GetBlockAlign()) == expected);
    wave.Rewind();
    // Rewind comes before LoadToMemory here, so memory reading starts from the first frame.
    wave.LoadToMemory();
    EXPECT_TRUE(ReadAll(wave, 777 * wave.GetBlockAlign()) == expected) << "from memory after Rewind";
}

INSTANTIATE_TEST_SUITE_P(Formats, WaveAgainstSox,
                         ::testing::Values(SWaveCase{44100, 2, 16}, SWaveCase{22050, 1, 16}, SWaveCase{11025, 1, 8},
                                           SWaveCase{8000, 2, 8}));

// An intro "_a" and its loop "_b" cut from one tone: played as a looping player reads, the output is the intro once
// and then the loop part three times, with no frame missing or repeated at the seams.
class IntroLoopSeam : public CGameFolder, public ::testing::WithParamInterface<const char*> {};

// The tone is 1.3 s. The intro is its first 22050 frames (0.5 s), and the loop part is the rest.
TEST_P(IntroLoopSeam, IntroOnceThenLoopPartsSampleExact) {
    REQUIRE_SOUND_TOOLS();
    const std::string extension = GetParam();
    MakeTone(Path("whole.wav"), 44100, 2, 16, 1.3);
    // `trim 0 22050s` keeps frames 0 to 22049; the next command keeps everything from frame 22050
    // on.
    RunTool("sox " + Path("whole.wav") + " " + Path("m_a.wav") + " trim 0 22050s");
    RunTool("sox " + Path("whole.wav") + " " + Path("m_b.wav") + " trim 22050s");
    std::vector<uint8_t> intro, loop;
    if (extension == "ogg") {
        Encode(Path("m_a.wav"), Path("m_a.ogg"));
        Encode(Path("m_b.wav"), Path("m_b.ogg"));
        intro = OggdecPcm(m_folder, Path("m_a.ogg"));
        loop = OggdecPcm(m_folder, Path("m_b.ogg"));
    } else {
        intro = SoxPcm(m_folder, Path("m_a.wav"));
        loop = SoxPcm(m_folder, Path("m_b.wav"));
    }
    // Expected output: the intro once, then the loop part three times.
    std::vector<uint8_t> expected = intro;
    for (int i = 0; i < 3; ++i)
        expected.insert(expected.end(), loop.begin(), loop.end());

    // Loose files, then the same two files as entries of a scrambled pack (the loose ones removed).
    for (bool packed : {false, true}) {
        if (packed) {
            std::string error;
            // Pack entries use the backslash game paths the loaders are later asked for.
            ASSERT_TRUE(CPackWriter::WriteFile(Path("root.pfs"),
                                               {{"bgm\\m_a." + extension, Path("m_a." + extension), {}},
                                                {"bgm\\m_b." + extension, Path("m_b." + extension), {}}},
                                               {}, error))
                << error;
            // The loaders look up game paths in this pack; the loose bgm folder was removed after
            // the loose pass.
            CPackFile::SetPrimaryPackPath(Path("root.pfs"));
        } else {
            std::filesystem::create_directories(Path("bgm"));
            std::filesystem::copy_file(Path("m_a." + extension), Path("bgm/m_a." + extension));
            std::filesystem::copy_file(Path("m_b." + extension), Path("bgm/m_b." + extension));
        }
        CSoundLoaders loaders(std::make_shared<COrvintaPackFileFactory>());
        // Without an extension, the name finds m_a in either format, and m_b as its loop part.
        std::unique_ptr<ISound> sound = loaders.LoadName("bgm\\m_a");
        ASSERT_TRUE(sound) << (packed ? "pack" : "loose");
        // The data size covers only the intro; the loop part's size is reported separately.
        EXPECT_EQ(sound->GetDataSize(), static_cast<int>(intro.size()));
        EXPECT_EQ(sound->GetLoopDataSize(), static_cast<int>(loop.size()));
        // A 3001-frame chunk does not divide either part evenly, so reads straddle the seams.
        const std::vector<uint8_t> got = ReadLooping(*sound, expected.size(), 4 * 3001);
        ASSERT_EQ(got.size(), expected.size());
        // Finding the first differing byte makes a failure show where the seam went wrong.
        size_t firstDifference = 0;
        while (firstDifference < got.size() && got[firstDifference] == expected[firstDifference])
            ++firstDifference;
        EXPECT_EQ(firstDifference, got.size()) << (packed ? "pack" : "loose") << ": first differing byte";
        // Removing the loose files ensures the packed pass can only find the pack entries.
        if (!packed)
            std::filesystem::remove_all(Path("bgm"));
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, IntroLoopSeam, ::testing::Values("ogg", "wav"));

class SoundLoading : public CGameFolder {};

TEST_F(SoundLoading, NameWithoutExtensionTriesOggBeforeWav) {
    REQUIRE_SOUND_TOOLS();
    MakeTone(Path("se.wav"), 22050, 1, 16, 0.1);
    CSoundLoaders loaders(std::make_shared<COrvintaPackFileFactory>());
    // Only se.wav exists at this point, so the WAV loader supplies the sound.
    std::unique_ptr<ISound> wav = loaders.LoadName("se");
    ASSERT_TRUE(wav);
    EXPECT_EQ(wav->GetSampleRate(), 22050);
    MakeTone(Path("se2.wav"), 44100, 2, 16, 0.1);
    Encode(Path("se2.wav"), Path("se.ogg"));
    // With se.ogg now present, the same name resolves to the 44100 Hz Vorbis file.
    std::unique_ptr<ISound> ogg = loaders.LoadName("se");
    ASSERT_TRUE(ogg);
    EXPECT_EQ(ogg->GetSampleRate(), 44100) << "the Vorbis loader comes first";
    EXPECT_FALSE(loaders.LoadName("missing"));
    // A WAV file named .ogg goes to the Vorbis loader only, which refuses it.
    std::filesystem::copy_file(Path("se.wav"), Path("fake.ogg"));
    EXPECT_FALSE(loaders.LoadName("fake.ogg"));
}

TEST_F(SoundLoading, LoopPartInAnotherFormatFailsTheLoad) {
    REQUIRE_SOUND_TOOLS();
    MakeTone(Path("x_a.wav"), 44100, 2, 16, 0.1);
    // The loop part's rate differs from its intro's rate.
    MakeTone(Path("x_b.wav"), 22050, 2, 16, 0.1);
    MakeTone(Path("y_a.wav"), 44100, 2, 16, 0.1);
    // y_b exists but is not a valid wave file, so the pair fails to load.
    std::ofstream(Path("y_b.wav")) << "not a wave file";
    MakeTone(Path("z_a.wav"), 44100, 2, 16, 0.1); // no partner: plays as a plain sound
    CSoundLoaders loaders(std::make_shared<COrvintaPackFileFactory>());
    EXPECT_FALSE(loaders.LoadName("x_a.wav"));
    EXPECT_FALSE(loaders.LoadName("y_a.wav"));
    std::unique_ptr<ISound> plain = loaders.LoadName("z_a.wav");
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->GetLoopDataSize(), 0);
}

// ---- malformed files ----

std::vector<uint8_t> WaveHeader(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits, uint32_t dataSize,
                                int32_t byteRateDelta = 0) {
    // Both helpers write little-endian, as RIFF requires.
    auto put16 = [](std::vector<uint8_t>& v, uint32_t x) { v.insert(v.end(), {uint8_t(x), uint8_t(x >> 8)}); };
    auto put32 = [](std::vector<uint8_t>& v, uint32_t x) {
        v.insert(v.end(), {uint8_t(x), uint8_t(x >> 8), uint8_t(x >> 16), uint8_t(x >> 24)});
    };
    std::vector<uint8_t> v = {'R', 'I', 'F', 'F'};
    // The RIFF size counts the 36 header bytes after it plus the data, even though no data bytes
    // are appended.
    put32(v, 36 + dataSize);
    v.insert(v.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put32(v, 16);
    put16(v, tag);
    put16(v, channels);
    put32(v, rate);
    // byteRateDelta lets a case forge a byte rate that disagrees with rate * channels * bits / 8.
    put32(v, uint32_t(int64_t(rate) * channels * bits / 8 + byteRateDelta));
    // The block align field; for 16-bit stereo it is 4.
    put16(v, channels * bits / 8);
    put16(v, bits);
    // Only the data chunk header follows; the caller appends any sample bytes.
    v.insert(v.end(), {'d', 'a', 't', 'a'});
    put32(v, dataSize);
    return v;
}

TEST(WaveMalformed, RefusedHeaders) {
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"empty", {}},
        {"not RIFF", {'R', 'I', 'F', 'X', 0, 0, 0, 0, 'W', 'A', 'V', 'E'}},
        {"no fmt chunk", {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V', 'E'}},
        {"compressed format", WaveHeader(2, 2, 44100, 16, 0)},
        {"three channels", WaveHeader(1, 3, 44100, 16, 0)},
        {"24-bit samples", WaveHeader(1, 2, 44100, 24, 0)},
        {"zero rate", WaveHeader(1, 2, 0, 16, 0)},
        {"byte rate inconsistent", WaveHeader(1, 2, 44100, 16, 0, 4)},
        {"no data chunk", [] {
             auto v = WaveHeader(1, 2, 44100, 16, 0);
             // Drops the eight bytes of the data chunk header, its tag and size.
             v.erase(v.end() - 8, v.end());
             return v;
         }()},
        {"chunk size past the end", [] {
             auto v = WaveHeader(1, 2, 44100, 16, 0);
             // Bytes 16 to 19 hold the fmt chunk's size field, after "RIFF", the RIFF size, "WAVE"
             // and "fmt ".
             v[16] = 0xFF, v[17] = 0xFF, v[18] = 0xFF, v[19] = 0x7F; // fmt size 2 GiB
             return v;
         }()},
    };
    for (const auto& c : cases) {
        CWave wave;
        // Open returns true on refusal, and a refused wave then answers Read with -1.
        EXPECT_TRUE(wave.Open(std::make_shared<CMemoryImageFile>(c.bytes))) << c.what;
        char buffer[16];
        EXPECT_EQ(wave.Read(buffer, 16), -1) << c.what;
    }
}

TEST(WaveMalformed, ForgedDataSizeCountsOnlyThePresentBytes) {
    // The claimed data size is far beyond the 402 bytes actually appended.
    std::vector<uint8_t> bytes = WaveHeader(1, 2, 44100, 16, 0xFFFFFFF0u);
    for (int i = 0; i < 402; ++i) // 100 frames and half of one
        bytes.push_back(uint8_t(i));
    CWave wave;
    ASSERT_FALSE(wave.Open(std::make_shared<CMemoryImageFile>(bytes)));
    // Only the 100 whole stereo frames count; the 2 trailing bytes are half a frame and are
    // dropped.
    EXPECT_EQ(wave.GetDataSize(), 400);
    EXPECT_EQ(ReadAll(wave, 64).size(), 400u);
    wave.Rewind();
    // The same 400 bytes must come back when reading from memory.
    wave.LoadToMemory();
    EXPECT_EQ(ReadAll(wave, 64).size(), 400u);
}

TEST_F(SoundLoading, TruncatedAndCorruptVorbis) {
    REQUIRE_SOUND_TOOLS();
    MakeTone(Path("t.wav"), 44100, 2, 16, 1.0);
    Encode(Path("t.wav"), Path("t.ogg"));
    const std::vector<uint8_t> whole = ReadBytes(Path("t.ogg"));
    const std::vector<uint8_t> expected = OggdecPcm(m_folder, Path("t.ogg"));
    // Cut inside the headers: refused. Cut inside the audio: plays what is there and ends.
    for (size_t cut : {size_t(0), size_t(20), size_t(200), whole.size() / 2}) {
        // Cuts at 0, 20 and 200 bytes fall before or inside the headers; half the file cuts into
        // the audio.
        std::vector<uint8_t> bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut));
        CVorbis vorbis;
        // A refused cut is acceptable; only an opened one must yield a true prefix.
        if (vorbis.Open(std::make_shared<CMemoryImageFile>(bytes)))
            continue;
        const std::vector<uint8_t> got = ReadAll(vorbis, 4096);
        EXPECT_LT(got.size(), expected.size()) << cut;
        EXPECT_TRUE(std::equal(got.begin(), got.end(), expected.begin())) << "a prefix of the real PCM, cut " << cut;
    }
    // Damaged audio pages: refused, or decoded up to an end; never more than the stream's length.
    for (size_t at : {whole.size() / 3, whole.size() - 400}) {
        std::vector<uint8_t> damaged = whole;
        // XOR with 0x5A corrupts 300 bytes inside the audio pages.
        for (size_t i = at; i < at + 300; ++i)
            damaged[i] ^= 0x5A;
        CVorbis vorbis;
        if (!vorbis.Open(std::make_shared<CMemoryImageFile>(damaged))) {
            EXPECT_LE(ReadAll(vorbis, 4096).size(), expected.size()) << at;
        }
    }
    // A chained stream whose second link has another channel count ends where that link starts, instead of handing
    // stereo samples to a mono buffer.
    MakeTone(Path("mono.wav"), 44100, 1, 16, 0.3);
    Encode(Path("mono.wav"), Path("mono.ogg"));
    const std::vector<uint8_t> monoPcm = OggdecPcm(m_folder, Path("mono.ogg"));
    std::vector<uint8_t> chained = ReadBytes(Path("mono.ogg"));
    // Appending the stereo file after the mono one makes a two-link chained stream.
    chained.insert(chained.end(), whole.begin(), whole.end());
    CVorbis links;
    ASSERT_FALSE(links.Open(std::make_shared<CMemoryImageFile>(chained)));
    // The stream takes its format from its first, mono link.
    EXPECT_EQ(links.GetChannels(), 1);
    // (libvorbisfile may even skip a short first link and go straight to the second: then nothing is read.)
    const std::vector<uint8_t> fromLinks = ReadAll(links, 4096);
    EXPECT_LE(fromLinks.size(), monoPcm.size());
    EXPECT_TRUE(std::equal(fromLinks.begin(), fromLinks.end(), monoPcm.begin())) << "only mono samples";
    CVorbis garbage;
    std::vector<uint8_t> noise(5000);
    // A fixed formula makes the noise the same on every run.
    for (size_t i = 0; i < noise.size(); ++i)
        noise[i] = uint8_t(i * 131 + 7);
    // Random bytes are refused at Open, and Read then returns -1.
    EXPECT_TRUE(garbage.Open(std::make_shared<CMemoryImageFile>(noise)));
    char buffer[8];
    EXPECT_EQ(garbage.Read(buffer, 8), -1);
}

} // namespace
} // namespace orvinta
