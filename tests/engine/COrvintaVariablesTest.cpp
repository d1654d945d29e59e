/*
 * These tests check the variable store with call frames on top of a global map. Reads consult only
 * the top frame, then the globals, while plain writes always go to the globals. Further tests
 * cover how name prefixes decide what counts as a changed global, what ClearTransient and Erase
 * remove, and what survives a save and load through CSerializer.
 */
#include "engine/COrvintaVariables.h"
#include "save/CSerializer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace orvinta {
namespace {

// The names come back sorted so comparisons do not depend on the map's iteration order.
std::vector<std::string> Names(const CVariables& vars) {
    std::vector<std::string> names;
    for (const auto& [name, value] : vars.GetMap())
        names.push_back(name);
    std::sort(names.begin(), names.end());
    return names;
}

TEST(COrvintaVariables, TopFrameShadowsReadsWhileWritesGoToTheGlobals) {
    COrvintaVariables vars;
    vars.SetString("y", "global y");
    vars.PushFrame();
    vars.GetTopFrame()->SetString("y", "lower frame y");
    vars.PushFrame();
    vars.GetTopFrame()->SetString("x", "param");
    // This write goes to the global map even though a frame is pushed, so the frame's x still
    // shadows it.
    vars.SetString("x", "global x");
    EXPECT_EQ(vars.GetString("x"), "param");
    EXPECT_EQ(vars.EvaluateToString("x + '!'"), "param!");
    EXPECT_EQ(vars.GetString("y"), "global y"); // lower frames are never consulted
    EXPECT_EQ(vars.GetTopFrame()->Find("x")->GetString(), "param");
    vars.PopFrame();
    vars.PopFrame();
    EXPECT_EQ(vars.GetTopFrame(), nullptr);
    EXPECT_EQ(vars.GetString("x"), "global x");
    vars.PopFrame(); // popping with no frame is harmless
    // A name first seen in an expression inside a call is created in the global map.
    vars.PushFrame();
    // An unknown name in an expression evaluates to 0 and is created in the global map.
    EXPECT_EQ(vars.EvaluateToString("t.new"), "0");
    EXPECT_EQ(vars.GetTopFrame()->Find("t.new"), nullptr);
    vars.PopFrame();
    EXPECT_NE(vars.Find("t.new"), nullptr);
}

TEST(COrvintaVariables, OnlyADifferentGlobalValueMarksTheGlobalsChanged) {
    COrvintaVariables vars;
    struct Step {
        bool isInt;
        const char* name;
        const char* text;
        int32_t number;
        bool marks;
    };
    // Traced for g.flag: int 1 is new and marks. The same int does not. The string "1" has the
    // same text and does not. "01" differs as text and marks. Int 1 then equals "01" read as a
    // number and does not. The non-g. names t.x, flag and s.vol never mark. The new g.name marks
    // once.
    const Step steps[] = {
        {true, "g.flag", "", 1, true},    {true, "g.flag", "", 1, false},  {false, "g.flag", "1", 0, false},
        {false, "g.flag", "01", 0, true}, {true, "g.flag", "", 1, false},  {true, "t.x", "", 5, false},
        {false, "flag", "x", 0, false},   {false, "s.vol", "9", 0, false}, {false, "g.name", "", 0, true},
        {false, "g.name", "", 0, false},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        vars.SetGlobalsChanged(false);
        if (s.isInt)
            vars.SetInt(s.name, s.number);
        else
            vars.SetString(s.name, s.text);
        EXPECT_EQ(vars.IsGlobalsChanged(), s.marks);
    }
    // A g. name first referenced by an expression is created with 0, which is a new value.
    vars.SetGlobalsChanged(false);
    vars.EvaluateToString("g.unseen");
    EXPECT_TRUE(vars.IsGlobalsChanged());
}

TEST(COrvintaVariables, EraseRemovesTheExactNameOrTheDottedGroup) {
    COrvintaVariables vars;
    for (const char* name : {"a", "a.size", "a.0", "a.1", "ab.0", "b.0", "s.x", "g.y", "t.z"})
        vars.SetInt(name, 1);
    // The first Erase removes only the exact name "a". With that gone, the second removes the
    // dotted group a.*, including a.size, but not "ab.0".
    vars.Erase("a");
    EXPECT_EQ(Names(vars), (std::vector<std::string>{"a.0", "a.1", "a.size", "ab.0", "b.0", "g.y", "s.x", "t.z"}));
    vars.Erase("a");
    EXPECT_EQ(Names(vars), (std::vector<std::string>{"ab.0", "b.0", "g.y", "s.x", "t.z"}));
    vars.Erase("nothing");
    EXPECT_EQ(Names(vars).size(), 5u);
    // ClearTransient keeps only the g. and s. names.
    vars.ClearTransient();
    EXPECT_EQ(Names(vars), (std::vector<std::string>{"g.y", "s.x"}));
    vars.SetInt("t.z", 1);
    // On COrvintaVariables an empty name erases everything except s. names. On plain CVariables it
    // erases everything.
    vars.Erase("");
    EXPECT_EQ(Names(vars), (std::vector<std::string>{"s.x"}));
    CVariables plain;
    plain.SetInt("s.x", 1);
    plain.Erase("");
    EXPECT_TRUE(plain.GetMap().empty());
}

TEST(COrvintaVariables, SerializationKeepsSlotDataAndFramesOnly) {
    COrvintaVariables saved;
    saved.SetQuotes("'\"");
    saved.SetInt("count", -42);
    saved.SetString("name", std::string("\x82\xA0\0z", 4));
    saved.SetInt("g.global", 1);
    saved.SetInt("s.system", 2);
    saved.SetInt("t.temp", 3);
    saved.PushFrame();
    saved.GetTopFrame()->SetString("file", "bg01");
    saved.PushFrame();
    saved.GetTopFrame()->SetString("x", "10");

    CSerializer out;
    // The writer and reader must use the same object id, 30 here.
    out.WriteObject(30, saved);
    CSerializer in;
    ASSERT_FALSE(in.Open(out.GetData()));

    COrvintaVariables loaded;
    loaded.SetInt("stale", 1);
    loaded.SetInt("t.stale", 1);
    loaded.SetInt("g.kept", 5);
    loaded.SetInt("s.kept", 6);
    loaded.PushFrame();
    // The load replaces the loaded object's own names except g. and s., and takes none of the
    // saved g., s. or t. names. "count" comes back as a string that still reads as -42. The quote
    // characters and both frames are restored.
    ASSERT_FALSE(in.ReadObject(30, loaded));

    EXPECT_EQ(Names(loaded), (std::vector<std::string>{"count", "g.kept", "name", "s.kept"}));
    EXPECT_TRUE(loaded.Find("count")->IsString());
    EXPECT_EQ(loaded.GetInt("count"), -42);
    EXPECT_EQ(loaded.GetString("name"), std::string("\x82\xA0\0z", 4));
    EXPECT_EQ(loaded.GetQuotes(), "'\"");
    EXPECT_EQ(loaded.EvaluateToString("\"q\" + 'r'"), "qr");
    ASSERT_EQ(loaded.GetFrameCount(), 2u);
    EXPECT_EQ(loaded.GetString("x"), "10");
    loaded.PopFrame();
    EXPECT_EQ(loaded.GetString("file"), "bg01");
}

} // namespace
} // namespace orvinta
