/*
 * Runs Boot in-process against game folders built under a random temporary root. Each test points
 * the injected environment's home and XDG folders inside that root, records message boxes instead
 * of showing them, and replaces the main window with a callback that snapshots the boot state, the
 * registry and the current folder. The tests check which game folder, pack, text mode and save
 * folder Boot picks, what it writes to the registry, and the exact wording of its error reports.
 * TearDown restores the working folder and the text mode, because Boot changes both and every test
 * runs in the same process.
 */
#include "app/Boot.h"

#include "encoding/TextMode.h"
#include "fs/CPackWriter.h"
#include "platform/CInstanceLock.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <vector>

namespace orvinta {
namespace {

namespace fs = std::filesystem;

// One recorded message box call.
struct SMessage {
    std::string text;
    std::string caption;
    EMessageBoxIcon icon;
};

// Runs Boot in-process against a game folder made in a temp dir, with an injected environment, message box and
// main window.
class BootTest : public testing::Test {
protected:
    void SetUp() override {
        m_oldCwd = fs::current_path();
        std::random_device rd;
        // The test name plus a random number gives each test its own root, so tests never see each
        // other's files.
        m_root = fs::temp_directory_path() /
                 ("orvinta-boot-" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" +
                  std::to_string(rd()));
        m_game = m_root / "game";
        fs::create_directories(m_game);
        fs::create_directories(m_root / "bin");
        // Only these three variables exist; any other name reads as an empty string, and the
        // SaveFolder cases make a variable unset by erasing it.
        m_env = {{"HOME", (m_root / "home").string()},
                 {"XDG_RUNTIME_DIR", (m_root / "run").string()},
                 {"XDG_DATA_HOME", (m_root / "data").string()}};
        m_context.m_environment = [this](const std::string& name) {
            auto it = m_env.find(name);
            return it == m_env.end() ? std::string() : it->second;
        };
        m_context.m_messageBox = [this](const std::string& text, const std::string& caption, EMessageBoxIcon icon) {
            m_messages.push_back({text, caption, icon});
        };
        m_context.m_executablePath = (m_root / "bin" / "orvinta").string();
        // The registry is copied while the window runs, because Boot's shutdown destroys the live
        // instance before Run returns.
        m_context.m_mainWindow = [this](const CBootState& state) {
            m_state = state;
            m_registry = CDynamicVariables::Instance();
            m_cwdInWindow = fs::current_path();
            ++m_windowRuns;
            if (m_inWindow)
                m_inWindow();
            // Tests set m_result to make Boot act on a failed boot scenario or a failed window.
            return m_result;
        };
    }
    void TearDown() override {
        fs::current_path(m_oldCwd);
        std::error_code ec;
        fs::remove_all(m_root, ec);
        SetTextMode(Utf8);
    }

    // The program name goes first as argv[0]; the pointers stay valid because args lives until
    // Boot returns.
    int Run(std::vector<std::string> args) {
        args.insert(args.begin(), "orvinta");
        std::vector<const char*> argv;
        for (const std::string& a : args)
            argv.push_back(a.c_str());
        return Boot(static_cast<int>(argv.size()), argv.data(), m_context);
    }
    int RunGame(std::vector<std::string> extra = {}) {
        extra.insert(extra.begin(), {"-game", m_game.string()});
        return Run(extra);
    }
    void Write(const fs::path& path, const std::string& content) {
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << content;
    }
    // Writes a loose system.ini whose [WINDOWS] section holds the given lines.
    void WriteIni(const std::string& windowsSection) { Write(m_game / "system.ini", "[WINDOWS]\r\n" + windowsSection); }
    // A pack holding system.ini, stand-alone or appended to a Windows executable.
    void WritePack(const fs::path& path, const std::string& ini, bool appended = false, bool startAtEnd = false) {
        CPackWriter::SOptions options;
        if (appended) {
            const std::string exe = "MZ" + std::string(200, '\x90');
            options.executable.assign(exe.begin(), exe.end());
            options.startAtEnd = startAtEnd;
        }
        std::string error;
        ASSERT_TRUE(
            CPackWriter::WriteFile(path.string(), {{"system.ini", "", {ini.begin(), ini.end()}}}, options, error))
            << error;
    }

