/*
 * Tests how COrvintaPackFile and CPackFile resolve a game path: a loose host file first, then an
 * entry of the primary pack, then an archive named after the leading folders. The tests also cover
 * the cache of missing names that ClearFileCaches empties, seeks that stay inside one entry,
 * clones, ":" alias prefixes, and the FileHelpers copy, create, remove and time helpers. Each test
 * runs in a fresh folder from CGameFolderTest, with root.pfs set as the primary pack path. Open
 * returns false on success, so a found file is asserted with ASSERT_FALSE.
 */
#include "FsTestSupport.h"

#include "fs/COrvintaPackFile.h"
#include "fs/FileHelpers.h"

#include <chrono>

namespace orvinta {
namespace {

using CLookupTest = CGameFolderTest;

// Reads 64-byte blocks until Read returns 0, so it gathers everything from the current position to
// the end of the file or entry.
std::string Text(CFile& file) {
    std::string text;
    char block[64];
    for (size_t n; (n = file.Read(block, sizeof block)) > 0;)
        text.append(block, n);
    return text;
}

TEST_F(CLookupTest, LooseFilesWinThenPrimaryPackThenFolderArchives) {
    // Entry names use backslashes, and the third entry is stored in upper case, which the
    // exact-name check at the end relies on.
    BuildPack("root.pfs", '9',
              {{"bg\\a.png", Bytes("packed a")}, {"bg\\b.png", Bytes("packed b")}, {"BG\\C.PNG", Bytes("upper c")}});
    // A loose host file with the same name as a packed entry; every lookup of bg/a.png must return
    // it and report no archive.
    WriteLoose("bg/a.png", Bytes("loose a"));
    BuildPack("bgm.pfs", '8', {{"title.ogg", Bytes("title")}});
    BuildPack("a.pfs", '6', {{"b\\c.png", Bytes("c of a.pfs")}});
    BuildPack("x/y.pfs", '2', {{"z.png", Bytes("z of x\\y.pfs")}});
    BuildPack("plain", '0', {{"p.txt", Bytes("archive without extension")}});
    // Each case holds the game path, the expected content and the expected GetPackPath, which is
    // empty for a loose file. Archives are matched on leading folders: a/b/c.png is entry b\c.png
    // of a.pfs, and x/y/z.png is entry z.png of x\y.pfs, whose path is reported with a backslash.
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"bg/a.png", "loose a", ""},
        {"bg\\a.png", "loose a", ""},
        {"bg/b.png", "packed b", "root.pfs"},
        {"BG\\C.PNG", "upper c", "root.pfs"},
        {"bgm/title.ogg", "title", "bgm.pfs"},
        {"a/b/c.png", "c of a.pfs", "a.pfs"},
        {"x/y/z.png", "z of x\\y.pfs", "x\\y.pfs"},
        {"plain\\p.txt", "archive without extension", "plain"},
    };
    for (int round = 0; round < 2; ++round) { // the second round finds the archives in the cache
        for (const auto& [path, content, archive] : cases) {
            SCOPED_TRACE(path);
            COrvintaPackFile file;
            ASSERT_FALSE(file.Open(path));
            EXPECT_EQ(Text(file), content);
            EXPECT_EQ(file.GetPackPath(), archive);
            // GetPath returns the name exactly as it was passed, with its separators untouched.
            EXPECT_EQ(file.GetPath(), path);
        }
    }
    COrvintaPackFile file;
    EXPECT_TRUE(file.Open("bg\\c.png")); // entry names are exact, unlike loose names
    EXPECT_TRUE(file.Open("BGM\\title.ogg") == false) << "archive files are host files: any ASCII case";
}

