/*
 * Checks that LoadSystemSettings writes every ini.* variable, taking values from the [WINDOWS]
 * section of a parsed CIni and defaults for keys that are missing or empty. Each case builds its
 * own ini and variable set, so no case sees another's values.
 */
#include "app/Boot.h"

#include <gtest/gtest.h>

namespace orvinta {
namespace {

struct SettingCase {
    const char* ini;
    const char* key;
    CDynamicVariables::TValue expected;
};

TEST(SystemSettings, DefaultsThenWindowsSection) {
    // Numbers are read from leading digits only: "wide" gives 0 and "0x1a" gives 0. CHARSET is
    // uppercased, a nonzero SIDECUT turns true, and titles lose outer spaces but keep inner ones.
    const SettingCase cases[] = {
        {"", "ini.Width", 800},
        {"", "ini.Height", 600},
        {"", "ini.Boot", std::string("main.iet")},
        {"", "ini.Charset", std::string("SHIFT_JIS")},
        {"", "ini.SavePathCSIDL", -1},
        {"", "ini.NoSave", false},
        {"", "ini.PreventMultipleProcess", std::string()},
        {"[WINDOWS]\nWIDTH=1280\nHEIGHT=720\n", "ini.Height", 720},
        {"[WINDOWS]\nWIDTH=\n", "ini.Width", 800},   // empty counts as absent
        {"[WINDOWS]\nWIDTH=wide\n", "ini.Width", 0}, // no digits
        {"[WINDOWS]\nBOOT=\n", "ini.Boot", std::string("main.iet")},
        {"[WINDOWS]\nBOOT=start.iet\n", "ini.Boot", std::string("start.iet")},
        {"[WINDOWS]\nCHARSET=utf-8\n", "ini.Charset", std::string("UTF-8")},
        {"[WINDOWS]\nSIDECUT=2\n", "ini.SideCut", true},
        {"[WINDOWS]\nNO_SAVE=0\n", "ini.NoSave", false},
        {"[WINDOWS]\nSAVEPATH_CSIDL=26\n", "ini.SavePathCSIDL", 26},
        {"[WINDOWS]\nSAVEPATH_CSIDL=0x1a\n", "ini.SavePathCSIDL", 0},
        {"[WINDOWS]\nSCREEN_SAVER_TITLE= My  Saver \n", "ini.ScreenSaverTitle", std::string("My  Saver")},
        {"[windows]\nWIDTH=1\n", "ini.Width", 800}, // section and keys are case-sensitive
        {"[WINDOWS]\nwidth=1\n", "ini.Width", 800},
        {"WIDTH=1\n", "ini.Width", 800},
    };
    for (const SettingCase& c : cases) {
        CIni ini(Utf8);
        ini.Parse(c.ini);
        CDynamicVariables vars;
        // A string under ini.Width checks that loading replaces it with the integer default even
        // when the ini has no WIDTH.
        vars.SetValue("ini.Width", std::string("stale")); // defaults replace whatever was there
        LoadSystemSettings(ini, vars);
        const CDynamicVariables::TValue* value = vars.Find(c.key);
        // ASSERT stops the case here, because the next line dereferences the pointer.
        ASSERT_NE(value, nullptr) << c.key;
        EXPECT_EQ(*value, c.expected) << c.key << " from \"" << c.ini << '"';
    }
}

} // namespace
} // namespace orvinta
