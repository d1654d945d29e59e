/*
 * Checks the key-value store: reading an absent key gives an empty string, zero, false, an empty
 * map and a null Find; SetValue replaces a value of any kind under the same key; reading a key as
 * the wrong kind throws std::bad_variant_access; and Destroy empties the process-wide Instance,
 * which comes back empty on the next call.
 */
#include "config/CDynamicVariables.h"

#include <gtest/gtest.h>

namespace orvinta {
namespace {

TEST(DynamicVariables, TypedReadsAndReplacement) {
    CDynamicVariables vars;
    EXPECT_FALSE(vars.Has("k"));
    EXPECT_EQ(vars.GetString("k"), "");
    EXPECT_EQ(vars.GetInt("k"), 0);
    EXPECT_FALSE(vars.GetBool("k"));
    EXPECT_TRUE(vars.GetStringMap("k").empty());
    EXPECT_EQ(vars.Find("k"), nullptr);

    vars.SetValue("k", 7);
    EXPECT_EQ(vars.GetInt("k"), 7);
    vars.SetValue("k", true); // a new kind replaces the old value
    EXPECT_TRUE(vars.GetBool("k"));
    vars.SetValue("k", CDynamicVariables::TStringMap{{"0", "a"}, {"w", "800"}});
    EXPECT_EQ(vars.GetStringMap("k").at("w"), "800");
    EXPECT_TRUE(vars.Has("k"));
    EXPECT_FALSE(vars.Has("K")); // exact, case-sensitive keys
}

TEST(DynamicVariables, StringLiteralIsStoredAsString) {
    CDynamicVariables vars;
    // Both a string literal and a std::string must read back through GetString.
    vars.SetValue("ini.Boot", "main.iet");
    std::string path = "/games/x";
    vars.SetValue("GameDataPath", path);
    EXPECT_EQ(vars.GetString("ini.Boot"), "main.iet");
    EXPECT_EQ(vars.GetString("GameDataPath"), "/games/x");
}

TEST(DynamicVariables, WrongKindIsABadCast) {
    CDynamicVariables vars;
    vars.SetValue("ini.Width", 800);
    EXPECT_THROW(vars.GetString("ini.Width"), std::bad_variant_access);
    EXPECT_THROW(vars.GetBool("ini.Width"), std::bad_variant_access);
}

TEST(DynamicVariables, ProcessWideInstanceIsDestroyedAtShutdown) {
    CDynamicVariables::Instance().SetValue("x", 1);
    EXPECT_EQ(CDynamicVariables::Instance().GetInt("x"), 1);
    CDynamicVariables::Destroy();
    EXPECT_FALSE(CDynamicVariables::Instance().Has("x"));
    // This destroys the instance that Instance recreated just above, so the key set here does not
    // stay in the shared store.
    CDynamicVariables::Destroy();
}

} // namespace
} // namespace orvinta
