#include "FsTestSupport.h"

#include "fs/CFile.h"
#include "fs/HostPath.h"

namespace orvinta {
namespace {

using CLooseFileTest = CGameFolderTest;

TEST_F(CLooseFileTest, OpensGamePathsWithEitherSeparatorInAnyAsciiCase) {
    WriteLoose("Data/Image/Title.PNG", Bytes("title"));
    WriteLoose("Data/Image/title.png", Bytes("exact"));
    WriteLoose("Data/Image/Other.Png", Bytes("other"));
    const std::pair<const char*, const char*> cases[] = {
        {"Data\\Image\\Title.PNG", "title"},
        {"Data/Image/title.png", "exact"}, // the exact name wins over a case-insensitive one
        {"data\\image\\OTHER.PNG", "other"},
        {"DATA/image\\other.png", "other"},
    };
    for (const auto& [path, content] : cases) {
        SCOPED_TRACE(path);
        CFile file;
        ASSERT_FALSE(file.Open(path));
        EXPECT_EQ(file.GetPath(), path);
        EXPECT_EQ(ReadRest(file), Bytes(content));
    }
    CFile file;
    EXPECT_TRUE(file.Open("Data\\Image\\missing.png"));
    EXPECT_TRUE(file.Open("Data\\Image")); // a folder is not a file
    EXPECT_TRUE(file.Open("Data\\Imag\\title.png"));
    EXPECT_EQ(file.GetPath(), "");
}

TEST_F(CLooseFileTest, SeekTellSizeAndClosedState) {
    WriteLoose("f.bin", Bytes("0123456789"));
    CFile file;
    EXPECT_EQ(file.Read(nullptr, 4), 0u);
    EXPECT_EQ(file.Tell(), -1);
    EXPECT_EQ(file.Seek(0, 0), -1);
    EXPECT_EQ(file.Close(), -1);
    ASSERT_FALSE(file.Open("f.bin"));
    EXPECT_EQ(file.Size(), 10);
    EXPECT_EQ(file.Seek(-3, 2), 0);
    EXPECT_EQ(file.Tell(), 7);
    EXPECT_EQ(ReadRest(file), Bytes("789"));
    EXPECT_EQ(file.Close(), 0);
    EXPECT_EQ(file.GetPath(), "");
}

TEST_F(CLooseFileTest, ClonesShareTheStreamAndTheLastOneClosesIt) {
    WriteLoose("f.bin", Bytes("abcdef"));
    auto original = std::make_unique<CFile>();
    ASSERT_FALSE(original->Open("f.bin"));
    std::shared_ptr<CFile> copy = original->Clone(true);
    std::shared_ptr<CFile> blank = original->Clone(false);
    EXPECT_EQ(blank->GetPath(), "");
    char two[2];
    ASSERT_EQ(original->Read(two, 2), 2u);
    EXPECT_EQ(original->Close(), 0); // the copy still holds the stream
    original.reset();
    EXPECT_EQ(copy->GetPath(), "f.bin");
    EXPECT_EQ(copy->Tell(), 2); // one stream, one position
    EXPECT_EQ(ReadRest(*copy), Bytes("cdef"));
    EXPECT_EQ(copy->Close(), 0);
}

TEST(HostPath, ConvertsSeparatorsAndEncodingButNotTrailBytes) {
    EXPECT_EQ(ToHostPath("a\\b/c.png", Utf8), "a/b/c.png");
    // Shift_JIS 0x95 0x5C is one character (U+8868, UTF-8 E8 A1 A8; bytes from Python's cp932 codec): its
    // '\\' byte is part of the name, not a separator.
    EXPECT_EQ(ToHostPath("bg\\\x95\x5C.png\\a", Sjis), "bg/\xE8\xA1\xA8.png/a");
    EXPECT_EQ(ToHostPath("\x95", Sjis).find('\\'), std::string::npos); // a lone lead byte stays inside the string
}

TEST_F(CLooseFileTest, ShiftJisGamePathsOpenUtf8FileNames) {
    WriteLoose("\xE8\xA1\xA8/\xE3\x82\xBD.txt", Bytes("so")); // 表/ソ.txt; ソ is 0x83 0x5C in Shift_JIS
    CFile file;
    file.SetEncoding(Sjis);
    ASSERT_FALSE(file.Open("\x95\x5C\\\x83\x5C.TXT"));
    EXPECT_EQ(ReadRest(file), Bytes("so"));
}

} // namespace
} // namespace orvinta