TEST_F(CLookupTest, MissingNamesAreProbedOnceUntilTheCacheIsCleared) {
    COrvintaPackFile file;
    // No loose file, no root.pfs entry and no x.pfs exist yet, so the lookup fails and the name is
    // recorded as missing.
    EXPECT_TRUE(file.Open("x/y.png"));
    // The archive that would hold it appears now; the negative cache keeps answering "missing".
    BuildPack("x.pfs", '9', {{"y.png", Bytes("late")}});
    // The cached miss is hit again with a backslash separator, so the cache key does not depend on
    // which separator was used.
    EXPECT_TRUE(file.Open("x\\y.png"));
    ClearFileCaches();
    ASSERT_FALSE(file.Open("x/y.png"));
    EXPECT_EQ(Text(file), "late");

    // A name without a folder never enters the negative cache.
    EXPECT_TRUE(file.Open("late.txt"));
    WriteLoose("late.txt", Bytes("now"));
    // The loose file written after the failed probe is found at once.
    ASSERT_FALSE(file.Open("late.txt"));
}

TEST_F(CLookupTest, WithoutPrimaryPackThePathIsClearedAndLookupGoesOn) {
    BuildPack("se.pfs", '4', {{"click.wav", Bytes("click")}});
    COrvintaPackFile file;
    // root.pfs does not exist here, so the failed lookup also clears the primary pack path set in
    // SetUp; later lookups still reach folder archives such as se.pfs.
    EXPECT_TRUE(file.Open("nothing"));
    EXPECT_EQ(CPackFile::GetPrimaryPackPath(), "");
    ASSERT_FALSE(file.Open("se/click.wav"));
    EXPECT_EQ(Text(file), "click");
}

TEST_F(CLookupTest, EntrySeekAndTellStayInsideTheEntry) {
    BuildPack("root.pfs", '5', {{"first", Bytes("AAAA")}, {"e", Bytes("0123456789")}, {"last", Bytes("ZZ")}});
    CPackFile file;
    ASSERT_FALSE(file.Open("e"));
    EXPECT_EQ(file.Size(), 10);
    // Seek returns 0 even when it refuses a move, so only Tell shows the outcome: from 4, -5 would
    // give -1 and +7 would give 11, and both lie outside the 10-byte entry.
    EXPECT_EQ(file.Seek(4, 0), 0);
    EXPECT_EQ(file.Seek(-5, 1), 0); // would leave the entry: refused, position kept
    EXPECT_EQ(file.Tell(), 4);
    EXPECT_EQ(file.Seek(7, 1), 0);
    EXPECT_EQ(file.Tell(), 4);
    EXPECT_EQ(file.Seek(6, 1), 0); // exactly the end is inside
    EXPECT_EQ(file.Tell(), 10);
    EXPECT_EQ(file.Read(nullptr, 0), 0u);
    char c;
    EXPECT_EQ(file.Read(&c, 1), 0u); // never into the next entry
    // Whence 2 counts from the end of the entry: 10 - 3 = 7, which leaves "789".
    EXPECT_EQ(file.Seek(-3, 2), 0);
    EXPECT_EQ(Text(file), "789");
    // An absolute seek past the end leaves the file outside the entry instead of keeping the old
    // position, so Tell gives -1 and reads return nothing.
    EXPECT_EQ(file.Seek(11, 0), 0);
    EXPECT_EQ(file.Tell(), -1); // outside the entry
    EXPECT_EQ(file.Read(&c, 1), 0u);
    EXPECT_EQ(file.Close(), 0);
    EXPECT_EQ(file.Size(), -1);
    EXPECT_EQ(file.GetPackPath(), "");
}

TEST_F(CLookupTest, ClonesKeepTheEntryAfterTheCacheIsCleared) {
    BuildPack("root.pfs", '9', {{"e", Bytes("entry bytes")}});
    COrvintaPackFile file;
    ASSERT_FALSE(file.Open("e"));
    ClearFileCaches();
    // The clone still reads the entry after the caches are cleared, so it does not need the cache
    // to reach the archive data.
    auto copy = file.Clone(true);
    ASSERT_TRUE(dynamic_cast<COrvintaPackFile*>(copy.get()));
    EXPECT_EQ(Text(*copy), "entry bytes");
}

