#include "FsTestSupport.h"

#include "fs/CPackIndex.h"

#include <cstring>

namespace orvinta {
namespace {

using CPackArchiveTest = CGameFolderTest;

std::vector<std::pair<std::string, std::vector<uint8_t>>> SampleEntries() {
    return {{"a.txt", Bytes("alpha")},
            {"bg\\sky.png", Pattern(1000, 1)},
            {"empty", {}},
            {"se\\voice\\v01.ogg", Pattern(4097, 2)}};
}

TEST(CPackIndex, ContentKeyIsTheStandardSha1Digest) {
    // FIPS 180 test vector for "abc".
    const uint8_t expected[20] = {0xA9, 0x99, 0x3E, 0x36, 0x47, 0x06, 0x81, 0x6A, 0xBA, 0x3E,
                                  0x25, 0x71, 0x78, 0x50, 0xC2, 0x6C, 0x9C, 0xD0, 0xD8, 0x9D};
    TPackKey key = ComputeContentKey(reinterpret_cast<const uint8_t*>("abc"), 3);
    EXPECT_EQ(std::memcmp(key.data(), expected, 20), 0);
}

TEST(CPackIndex, WordWiseXorMatchesTheBytewiseRuleAtEveryPhase) {
    TPackKey key;
    for (size_t i = 0; i < key.size(); ++i)
        key[i] = static_cast<uint8_t>(0x11 * i + 3);
    std::vector<uint8_t> plain = Pattern(333, 7);
    for (uint64_t phase : {0u, 1u, 7u, 19u, 20u, 41u}) {
        for (size_t length : {0u, 5u, 80u, 81u, 333u}) {
            std::vector<uint8_t> data(plain.begin(), plain.begin() + static_cast<std::ptrdiff_t>(length));
            XorPackKey(data.data(), data.size(), key, phase);
            for (size_t i = 0; i < length; ++i)
                ASSERT_EQ(data[i], plain[i] ^ key[(phase + i) % 20]) << "phase " << phase << " byte " << i;
        }
    }
}

TEST_F(CPackArchiveTest, EveryVersionRoundTrips) {
    const auto entries = SampleEntries();
    for (char version = '0'; version <= '9'; ++version) {
        SCOPED_TRACE(std::string("version ") + version);
        std::string path = std::string("v") + version + ".pfs";
        BuildPack(path, version, entries);
        CPackFile file;
        auto pack = file.LoadPack(path);
        ASSERT_TRUE(pack);
        SPackVersion traits;
        DescribePackVersion(version, traits);
        EXPECT_EQ(pack->IsScrambled(), traits.entriesScrambled);
        std::vector<std::string> names;
        ASSERT_FALSE(file.ListEntries(path, names));
        EXPECT_EQ(names.size(), entries.size());
        for (const auto& [name, data] : entries) {
            SCOPED_TRACE(name);
            ASSERT_FALSE(file.OpenPackEntry(pack, name));
            EXPECT_EQ(file.Size(), static_cast<int64_t>(data.size()));
            EXPECT_EQ(file.GetPackPath(), path);
            EXPECT_EQ(ReadRest(file), data);
            // The stored bytes differ from the content exactly when the version scrambles entries.
            file.SetRawRead(1);
            file.Seek(0, 0);
            std::vector<uint8_t> raw = ReadRest(file);
            file.SetRawRead(0);
            if (!data.empty()) {
                EXPECT_EQ(raw != data, traits.entriesScrambled);
            }
        }
    }
}

TEST_F(CPackArchiveTest, ScrambledIndexNeedsTheWritersTable) {
    TPackKey other = GetDefaultIndexTable();
    other[5] ^= 0xFF;
    CPackWriter::SOptions options;
    options.indexTable = other;
    BuildPack("v7.pfs", '7', SampleEntries(), options);
    BuildPack("v3.pfs", '3', SampleEntries(), options);
    CPackFile file;
    // Read with the default table, the index is noise: no entry names survive.
    std::vector<std::string> names;
    file.ListEntries("v7.pfs", names);
    EXPECT_EQ(std::count(names.begin(), names.end(), "a.txt"), 0);
    CPackFile::ClearCache();
    SetIndexTable(other);
    for (const char* path : {"v3.pfs", "v7.pfs"}) {
        auto pack = file.LoadPack(path);
        ASSERT_TRUE(pack);
        EXPECT_FALSE(pack->IsScrambled()); // versions 3 and 7 scramble the index only
        ASSERT_FALSE(file.OpenPackEntry(pack, "bg\\sky.png"));
        EXPECT_EQ(ReadRest(file), Pattern(1000, 1));
    }
    SetIndexTable(GetDefaultIndexTable());
}

TEST_F(CPackArchiveTest, ScrambledEntryReadFromAnOffsetMatchesTheContent) {
    const std::vector<uint8_t> data = Pattern(300, 9);
    for (char version : {'4', '5', '8', '9'}) {
        SCOPED_TRACE(version);
        std::string path = std::string("s") + version + ".pfs";
        BuildPack(path, version, {{"e.bin", data}});
        CPackFile file;
        ASSERT_FALSE(file.OpenPackEntry(file.LoadPack(path), "e.bin"));
        ASSERT_EQ(file.Seek(7, 0), 0);
        uint8_t piece[13];
        ASSERT_EQ(file.Read(piece, 13), 13u);
        EXPECT_EQ(std::vector<uint8_t>(piece, piece + 13), std::vector<uint8_t>(data.begin() + 7, data.begin() + 20));
        EXPECT_EQ(file.Tell(), 20);
        EXPECT_EQ(ReadRest(file), std::vector<uint8_t>(data.begin() + 20, data.end()));
    }
}

TEST_F(CPackArchiveTest, ArchiveAppendedToAnExecutable) {
    std::vector<uint8_t> exe = Pattern(4096, 3);
    exe[0] = 'M';
    exe[1] = 'Z';
    struct SCase {
        char version;
        bool startAtEnd;
    } cases[] = {{'0', false}, {'0', true}, {'2', true}, {'9', false}, {'9', true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(1, c.version) + (c.startAtEnd ? " start in the last 4 bytes" : " start at 28"));
        CPackFile::ClearCache();
        CPackWriter::SOptions options;
        options.executable = exe;
        options.startAtEnd = c.startAtEnd;
        BuildPack("game.exe", c.version, SampleEntries(), options);
        std::vector<uint8_t> written = ReadLoose("game.exe");
        uint32_t at28 = 0;
        std::memcpy(&at28, written.data() + 28, 4);
        EXPECT_EQ(at28, c.startAtEnd ? 0u : exe.size());
        CPackFile file;
        auto pack = file.LoadPack("game.exe");
        ASSERT_TRUE(pack);
        ASSERT_FALSE(file.OpenPackEntry(pack, "se\\voice\\v01.ogg"));
        EXPECT_EQ(ReadRest(file), Pattern(4097, 2));
    }
}

TEST_F(CPackArchiveTest, PatchPartsOverrideInOrderAcrossGaps) {
    BuildPack("root.pfs", '9', {{"all", Bytes("base")}, {"base_only", Bytes("b")}, {"two", Bytes("base")}});
    BuildPack("root.pfs.000", '5', {{"all", Bytes("part0")}, {"zero_only", Bytes("z")}, {"two", Bytes("part0")}});
    BuildPack("root.pfs.002", '8', {{"all", Bytes("part2")}});
    BuildPack("root.pfs.1000", '8', {{"all", Bytes("not a part")}});
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"all", "part2", "root.pfs.002"},
        {"base_only", "b", "root.pfs"},
        {"zero_only", "z", "root.pfs.000"},
        {"two", "part0", "root.pfs.000"},
    };
    for (const auto& [name, content, archive] : cases) {
        SCOPED_TRACE(name);
        CPackFile file;
        ASSERT_FALSE(file.Open(name));
        EXPECT_EQ(ReadRest(file), Bytes(content)); // each part descrambles with its own key
        EXPECT_EQ(file.GetPackPath(), archive);
        EXPECT_EQ(file.GetPath(), name);
    }
    // Parts are not merged into parts.
    CPackFile file;
    EXPECT_EQ(file.LoadPack("root.pfs.000", true)->Find("all")->m_path, "root.pfs.000");
}

