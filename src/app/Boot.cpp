#include "app/Boot.h"

#include "app/AppMessages.h"
#include "app/CCommandLine.h"
#include "encoding/Ascii.h"
#include "encoding/Encoding.h"
#include "fs/COrvintaPackFile.h"
#include "fs/HostPath.h"
#include "platform/CInstanceLock.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace orvinta {

namespace fs = std::filesystem;

namespace {


bool EndsWithNoCase(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && EqualsNoCaseAscii(s.substr(s.size() - suffix.size()), suffix);
}

// Names of the regular files (and links to them) in a folder, sorted; one directory read serves every lookup of
// the boot sequence.
std::vector<std::string> ListFiles(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code typeError;
        if (it->is_regular_file(typeError))
            names.push_back(it->path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The exact name when listed, else the first ASCII-case-insensitive match; "" when there is none.
std::string FindListed(const std::vector<std::string>& names, std::string_view name) {
    if (std::binary_search(names.begin(), names.end(), name))
        return std::string(name);
    for (const std::string& n : names)
        if (EqualsNoCaseAscii(n, name))
            return n;
    return std::string();
}

bool CanOpenPlainFile(const std::string& hostPath) {
    std::FILE* f = std::fopen(hostPath.c_str(), "rb");
    if (!f)
        return false;
    std::fclose(f);
    std::error_code ec;
    return !fs::is_directory(hostPath, ec);
}

// A Windows executable with a pack appended: "MZ", the archive offset at 28 (or, when that is 0, in the last four
// bytes), and the pack magic "pf" plus a version digit at that offset.
bool CarriesAppendedPack(const std::string& hostPath) {
    std::ifstream in(hostPath, std::ios::binary);
    unsigned char head[32] = {};
    if (!in.read(reinterpret_cast<char*>(head), sizeof head) || head[0] != 'M' || head[1] != 'Z')
        return false;
    auto le32 = [](const unsigned char* p) {
        return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    };
    uint64_t offset = le32(head + 28);
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    if (size < 8)
        return false;
    if (offset == 0) {
        unsigned char tail[4];
        in.seekg(size - 4);
        if (!in.read(reinterpret_cast<char*>(tail), 4))
            return false;
        offset = le32(tail);
    }
    if (offset + 7 > static_cast<uint64_t>(size))
        return false;
    unsigned char magic[3];
    in.seekg(static_cast<std::streamoff>(offset));
    if (!in.read(reinterpret_cast<char*>(magic), 3))
        return false;
    return magic[0] == 'p' && magic[1] == 'f' && magic[2] >= '0' && magic[2] <= '9';
}

// The primary pack of a game folder (host path): a pack named like one of the folder's Windows executables, else
// root.pfs, else an executable that carries an appended pack. With none of them it names root.pfs, which does
// not exist: the file lookup then drops it and the failure report shows the missing pack.
std::string FindPrimaryPack(const std::string& folder, const std::vector<std::string>& names) {
    std::vector<std::string> executables;
    for (const std::string& n : names)
        if (EndsWithNoCase(n, ".exe"))
            executables.push_back(n);
    for (const std::string& exe : executables) {
        const std::string pack = FindListed(names, exe.substr(0, exe.size() - 4) + ".pfs");
        if (!pack.empty())
            return folder + "/" + pack;
    }
    const std::string root = FindListed(names, "root.pfs");
    if (!root.empty())
        return folder + "/" + root;
    for (const std::string& exe : executables)
        if (CarriesAppendedPack(folder + "/" + exe))
            return folder + "/" + exe;
    return folder + "/root.pfs";
}

// A game-data file read whole through the game-data file system (a loose file wins over a pack entry); "" when
// it is found nowhere.
std::string ReadGameFile(const std::string& path) {
    COrvintaPackFile file;
    if (file.Open(path))
        return std::string();
    std::string text;
    char block[16384];
    for (size_t n; (n = file.Read(block, sizeof block)) > 0;)
        text.append(block, n);
    return text;
}

std::string Normalised(const fs::path& path) {
    std::string s = path.lexically_normal().string();
    while (s.size() > 1 && s.back() == '/')
        s.pop_back();
    return s;
}

bool HoldsGameData(const std::string& folder) {
    for (const std::string& n : ListFiles(folder))
        if (EqualsNoCaseAscii(n, "system.ini") || EndsWithNoCase(n, ".pfs"))
            return true;
    return false;
}

// The game folder: -game DIR; else the first positional argument when it names a folder; else the executable's
// folder when it holds system.ini or a pack; else the current folder. nullopt (with the reason) when -game names
// no folder.
std::optional<std::string> ChooseGameFolder(const CCommandLine::TArguments& args, const std::string& exeFolder,
                                            std::string& error) {
    std::error_code ec;
    const fs::path cwd = fs::current_path(ec);
    if (auto it = args.find("game"); it != args.end()) {
        const fs::path dir = cwd / it->second;
        if (it->second.empty() || !fs::is_directory(dir, ec)) {
            error = "Game folder not found: " + it->second;
            return std::nullopt;
        }
        return Normalised(dir);
    }
    if (auto it = args.find("0"); it != args.end() && !it->second.empty() && fs::is_directory(cwd / it->second, ec))
        return Normalised(cwd / it->second);
    if (!exeFolder.empty() && HoldsGameData(exeFolder))
        return exeFolder;
    return Normalised(cwd);
}

enum class ESettingKind { Int, Bool, String, UpperString };

struct SSetting {
    const char* m_registryKey;
    const char* m_iniKey;
    ESettingKind m_kind;
    int32_t m_intDefault;
    const char* m_stringDefault;
};

constexpr SSetting s_settings[] = {
    {"ini.Width", "WIDTH", ESettingKind::Int, 800, ""},
    {"ini.Height", "HEIGHT", ESettingKind::Int, 600, ""},
    {"ini.SideCut", "SIDECUT", ESettingKind::Bool, 0, ""},
    {"ini.SidePicture", "SIDE_PICTURE", ESettingKind::String, 0, ""},
    {"ini.SurfaceCacheSize", "SURFACE_CACHE_SIZE", ESettingKind::Int, 0, ""},
    {"ini.PowerSaving", "POWER_SAVING", ESettingKind::Int, 0, ""},
    {"ini.Boot", "BOOT", ESettingKind::String, 0, "main.iet"},
    {"ini.Charset", "CHARSET", ESettingKind::UpperString, 0, "SHIFT_JIS"},
    {"ini.NoSave", "NO_SAVE", ESettingKind::Bool, 0, ""},
    {"ini.DebugMode", "DEBUG_MODE", ESettingKind::Int, 0, ""},
    {"ini.DebugLevel", "DEBUG_LEVEL", ESettingKind::Int, 0, ""},
    {"ini.ScreenSaver", "SCREEN_SAVER", ESettingKind::Bool, 0, ""},
    {"ini.ScreenSaverTitle", "SCREEN_SAVER_TITLE", ESettingKind::String, 0, ""},
    {"ini.SavePath", "SAVEPATH", ESettingKind::String, 0, ""},
    {"ini.SavePathCSIDL", "SAVEPATH_CSIDL", ESettingKind::Int, -1, ""},
    {"ini.Frameless", "FRAMELESS", ESettingKind::Bool, 0, ""},
    {"ini.Resizable", "RESIZABLE", ESettingKind::Bool, 0, ""},
    {"ini.FixedAspectRatio", "FIXED_ASPECT_RATIO", ESettingKind::Bool, 0, ""},
    {"ini.ForceSoftwareRender", "FORCE_SOFTWARE_RENDER", ESettingKind::Bool, 0, ""},
    {"ini.PreventMultipleProcess", "PREVENT_MULTIPLE_PROCESS", ESettingKind::String, 0, ""},
};

bool PlainFileExists(const std::string& hostPath) {
    const std::optional<std::string> resolved = ResolveHostPath(hostPath);
    return resolved && CanOpenPlainFile(*resolved);
}

} // namespace

std::string GameTextToUtf8(std::string_view text, ETextMode mode) {
    return mode == Utf8 ? std::string(text) : SjisToUtf8(text);
}

void LoadSystemSettings(const CIni& ini, CDynamicVariables& vars) {
    for (const SSetting& s : s_settings) {
        switch (s.m_kind) {
        case ESettingKind::Int:
            vars.SetValue(s.m_registryKey, s.m_intDefault);
            break;
        case ESettingKind::Bool:
            vars.SetValue(s.m_registryKey, s.m_intDefault != 0);
            break;
        case ESettingKind::String:
        case ESettingKind::UpperString:
            vars.SetValue(s.m_registryKey, s.m_stringDefault);
            break;
        }
    }
    for (const SSetting& s : s_settings) {
        switch (s.m_kind) {
        case ESettingKind::Int:
            vars.SetValue(s.m_registryKey, ini.GetInt("WINDOWS", s.m_iniKey, vars.GetInt(s.m_registryKey)));
            break;
        case ESettingKind::Bool:
            vars.SetValue(s.m_registryKey, ini.GetBool("WINDOWS", s.m_iniKey, vars.GetBool(s.m_registryKey)));
            break;
        case ESettingKind::String:
        case ESettingKind::UpperString: {
            const std::string* value = ini.Find("WINDOWS", s.m_iniKey);
            if (!value || value->empty())
                break;
            std::string text = *value;
            if (s.m_kind == ESettingKind::UpperString)
                std::transform(text.begin(), text.end(), text.begin(),
                               [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; });
            vars.SetValue(s.m_registryKey, text);
            break;
        }
        }
    }
}

std::string ComposeBootFailureReport(const CBootState& state) {
    std::string report(kMsgReportHead.utf8);
    report += state.m_primaryPackPath;
    report += PlainFileExists(state.m_primaryPackPath) ? " <OK>" : " <NG>";
    report += kMsgReportPatches.utf8;
    if (!state.m_primaryPackPath.empty()) {
        // Patch parts sit beside the pack: one folder listing instead of a thousand probes.
        const fs::path host(state.m_primaryPackPath);
        const std::string folder = host.has_parent_path() ? host.parent_path().string() : ".";
        const std::string stem = host.filename().string() + ".";
        std::vector<std::string> names = ListFiles(folder);
        for (int n = 0; n < 1000; ++n) {
            char digits[4];
            std::snprintf(digits, sizeof digits, "%03d", n);
            if (std::binary_search(names.begin(), names.end(), stem + digits))
                report += std::to_string(n) + " ";
        }
    }
    report.append(kMsgReportHome.utf8) += state.m_gameDataPath;
    report.append(kMsgReportSave.utf8) += state.m_saveDataPath;
    report.append(kMsgReportBoot.utf8) += GameTextToUtf8(state.m_bootScenario, state.m_textMode) + "\n";
    return report;
}

int Boot(int argc, const char* const* argv, const CBootContext& context) {
    const TEnvironment env = context.m_environment ? context.m_environment : ProcessEnvironment();
    CDynamicVariables& vars = CDynamicVariables::Instance();
    auto shutdown = [](int status) {
        CDynamicVariables::Destroy();
        return status;
    };

    // Command line. Linux hands it over split; it is joined back so the parser sees what a Windows program gets.
    CBootState state;
    state.m_arguments = CCommandLine::Parse(CCommandLine::Join(argc, argv));
    vars.SetValue("ApplicationArguments", state.m_arguments);
    state.m_headless = state.m_arguments.count("headless") != 0 || !HasDisplay(env);
    if (context.m_messageBox) {
        state.m_messageBox = context.m_messageBox;
    } else {
        const bool headless = state.m_headless;
        state.m_messageBox = [headless](const std::string& text, const std::string& caption, EMessageBoxIcon icon) {
            ShowMessageBox(text, caption, icon, headless);
        };
    }

    SetTextMode(Utf8);

    // The executable and the game folder, which becomes the current directory.
    std::string exePath = context.m_executablePath.empty() ? GetExecutablePath() : context.m_executablePath;
    if (exePath.empty() && argc > 0 && argv[0]) {
        std::error_code ec;
        exePath = fs::absolute(argv[0], ec).string();
    }
    const std::string exeFolder = fs::path(exePath).parent_path().string();
    std::string error;
    const std::optional<std::string> gameFolder = ChooseGameFolder(state.m_arguments, exeFolder, error);
    std::error_code cdError;
    if (gameFolder)
        fs::current_path(*gameFolder, cdError);
    if (!gameFolder || cdError) {
        if (cdError)
            error = "Cannot enter the game folder " + *gameFolder + ": " + cdError.message();
        state.m_messageBox(error, std::string(kMsgBootErrorCaption.utf8), EMessageBoxIcon::Error);
        return shutdown(BootExitFailed);
    }
    state.m_hostGameFolder = *gameFolder;
    // Whatever the file system cached was relative to another folder.
    CPackFile::ClearCache();
    SetHostRoots({*gameFolder, exeFolder});

    const std::string hostPack = FindPrimaryPack(*gameFolder, ListFiles(*gameFolder));
    CPackFile::SetPrimaryPackPath(hostPack);

    // system.ini (loose, or from the primary pack) is read with UTF-8 character rules whatever the game's encoding.
    CIni ini(Utf8);
    ini.Parse(ReadGameFile("system.ini"));
    LoadSystemSettings(ini, vars);
    state.m_textMode = vars.GetString("ini.Charset") == "UTF-8" ? Utf8 : Sjis;
    SetTextMode(state.m_textMode);
    state.m_bootScenario = vars.GetString("ini.Boot");

    // Single instance: the lock is held until Boot returns, which is the end of the process.
    CInstanceLock instanceLock;
    if (const std::string lockName = vars.GetString("ini.PreventMultipleProcess"); !lockName.empty()) {
        if (const std::optional<std::string> folder = GetRuntimeFolder(env)) {
            if (instanceLock.Acquire(*folder, lockName) == CInstanceLock::HeldElsewhere)
                return shutdown(BootExitOk);
        }
    }

    // A corrupted system.ini must not make the renderer allocate gigabytes for a screen no display can show.
    if (const int32_t width = vars.GetInt("ini.Width"), height = vars.GetInt("ini.Height");
        width > kMaxScreenSide || height > kMaxScreenSide) {
        std::string text(kMsgScreenTooLarge.utf8);
        text += "WIDTH=" + std::to_string(width) + " HEIGHT=" + std::to_string(height);
        text.append(kMsgScreenTooLargeLimit.utf8) += std::to_string(kMaxScreenSide);
        state.m_messageBox(text, std::string(kMsgBootErrorCaption.utf8), EMessageBoxIcon::Error);
        return shutdown(BootExitFailed);
    }

    // Paths that come from the host (executable, game folder, primary pack, save folder) stay host bytes: Shift_JIS
    // cannot hold every character a Linux path may contain, so they are never converted into the game's encoding.
    // The file system keeps them apart from the game's own names by their roots (SetHostRoots).
    state.m_applicationPath = exePath;
    state.m_gameDataPath = *gameFolder;
    state.m_primaryPackPath = hostPack;
    vars.SetValue("ApplicationPath", state.m_applicationPath);
    vars.SetValue("GameDataPath", state.m_gameDataPath);

    // Screen-saver launch conventions: -p (preview) ends at once; a launch without -s (configuration) shows the
    // note and ends.
    if (vars.GetBool("ini.ScreenSaver")) {
        const auto& args = state.m_arguments;
        if (args.count("p") || args.count("P"))
            return shutdown(BootExitOk);
        if (!args.count("s") && !args.count("S")) {
            state.m_messageBox(GameTextToUtf8(vars.GetString("ini.ScreenSaverTitle"), state.m_textMode), "",
                               EMessageBoxIcon::None);
            return shutdown(BootExitOk);
        }
    }

    // Save folder: the game folder, or ini.SavePath below the game folder or below a special folder.
    const std::string savePath = vars.GetString("ini.SavePath");
    if (savePath.empty()) {
        state.m_saveDataPath = state.m_gameDataPath;
    } else {
        const int32_t csidl = vars.GetInt("ini.SavePathCSIDL");
        std::string base = *gameFolder;
        if (csidl >= 0) {
            // An unknown home folder must not put saves at the file-system root: the game folder stands in.
            base = GetSpecialFolder(csidl, env).value_or(*gameFolder);
        }
        const std::string relative = ToHostPath(savePath, state.m_textMode);
        const std::string hostSave = base + (relative.front() == '/' ? "" : "/") + relative;
        if (!vars.GetBool("ini.NoSave")) {
            // The folders are made directly: making and deleting a probe file in them would destroy a file of the
            // same name that the save folder already holds. Existing folders are matched case-insensitively, as
            // the file system will when saving. A folder that cannot be made is reported when saving.
            std::error_code ec;
            fs::create_directories(ResolveHostPath(hostSave, true).value_or(hostSave), ec);
            ForgetFolderListingOf(hostSave);
        }
        state.m_saveDataPath = hostSave;
    }
    vars.SetValue("SaveDataPath", state.m_saveDataPath);
    SetHostRoots({*gameFolder, exeFolder, state.m_saveDataPath});

    const EMainWindowResult result =
        context.m_mainWindow ? context.m_mainWindow(state) : EMainWindowResult::WindowFailed;
    if (result == EMainWindowResult::Finished)
        return shutdown(BootExitOk);

    // A failed start is shown, and reported in the exit status.
    const std::string text = result == EMainWindowResult::WindowFailed ? std::string(kMsgWindowFailure.utf8)
                                                                       : ComposeBootFailureReport(state);
    state.m_messageBox(text, std::string(kMsgBootErrorCaption.utf8), EMessageBoxIcon::Error);
    return shutdown(BootExitFailed);
}

} // namespace orvinta
