#include "FsTestSupport.h"

#include "fs/CPackIndex.h"

#include <algorithm>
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
        ASSERT_TRUE(DescribePackVersion(version, traits));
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
            ASSERT_EQ(file.Seek(0, 0), 0);
            std::vector<uint8_t> raw = ReadRest(file);
            file.SetRawRead(0);
            if (!data.empty()) {
                EXPECT_EQ(raw != data, traits.entriesScrambled);
            }
        }
    }
}

// Little-endian fields appended one by one, for archives laid out by hand.
struct SHandBytes {
    std::vector<uint8_t> bytes;
    uint32_t Size() const { return static_cast<uint32_t>(bytes.size()); }
    SHandBytes& U32(uint32_t v) {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
        return *this;
    }
    SHandBytes& Str(const std::string& text) {
        U32(static_cast<uint32_t>(text.size()));
        bytes.insert(bytes.end(), text.begin(), text.end());
        return *this;
    }
    SHandBytes& Raw(const std::vector<uint8_t>& data) {
        bytes.insert(bytes.end(), data.begin(), data.end());
        return *this;
    }
};

// An index of two entries, "a.txt" at offsetA and "bg\\sky.png" at offsetB (lengths 5 and 300). Each CFileInfo
// names a stale archive path that readers must replace. The inline layout records where each object ends, so there
// its fields come in another order than our writer's, with a field no reader knows; the keyed layout records no
// ends and its readers go on after the last field (the length), so there the fields keep their written order.
std::vector<uint8_t> HandIndexVersion2(uint32_t offsetA, uint32_t offsetB) {
    SHandBytes index;
    index.U32(1).U32(PackIndexId::Entries).U32(12); // 0: root id map: the entry container at 12
    index.U32(2);                                   // 12: entry count
    index.Str("a.txt");                             // 16: name, 9 bytes
    // 25: CFileInfo: end, id count and pairs, all positions counted from 29 (the byte after the end field).
    index.U32(61).U32(4);
    index.U32(PackIndexId::Offset).U32(40).U32(PackIndexId::Length).U32(36);
    index.U32(PackIndexId::Path).U32(44).U32(77).U32(57);
    index.U32(5).U32(offsetA); // 65 (29 + 36): length, 69: offset
    index.Str("old\\x.pfs");   // 73: path, 13 bytes
    index.U32(0xBAD);          // 86 (29 + 57): a field this reader does not know; the object ends at 29 + 61
    EXPECT_EQ(index.Size(), 90u);
    index.Str("bg\\sky.png"); // 90: name, 14 bytes
    // 104: CFileInfo in another id order; positions from 108, values from 108 + 28.
    index.U32(4 + 3 * 8 + 13 + 8).U32(3);
    index.U32(PackIndexId::Length).U32(28 + 13 + 4).U32(PackIndexId::Path).U32(28).U32(PackIndexId::Offset).U32(41);
    index.Str("old\\x.pfs").U32(offsetB).U32(300);
    EXPECT_EQ(index.Size(), 157u);
    return index.bytes;
}

std::vector<uint8_t> HandIndexVersion6(uint32_t offsetA, uint32_t offsetB) {
    SHandBytes index;
    index.U32(2);                                  // 0: entry count (root id Entries -> 0)
    index.Str("a.txt");                            // 4: name, 9 bytes
    index.Str("old\\x.pfs").U32(offsetA).U32(5); // 13: CFileInfo: path, 26: offset, 30: length
    index.Str("bg\\sky.png");                      // 34: name, 14 bytes
    index.Str("old\\x.pfs").U32(offsetB).U32(300); // 48: CFileInfo: path, 61: offset, 65: length
    EXPECT_EQ(index.Size(), 69u);
    // 69: frame table in the order the objects finished (entries, then the root), then its position. A frame's
    // ids may come in any order.
    index.U32(3);
    index.U32(13).U32(3).U32(PackIndexId::Length).U32(30).U32(PackIndexId::Path).U32(13);
    index.U32(PackIndexId::Offset).U32(26);
    index.U32(48).U32(3).U32(PackIndexId::Offset).U32(61).U32(PackIndexId::Path).U32(48);
    index.U32(PackIndexId::Length).U32(65);
    index.U32(0).U32(1).U32(PackIndexId::Entries).U32(0);
    index.U32(69);
    return index.bytes;
}

TEST_F(CPackArchiveTest, HandBuiltIndexesOfBothLayoutsRead) {
    const std::vector<uint8_t> sky = Pattern(300, 4);
    struct SCase {
        char version;
        std::vector<uint8_t> (*index)(uint32_t, uint32_t);
    } cases[] = {{'2', HandIndexVersion2}, {'6', HandIndexVersion6}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(std::string("version ") + c.version);
        // "pf", the digit, the index size, the index, then the entries at absolute file offsets.
        const uint32_t indexSize = static_cast<uint32_t>(c.index(0, 0).size());
        const uint32_t offsetA = 7 + indexSize + 3; // three bytes of slack before the first entry
        const uint32_t offsetB = offsetA + 5;
        SHandBytes file;
        file.Raw({'p', 'f', static_cast<uint8_t>(c.version)}).U32(indexSize).Raw(c.index(offsetA, offsetB));
        file.Raw({0xEE, 0xEE, 0xEE}).Raw(Bytes("alpha")).Raw(sky);
        const std::string path = std::string("hand") + c.version + ".pfs";
        WriteLoose(path, file.bytes);

        CPackFile reader;
        auto pack = reader.LoadPack(path);
        ASSERT_TRUE(pack);
        EXPECT_FALSE(pack->IsScrambled());
        std::vector<std::string> names;
        ASSERT_FALSE(reader.ListEntries(path, names));
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"a.txt", "bg\\sky.png"}));
        const std::pair<const char*, std::vector<uint8_t>> expected[] = {{"a.txt", Bytes("alpha")},
                                                                         {"bg\\sky.png", sky}};
        for (const auto& [name, content] : expected) {
            SCOPED_TRACE(name);
            ASSERT_FALSE(reader.OpenPackEntry(pack, name));
            EXPECT_EQ(ReadRest(reader), content);
            EXPECT_EQ(reader.GetPackPath(), path);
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
    // Whether the noise still reads as an index or is refused, no entry name survives.
    const bool refused = file.ListEntries("v7.pfs", names);
    EXPECT_EQ(std::count(names.begin(), names.end(), "a.txt"), 0) << "refused: " << refused;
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