// Malformed archives: each must load as "no pack" or as a pack whose reads come up short, never crash or
// allocate what a forged count asks for.
TEST_F(CPackArchiveTest, MalformedArchivesFailCleanly) {
    auto u32 = [](uint32_t v) {
        return std::vector<uint8_t>{uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    };
    auto join = [](std::initializer_list<std::vector<uint8_t>> parts) {
        std::vector<uint8_t> all;
        for (const auto& p : parts)
            all.insert(all.end(), p.begin(), p.end());
        return all;
    };
    std::vector<uint8_t> mzBadStart = Pattern(64, 5);
    mzBadStart[0] = 'M';
    mzBadStart[1] = 'Z';
    std::memcpy(mzBadStart.data() + 28, u32(0xFFFFFF00).data(), 4);
    struct SCase {
        const char* what;
        std::vector<uint8_t> bytes;
        bool loads;
    } cases[] = {
        {"empty file", {}, false},
        {"wrong magic", Bytes("px9\0\0\0\0"), false},
        {"M without Z", Bytes("MQ" + std::string(40, '\0')), false},
        {"version not a digit", Bytes("pfA\0\0\0\0"), false},
        {"executable start beyond the end", mzBadStart, false},
        {"executable without archive", join({Bytes("MZ"), std::vector<uint8_t>(30, 0)}), false},
        {"version 0 truncated records", join({Bytes("pf0"), u32(3), std::vector<uint8_t>(300, 'a')}), false},
        {"version 0 forged count", join({Bytes("pf0"), u32(0xFFFFFFFF)}), false},
        {"index size beyond the file", join({Bytes("pf6"), u32(0xFFFFFFF0), Bytes("abc")}), true},
        {"inline forged counts", join({Bytes("pf2"), u32(16), u32(1), u32(1), u32(12), u32(0xFFFFFFFF)}), true},
        {"keyed table position beyond", join({Bytes("pf6"), u32(8), u32(0), u32(0xFFFFFF)}), true},
        {"keyed forged frame count", join({Bytes("pf6"), u32(12), u32(0xFFFFFFFF), u32(0), u32(0)}), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteLoose("bad.pfs", c.bytes);
        CPackFile::ClearCache();
        CPackFile file;
        auto pack = file.LoadPack("bad.pfs");
        EXPECT_EQ(pack != nullptr, c.loads);
        if (pack) {
            EXPECT_LE(pack->GetEntryCount(), 1u);
        }
    }
}

TEST_F(CPackArchiveTest, EntryOutsideTheFileReadsShort) {
    // Version 1 stores plain absolute offset/length pairs: forge one entry past the end, one straddling it.
    const SPackVersion v1{false, true, false, false, false};
    const std::vector<uint8_t> tail = Bytes("0123456789");
    size_t indexSize = WritePackIndex(v1, {{"past", 0, 0}, {"straddle", 0, 0}}).size();
    uint32_t fileSize = static_cast<uint32_t>(7 + indexSize + tail.size());
    std::vector<uint8_t> index = WritePackIndex(v1, {{"past", 1u << 30, 100}, {"straddle", fileSize - 4, 100}});
    std::vector<uint8_t> forged = Bytes("pf1");
    for (int k = 0; k < 4; ++k)
        forged.push_back(static_cast<uint8_t>(index.size() >> (8 * k)));
    forged.insert(forged.end(), index.begin(), index.end());
    forged.insert(forged.end(), tail.begin(), tail.end());
    WriteLoose("forged.pfs", forged);
    CPackFile file;
    auto pack = file.LoadPack("forged.pfs");
    ASSERT_TRUE(pack);
    ASSERT_FALSE(file.OpenPackEntry(pack, "past"));
    EXPECT_TRUE(ReadRest(file).empty());
    ASSERT_FALSE(file.OpenPackEntry(pack, "straddle"));
    EXPECT_EQ(ReadRest(file), Bytes("6789"));
}

} // namespace
} // namespace orvinta
