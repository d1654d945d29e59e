#include "fs/CMemory.h"

#include <gtest/gtest.h>

#include <cstring>

namespace orvinta {
namespace {

TEST(CMemory, ReadsOnlyWhenAllBytesAreThere) {
    CMemory block = CMemory::Copy("abcdefgh", 8);
    CMemory view = block.Sub(3, 100); // clamped to "defgh"
    ASSERT_EQ(view.GetSize(), 5u);
    char out[8] = "-------";
    EXPECT_TRUE(view.Read(1, out, 4));
    EXPECT_EQ(std::memcmp(out, "efgh", 4), 0);
    std::memcpy(out, "-------", 8);
    EXPECT_FALSE(view.Read(2, out, 4)); // 3 bytes remain: nothing is copied
    EXPECT_FALSE(view.Read(6, out, 0)); // a position past the end is refused too
    EXPECT_STREQ(out, "-------");
}

TEST(CMemory, ViewsShareTheBlockAndKeepItAlive) {
    CMemory view;
    {
        CMemory block = CMemory::Copy("abcdef", 6);
        view = block.Sub(2, 2);
        block.GetData()[2] = 'X'; // the view sees writes through the block
    }
    ASSERT_EQ(view.GetSize(), 2u);
    EXPECT_EQ(view.GetData()[0], 'X'); // the block outlives its first owner
    EXPECT_TRUE(view.Sub(5, 1).IsEmpty());
}

} // namespace
} // namespace orvinta