    fs::path m_oldCwd, m_root, m_game;
    std::map<std::string, std::string> m_env;
    CBootContext m_context;
    std::vector<SMessage> m_messages;
    EMainWindowResult m_result = EMainWindowResult::Finished;
    std::function<void()> m_inWindow;
    CBootState m_state;
    CDynamicVariables m_registry;
    fs::path m_cwdInWindow;
    int m_windowRuns = 0;
};

// A flag is stored without its dash and with an empty value when it has none, a positional
// argument is stored under "0", a missing HEIGHT reads as 600, and the charset value is stored
// upper-case.
TEST_F(BootTest, FillsRegistryAndEntersGameFolder) {
    WriteIni("WIDTH=1024\r\nCHARSET=utf-8\r\nBOOT=start.iet\r\n");
    ASSERT_EQ(RunGame({"-headless", "-frames", "3", "extra"}), BootExitOk);
    ASSERT_EQ(m_windowRuns, 1);
    EXPECT_TRUE(m_messages.empty());
    EXPECT_EQ(m_cwdInWindow, m_game);
    EXPECT_TRUE(m_state.m_headless);
    EXPECT_EQ(m_state.m_textMode, Utf8);
    EXPECT_EQ(m_state.m_bootScenario, "start.iet");

    const auto& args = m_registry.GetStringMap("ApplicationArguments");
    EXPECT_EQ(args.at("game"), m_game.string());
    EXPECT_EQ(args.at("frames"), "3");
    EXPECT_EQ(args.at("0"), "extra");
    EXPECT_EQ(args.count("headless"), 1u);
    EXPECT_EQ(m_registry.GetString("ApplicationPath"), (m_root / "bin" / "orvinta").string());
    EXPECT_EQ(m_registry.GetString("GameDataPath"), m_game.string());
    EXPECT_EQ(m_registry.GetString("SaveDataPath"), m_game.string()); // no SAVEPATH: the game folder
    EXPECT_EQ(m_registry.GetInt("ini.Width"), 1024);
    EXPECT_EQ(m_registry.GetInt("ini.Height"), 600);
    EXPECT_EQ(m_registry.GetString("ini.Charset"), "UTF-8");

    // Shutdown destroys the registry.
    EXPECT_FALSE(CDynamicVariables::Instance().Has("GameDataPath"));
}

// Only UTF-8, in any letter case, selects UTF-8 mode; "UTF8" or no CHARSET at all leaves
// Shift_JIS.
TEST_F(BootTest, TextModeFromCharset) {
    const struct {
        const char* ini;
        ETextMode mode;
    } cases[] = {{"CHARSET=UTF-8\n", Utf8}, {"CHARSET=utf-8\n", Utf8}, {"CHARSET=UTF8\n", Sjis}, {"", Sjis}};
    for (const auto& c : cases) {
        WriteIni(c.ini);
        ASSERT_EQ(RunGame(), BootExitOk);
        EXPECT_EQ(m_state.m_textMode, c.mode) << c.ini;
        EXPECT_EQ(GetTextMode(), c.mode) << c.ini;
    }
}

TEST_F(BootTest, PrimaryPackDiscovery) {
    enum EFile { Plain, Pack, Appended, AppendedAtEnd };
    const struct {
        std::map<std::string, EFile> files;
        std::string expected;
    } cases[] = {
        {{{"Game.exe", Plain}, {"Game.pfs", Pack}, {"root.pfs", Pack}}, "Game.pfs"}, // named like the executable wins
        {{{"Game.exe", Plain}, {"game.PFS", Pack}}, "game.PFS"},                     // names copied from Windows
        {{{"root.pfs", Pack}, {"setup.exe", Plain}}, "root.pfs"},
        {{{"ROOT.PFS", Pack}}, "ROOT.PFS"},
        {{{"config.exe", Plain}, {"Game.exe", Appended}}, "Game.exe"},
        {{{"Game.EXE", AppendedAtEnd}}, "Game.EXE"},
        {{{"Game.exe", Plain}}, "root.pfs"}, // nothing appended: root.pfs, which the report shows as missing
        {{}, "root.pfs"},
    };
    for (const auto& c : cases) {
        // Each case starts from an empty game folder.
        fs::remove_all(m_game);
        fs::create_directories(m_game);
        for (const auto& [name, kind] : c.files) {
            if (kind == Plain)
                Write(m_game / name, "MZ plain executable");
            else
                WritePack(m_game / name, "[WINDOWS]\nWIDTH=" + name + "\n", kind != Pack, kind == AppendedAtEnd);
        }
        ASSERT_EQ(RunGame(), BootExitOk);
        EXPECT_EQ(m_state.m_primaryPackPath, (m_game / c.expected).string());
        // system.ini comes from the primary pack when there is no loose one.
        EXPECT_EQ(m_registry.GetInt("ini.Width"), c.files.count(c.expected) ? 0 : 800) << c.expected;
    }
}

TEST_F(BootTest, LooseSystemIniWinsOverPack) {
    WritePack(m_game / "root.pfs", "[WINDOWS]\nWIDTH=640\nHEIGHT=480\n");
    Write(m_game / "SYSTEM.INI", "[WINDOWS]\nWIDTH=320\n"); // found as on a case-insensitive file system
    ASSERT_EQ(RunGame(), BootExitOk);
    EXPECT_EQ(m_registry.GetInt("ini.Width"), 320);
    // HEIGHT=480 in the pack is ignored: the loose file replaces the pack's system.ini as a whole
    // rather than merging with it.
    EXPECT_EQ(m_registry.GetInt("ini.Height"), 600);
}

TEST_F(BootTest, GameFolderChoice) {
    Write(m_root / "other" / "system.ini", "");
    Write(m_root / "bin" / "system.ini", "");
    // A positional folder, the executable's folder when it holds game data, else the current folder.
    ASSERT_EQ(Run({(m_root / "other").string()}), BootExitOk);
    EXPECT_EQ(m_state.m_hostGameFolder, (m_root / "other").string());
    // Moving into the game folder keeps the current folder apart from both other choices.
    fs::current_path(m_game);
    // A positional argument that names no folder is not taken as the game folder.
    ASSERT_EQ(Run({"not-a-folder"}), BootExitOk);
    EXPECT_EQ(m_state.m_hostGameFolder, (m_root / "bin").string());
    fs::remove(m_root / "bin" / "system.ini");
    fs::current_path(m_game);
    ASSERT_EQ(Run({}), BootExitOk);
    EXPECT_EQ(m_state.m_hostGameFolder, m_game.string());
    // Relative -game paths resolve against the starting folder; a trailing separator is dropped.
    fs::current_path(m_root);
    ASSERT_EQ(Run({"-game", "other/"}), BootExitOk);
    EXPECT_EQ(m_state.m_gameDataPath, (m_root / "other").string());
}

TEST_F(BootTest, MissingGameFolderIsReported) {
    // A missing folder stops Boot before any window and gives one error box that names the path.
    EXPECT_EQ(Run({"-game", (m_root / "nowhere").string()}), BootExitFailed);
    EXPECT_EQ(m_windowRuns, 0);
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_NE(m_messages[0].text.find((m_root / "nowhere").string()), std::string::npos);
    EXPECT_EQ(m_messages[0].caption, "起動エラー");
    EXPECT_EQ(m_messages[0].icon, EMessageBoxIcon::Error);
}

// SAVEPATH turns backslashes into separators and resolves under the game folder unless
// SAVEPATH_CSIDL names a base: 26 and unknown ids (including 0x801A) use XDG_DATA_HOME or
// ~/.local/share, 5 uses Documents, and 40 uses the home folder. With NO_SAVE the path is still
// reported but never created.
TEST_F(BootTest, SaveFolder) {
    const std::string data = (m_root / "data").string();
    const std::string home = (m_root / "home").string();
    const struct {
        std::string ini;
        std::map<std::string, std::string> env; // overrides; "" removes
        std::string expected;
        bool created;
    } cases[] = {
        {"CHARSET=UTF-8\n", {}, m_game.string(), true},
        {"CHARSET=UTF-8\nSAVEPATH=save\\slot\n", {}, m_game.string() + "/save/slot", true},
        {"CHARSET=UTF-8\nSAVEPATH=Maker\\Game\nSAVEPATH_CSIDL=26\n", {}, data + "/Maker/Game", true},
        {"CHARSET=UTF-8\nSAVEPATH=G\nSAVEPATH_CSIDL=32794\n", {}, data + "/G", true}, // 0x801A: CSIDL_FLAG_CREATE
        {"CHARSET=UTF-8\nSAVEPATH=G\nSAVEPATH_CSIDL=999\n", {}, data + "/G", true},   // unknown id
        {"CHARSET=UTF-8\nSAVEPATH=G\nSAVEPATH_CSIDL=26\n", {{"XDG_DATA_HOME", ""}}, home + "/.local/share/G", true},
        {"CHARSET=UTF-8\nSAVEPATH=G\nSAVEPATH_CSIDL=5\n", {}, home + "/Documents/G", true},
        {"CHARSET=UTF-8\nSAVEPATH=G\nSAVEPATH_CSIDL=40\n", {}, home + "/G", true},
        // No home and no XDG folders: the game folder stands in, never the file-system root.
        {"CHARSET=UTF-8\nSAVEPATH=G\nSAVEPATH_CSIDL=40\n",
         {{"HOME", ""}, {"XDG_DATA_HOME", ""}},
         m_game.string() + "/G",
         true},
        {"CHARSET=UTF-8\nSAVEPATH=G\nSAVEPATH_CSIDL=26\nNO_SAVE=1\n", {}, data + "/G", false},
    };
    const auto baseEnv = m_env;
    for (const auto& c : cases) {
        // Each case starts from the fixture's environment and applies its own overrides; data and
        // home are removed after each case, so the folder check sees only that case's folder.
        m_env = baseEnv;
        for (const auto& [k, v] : c.env) {
            if (v.empty())
                m_env.erase(k);
            else
                m_env[k] = v;
        }
        WriteIni(c.ini);
        ASSERT_EQ(RunGame(), BootExitOk) << c.ini;
        EXPECT_EQ(m_registry.GetString("SaveDataPath"), c.expected) << c.ini;
        EXPECT_EQ(fs::is_directory(c.expected), c.created) << c.ini;
        fs::remove_all(m_root / "data");
        fs::remove_all(m_root / "home");
    }
}

TEST_F(BootTest, DocumentsFolderFromUserDirs) {
    // The XDG documents folder comes from user-dirs.dirs, with $HOME expanded to the injected
    // home.
    Write(
        m_root / "home" / ".config" / "user-dirs.dirs",
        "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Bureau\"\nXDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n");
    WriteIni("CHARSET=UTF-8\nSAVEPATH=G\nSAVEPATH_CSIDL=5\n");
    ASSERT_EQ(RunGame(), BootExitOk);
    EXPECT_EQ(m_registry.GetString("SaveDataPath"), (m_root / "home" / "Dokumente" / "G").string());
}

// Paths that come from the host stay host bytes under Shift_JIS, also in folders whose names Shift_JIS cannot hold;
// only the game's own SAVEPATH (CP932 bytes from Python's cp932 codec) is converted.
TEST_F(BootTest, HostPathsStayHostBytesUnderShiftJis) {
    // "ソフト\セーブ": the trail byte of ソ is 0x5C and must not split the path.
    const std::string savePathSjis = "\x83\x5C\x83\x74\x83\x67\x5C\x83\x5A\x81\x5B\x83\x75";
    // The second folder name holds characters that Shift_JIS cannot encode. No CHARSET is written,
    // so Boot runs in Shift_JIS mode.
    for (const char* folder : {"ゲーム", "jeu-é/게임😀"}) {
        m_game = m_root / folder;
        fs::create_directories(m_game);
        WriteIni("SAVEPATH=" + savePathSjis + "\n");
        ASSERT_EQ(RunGame(), BootExitOk) << folder;
        EXPECT_EQ(m_state.m_textMode, Sjis);
        EXPECT_EQ(m_registry.GetString("GameDataPath"), m_game.string());
        // The CP932 SAVEPATH is converted to UTF-8 and split only at its real separator, giving
        // two folders.
        EXPECT_EQ(m_registry.GetString("SaveDataPath"), (m_game / "ソフト" / "セーブ").string());
        EXPECT_EQ(m_state.m_primaryPackPath, (m_game / "root.pfs").string());
        EXPECT_TRUE(fs::is_directory(m_game / "ソフト" / "セーブ")) << folder;
    }
    // The failure report names the folders as they are on disk.
    m_result = EMainWindowResult::BootScenarioFailed;
    WriteIni("BOOT=\x8A\x4A\x8E\x6E.iet\n"); // 開始.iet
    EXPECT_EQ(RunGame(), BootExitFailed);
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_NE(m_messages[0].text.find("ホームディレクトリ: " + m_game.string() + "\n"), std::string::npos);
    EXPECT_NE(m_messages[0].text.find("パックファイルパス: " + m_game.string() + "/root.pfs <NG>"), std::string::npos);
    EXPECT_NE(m_messages[0].text.find("起動スクリプトパス: 開始.iet\n"), std::string::npos) << m_messages[0].text;
}

// A corrupted system.ini cannot make the game allocate a screen no display can show; sizes up to the limit pass.
TEST_F(BootTest, AbsurdScreenSizeIsRefused) {
    const struct {
        const char* ini;
        bool refused;
    } cases[] = {{"WIDTH=16384\nHEIGHT=16384\n", true}, {"WIDTH=8193\n", true},  {"HEIGHT=100000\n", true},
                 {"WIDTH=8192\nHEIGHT=8192\n", false},  {"WIDTH=0\nHEIGHT=0\n", false}, {"WIDTH=1920\n", false}};
    for (const auto& c : cases) {
        // The counters are reset so each case is judged alone.
        m_messages.clear();
        m_windowRuns = 0;
        WriteIni(c.ini);
        EXPECT_EQ(RunGame(), c.refused ? BootExitFailed : BootExitOk) << c.ini;
        EXPECT_EQ(m_windowRuns, c.refused ? 0 : 1) << c.ini;
        ASSERT_EQ(m_messages.size(), c.refused ? 1u : 0u) << c.ini;
        if (c.refused) {
            EXPECT_NE(m_messages[0].text.find("画面サイズが大きすぎます"), std::string::npos);
            EXPECT_NE(m_messages[0].text.find("8192"), std::string::npos);
            EXPECT_EQ(m_messages[0].caption, "起動エラー");
        }
    }
}

TEST_F(BootTest, SecondInstanceEndsSilently) {
    WriteIni("PREVENT_MULTIPLE_PROCESS=Global\\MyGame\n");
    CInstanceLock other;
    // Another holder of the same lock name in XDG_RUNTIME_DIR makes Boot end with success, no
    // window and no message.
    ASSERT_EQ(other.Acquire((m_root / "run").string(), "Global\\MyGame"), CInstanceLock::Acquired);
    EXPECT_EQ(RunGame(), BootExitOk);
    EXPECT_EQ(m_windowRuns, 0);
    EXPECT_TRUE(m_messages.empty());
    EXPECT_FALSE(CDynamicVariables::Instance().Has("ApplicationArguments")); // the early end destroys the registry

    // Once the other instance is gone the game starts, and holds the lock while it runs.
    other.Release();
    CInstanceLock::EResult whileRunning = CInstanceLock::Failed;
    // Probed from inside the window, so it sees the lock Boot holds while the game runs.
    m_inWindow = [&] {
        CInstanceLock probe;
        whileRunning = probe.Acquire((m_root / "run").string(), "Global\\MyGame");
    };
    EXPECT_EQ(RunGame(), BootExitOk);
    EXPECT_EQ(m_windowRuns, 1);
    EXPECT_EQ(whileRunning, CInstanceLock::HeldElsewhere);
    // Succeeds only because Boot released its lock when it ended.
    EXPECT_EQ(other.Acquire((m_root / "run").string(), "Global\\MyGame"), CInstanceLock::Acquired);
}

TEST_F(BootTest, ScreenSaverConventions) {
    // -c shows the title as a message box with no caption and no icon, -p with a number and -P end
    // without a window, and -S runs the game.
    WriteIni("CHARSET=UTF-8\nSCREEN_SAVER=1\nSCREEN_SAVER_TITLE=Starfield 設定\n");
    EXPECT_EQ(RunGame({"-c"}), BootExitOk); // configuration request: the note, then the end
    EXPECT_EQ(m_windowRuns, 0);
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_EQ(m_messages[0].text, "Starfield 設定");
    EXPECT_EQ(m_messages[0].caption, "");
    EXPECT_EQ(m_messages[0].icon, EMessageBoxIcon::None);

    m_messages.clear();
    EXPECT_EQ(RunGame({"-p", "1234"}), BootExitOk); // preview: ends without a window or a note
    EXPECT_EQ(RunGame({"-P"}), BootExitOk);
    EXPECT_EQ(m_windowRuns, 0);
    EXPECT_TRUE(m_messages.empty());

    EXPECT_EQ(RunGame({"-S"}), BootExitOk);
    EXPECT_EQ(m_windowRuns, 1);
}

TEST_F(BootTest, BootFailureReport) {
    // A pack file that exists is reported <OK>. Of the three patch files, only .000 and .002
    // appear in the status line, as "0 2 " with a trailing space. With no BOOT key the script is
    // main.iet.
    Write(m_game / "root.pfs", "pf8");
    Write(m_game / "root.pfs.000", "");
    Write(m_game / "root.pfs.002", "");
    Write(m_game / "root.pfs.1000", "");
    for (ETextMode mode : {Utf8, Sjis}) {
        m_messages.clear();
        WriteIni(mode == Utf8 ? "CHARSET=UTF-8\n" : "");
        m_result = EMainWindowResult::BootScenarioFailed;
        EXPECT_EQ(RunGame(), BootExitFailed);
        const std::string game = m_game.string();
        ASSERT_EQ(m_messages.size(), 1u);
        EXPECT_EQ(m_messages[0].text, "起動スクリプトの読み込みに失敗しました。\n\nパックファイルパス: " + game +
                                          "/root.pfs <OK>\nパッチファイル状況: 0 2 \nホームディレクトリ: " + game +
                                          "\nセーブディレクトリ: " + game + "\n起動スクリプトパス: main.iet\n");
        EXPECT_EQ(m_messages[0].caption, "起動エラー");
        EXPECT_EQ(m_messages[0].icon, EMessageBoxIcon::Error);
    }
    fs::remove(m_game / "root.pfs");
    m_messages.clear();
    EXPECT_EQ(RunGame(), BootExitFailed);
    ASSERT_EQ(m_messages.size(), 1u);
    // Without root.pfs the same report marks the pack <NG>.
    EXPECT_NE(m_messages[0].text.find("/root.pfs <NG>\n"), std::string::npos);

    m_messages.clear();
    m_result = EMainWindowResult::WindowFailed;
    // A failed window gives its own fixed message instead of the scenario report.
    EXPECT_EQ(RunGame(), BootExitFailed);
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_EQ(m_messages[0].text,
              "ウィンドウの生成に失敗しました。\nデスクトップ解像度が低すぎることが原因の可能性があります。");
    EXPECT_EQ(m_messages[0].caption, "起動エラー");
}

// The lock file name must contain no '/', be at most 200 bytes and start with "orvinta-". No two
// of these names may map to the same file, including "a/b" and "a%2Fb" and two 300-character names
// that differ only in their last character.
TEST(InstanceLockName, StaysInsideTheFolder) {
    const std::string names[] = {"MyGame", "Global\\MyGame",      "../../etc/passwd",          "a/b",         "a%2Fb",
                                 ".",      std::string(300, 'x'), std::string(300, 'x') + "y", "\x83\x5C\xFF"};
    std::vector<std::string> files;
    for (const std::string& name : names) {
        const std::string file = CInstanceLock::LockFileName(name);
        EXPECT_EQ(file.find('/'), std::string::npos) << file;
        EXPECT_LE(file.size(), 200u) << file;
        EXPECT_EQ(file.rfind("orvinta-", 0), 0u) << file;
        for (const std::string& other : files)
            EXPECT_NE(file, other) << name; // distinct names never share a lock
        files.push_back(file);
    }
    // A plain name passes through unchanged between the prefix and ".lock".
    EXPECT_EQ(CInstanceLock::LockFileName("MyGame"), "orvinta-MyGame.lock");
}

} // namespace
} // namespace orvinta
