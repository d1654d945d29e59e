// Host roots: a path that starts with a folder that came from the host keeps those bytes as they are, whatever
// separator the game file system put in them; only the game's own names after the root are converted.
#include "fs/HostPath.h"

#include <gtest/gtest.h>

namespace orvinta {
namespace {

TEST(HostRoots, RootStaysHostBytesAndTheRestIsConverted) {
    SetHostRoots({"/g/jeu-é/게임😀", "/g/jeu-é/게임😀/セーブ/", "/h"});
    const struct {
        std::string gamePath;
        std::string host;
    } cases[] = {
        {"/g/jeu-é/게임😀/セーブ\\\x89\xE6\x96\xCA.png", "/g/jeu-é/게임😀/セーブ/画面.png"}, // CP932 画面
        {"\\g\\jeu-é\\게임😀\\\x83\x5C.txt", "/g/jeu-é/게임😀/ソ.txt"}, // '/' turned to '\' by the lookup
        {"/g/jeu-é/게임😀", "/g/jeu-é/게임😀"},
        {"/hx/\x83\x5C", "/hx/ソ"},                  // not below the root /h: all converted
        {"rel\\\x83\x5C", "rel/ソ"},                 // relative paths never match a root
    };
    for (const auto& c : cases)
        EXPECT_EQ(ToHostPath(c.gamePath, Sjis), c.host) << c.gamePath;
    SetHostRoots({});
    // Without roots the same bytes are read as Shift_JIS and no longer name the folder.
    EXPECT_NE(ToHostPath("/g/jeu-é/게임😀", Sjis), "/g/jeu-é/게임😀");
}

} // namespace
} // namespace orvinta