TEST_F(CLookupTest, AliasPrefixes) {
    WriteLoose("data/image/a.png", Bytes("aliased"));
    COrvintaPackFile::ClearMagicPaths();
    COrvintaPackFile::SetMagicPath("img", "data/image");
    COrvintaPackFile file;
    // A leading colon marks an alias: ":img" maps to data/image, with either separator after the
    // alias name.
    ASSERT_FALSE(file.Open(":img/a.png"));
    EXPECT_EQ(Text(file), "aliased");
    ASSERT_FALSE(file.Open(":img\\a.png"));
    // An empty name, an unknown alias and a prefix that only starts like an alias fail.
    for (const char* path : {":/a.png", ":imgx/a.png", ":nope\\a.png", ":", ":im/a.png"})
        EXPECT_TRUE(file.Open(path)) << path;
    COrvintaPackFile::ClearMagicPaths();
}

TEST_F(CLookupTest, HelpersCopyCreateAndRemove) {
    BuildPack("root.pfs", '9', {{"big.bin", Pattern((1 << 20) + 77, 4)}});
    EXPECT_TRUE(GameFileExists("big.bin"));
    EXPECT_FALSE(GameFileExists("small.bin"));
    // The copy is descrambled and crosses the 1 MiB block boundary.
    EXPECT_EQ(CopyGameFile("big.bin", "out\\deep/copy.bin", Utf8), ECopyResult::Copied);
    EXPECT_EQ(ReadLoose("out/deep/copy.bin"), Pattern((1 << 20) + 77, 4));
    EXPECT_TRUE(GameFileExists("OUT\\Deep\\COPY.BIN")); // a write is visible to cached folder listings
    EXPECT_EQ(CopyGameFile("missing.bin", "x.bin", Utf8), ECopyResult::SourceMissing);
    WriteLoose("blocker", Bytes("a file where a folder is needed"));
    // CannotCreate is returned because a file named blocker stands where a folder has to be
    // created.
    EXPECT_EQ(CopyGameFile("big.bin", "blocker\\x.bin", Utf8), ECopyResult::CannotCreate);

    std::FILE* stream = nullptr;
    // Returns false on success and hands back an open stream; "Out" matches the existing "out"
    // folder regardless of case.
    ASSERT_FALSE(CreateFileWithFolders("Out\\new.txt", Utf8, &stream)); // joins the existing "out" folder
    ASSERT_NE(stream, nullptr);
    std::fputs("hi", stream);
    std::fclose(stream);
    EXPECT_EQ(ReadLoose("out/new.txt"), Bytes("hi"));
    // Removal also matches the name regardless of case.
    RemoveFile("OUT/NEW.TXT", Utf8);
    EXPECT_FALSE(std::filesystem::exists("out/new.txt"));
    RemoveFile("out", Utf8); // never a folder
    EXPECT_TRUE(std::filesystem::exists("out"));
}

TEST_F(CLookupTest, FileTimeIsTheLastWriteTime) {
    WriteLoose("t.dat", Bytes("x"));
    const std::time_t when = 1700000000; // 2023-11-14T22:13:20Z
    std::filesystem::last_write_time("t.dat",
                                     std::chrono::file_clock::from_sys(std::chrono::system_clock::from_time_t(when)));
    std::tm date{};
    // The file is named in another case. The result is the write time as a time_t, and the tm
    // fields follow the standard counts: tm_year from 1900 and tm_mon from 0, which gives 123 and
    // 10.
    EXPECT_EQ(GetFileTime("T.DAT", Utf8, &date), when);
    EXPECT_EQ(date.tm_year, 123);
    EXPECT_EQ(date.tm_mon, 10);
    // A missing file gives 0, and a null tm pointer is accepted.
    EXPECT_EQ(GetFileTime("none.dat", Utf8, nullptr), 0);
}

} // namespace
} // namespace orvinta
