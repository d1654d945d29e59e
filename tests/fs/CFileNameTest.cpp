/*
 * Checks how CFileName splits a game path at its last backslash and last dot into folder, file
 * name, base name and extension, with Shift_JIS trail bytes never taken as separators.
 */
#include "fs/CFileName.h"

#include <gtest/gtest.h>

namespace orvinta {
namespace {

// One row per path: the text mode decides how the bytes are read, and the other five fields are
// what the getters of the same names return.
struct SNameCase {
    const char* path;
    ETextMode mode;
    const char* directory;
    const char* fileName;
    const char* baseName;
    const char* extension;
    const char* withoutExtension;
};

TEST(CFileName, SplitsAtTheLastSeparatorAndDot) {
    // A dot before the last separator makes no extension, and a leading dot makes the rest of the
    // name the extension and leaves an empty base name.
    const SNameCase cases[] = {
        {"a.b.c", Utf8, "", "a.b.c", "a.b", "c", "a.b"},
        {"dir.x\\file", Utf8, "dir.x", "file", "file", "", "dir.x\\file"},
        {"bg\\sub\\a.png", Utf8, "bg\\sub", "a.png", "a", "png", "bg\\sub\\a"},
        {"noext", Utf8, "", "noext", "noext", "", "noext"},
        {"dir\\", Utf8, "dir", "", "", "", "dir\\"},
        {".hidden", Utf8, "", ".hidden", "", "hidden", ""},
        {"", Utf8, "", "", "", "", ""},
        // 0x95 0x5C is one Shift_JIS character whose second byte is '\\': it neither splits nor ends a folder.
        {"bg\\\x95\x5C.png", Sjis, "bg", "\x95\x5C.png", "\x95\x5C", "png", "bg\\\x95\x5C"},
        {"\x95\x5C\\a", Sjis, "\x95\x5C", "a", "a", "", "\x95\x5C\\a"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        CFileName name(c.path, c.mode);
        EXPECT_EQ(name.GetDirectory(), c.directory);
        EXPECT_EQ(name.GetFileName(), c.fileName);
        EXPECT_EQ(name.GetBaseName(), c.baseName);
        EXPECT_EQ(name.GetExtension(), c.extension);
        EXPECT_EQ(name.GetPathWithoutExtension(), c.withoutExtension);
    }
}

TEST(CFileName, DirectoryWithSeparatorOnlyWhenThereIsOne) {
    EXPECT_EQ(CFileName("a\\b", Utf8).GetDirectoryWithSeparator(), "a\\");
    EXPECT_EQ(CFileName("b", Utf8).GetDirectoryWithSeparator(), "");
}

} // namespace
} // namespace orvinta
