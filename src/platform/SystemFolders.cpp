/*
 * Maps Windows special-folder numbers and the runtime folder onto XDG locations. Variables are
 * read only through the given TEnvironment, so tests can supply their own. GetSpecialFolder masks
 * the CSIDL number and picks either a user directory (from user-dirs.dirs through UserDirOr) or a
 * base folder through XdgBase. Both fall back to fixed names under HOME.
 */
#include "platform/SystemFolders.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace orvinta {

namespace {

// XDG allows only absolute paths in its variables; relative ones are ignored.
std::string AbsoluteOrEmpty(std::string path) {
    return !path.empty() && path[0] == '/' ? path : std::string();
}

std::string XdgBase(const TEnvironment& env, const char* variable, const std::string& home, const char* fallback) {
    std::string value = AbsoluteOrEmpty(env(variable));
    if (!value.empty())
        return value;
    // With neither a usable variable nor a home folder the result is empty, which callers treat as
    // unknown.
    return home.empty() ? std::string() : home + fallback;
}

// One entry of user-dirs.dirs: lines like XDG_DOCUMENTS_DIR="$HOME/Documents".
std::string UserDir(const TEnvironment& env, const std::string& home, const std::string& name) {
    const std::string config = XdgBase(env, "XDG_CONFIG_HOME", home, "/.config");
    if (config.empty())
        return std::string();
    std::ifstream in(config + "/user-dirs.dirs");
    std::string line;
    const std::string prefix = name + "=\"";
    while (std::getline(in, line)) {
        // Only the first line that starts exactly with NAME=" is used; leading blanks or single
        // quotes make a line not match.
        if (line.compare(0, prefix.size(), prefix) != 0)
            continue;
        const size_t end = line.find('"', prefix.size());
        if (end == std::string::npos)
            return std::string();
        std::string value = line.substr(prefix.size(), end - prefix.size());
        // Only a leading $HOME is expanded and the result must still be absolute; "$HOME/Docs"
        // with HOME /home/u gives /home/u/Docs.
        if (value.compare(0, 5, "$HOME") == 0)
            value = home + value.substr(5);
        return AbsoluteOrEmpty(value);
    }
    return std::string();
}

std::string UserDirOr(const TEnvironment& env, const std::string& home, const char* name, const char* fallback) {
    std::string dir = UserDir(env, home, name);
    // An unreadable file, a missing entry or a relative value all give the fixed default under
    // home.
    return dir.empty() ? home + fallback : dir;
}

} // namespace

TEnvironment ProcessEnvironment() {
    return [](const std::string& name) {
        const char* value = std::getenv(name.c_str());
        return value ? std::string(value) : std::string();
    };
}

std::string GetExecutablePath() {
    std::error_code ec;
    // /proc/self/exe is a symlink the kernel keeps to the running executable; any read error gives
    // the empty string.
    std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : path.string();
}

std::optional<std::string> GetSpecialFolder(int csidl, const TEnvironment& env) {
    // A relative HOME counts as no home at all.
    const std::string home = AbsoluteOrEmpty(env("HOME"));
    std::string folder;
    // Only the low byte selects the folder, so 0x8005 (a flag bit plus 0x05) still gives
    // Documents.
    switch (csidl & 0xFF) {
    case 0x00:
    case 0x10:
        folder = home.empty() ? "" : UserDirOr(env, home, "XDG_DESKTOP_DIR", "/Desktop");
        break;
    case 0x05:
        folder = home.empty() ? "" : UserDirOr(env, home, "XDG_DOCUMENTS_DIR", "/Documents");
        break;
    case 0x0D:
        folder = home.empty() ? "" : UserDirOr(env, home, "XDG_MUSIC_DIR", "/Music");
        break;
    case 0x0E:
        folder = home.empty() ? "" : UserDirOr(env, home, "XDG_VIDEOS_DIR", "/Videos");
        break;
    case 0x27:
        folder = home.empty() ? "" : UserDirOr(env, home, "XDG_PICTURES_DIR", "/Pictures");
        break;
    case 0x28:
        folder = home;
        break;
    // This case can still succeed without HOME when XDG_DATA_HOME is set.
    default:
        folder = XdgBase(env, "XDG_DATA_HOME", home, "/.local/share");
        break;
    }
    if (folder.empty())
        return std::nullopt;
    return folder;
}

std::optional<std::string> GetRuntimeFolder(const TEnvironment& env) {
    std::string folder = AbsoluteOrEmpty(env("XDG_RUNTIME_DIR"));
    if (folder.empty())
        folder = XdgBase(env, "XDG_CACHE_HOME", AbsoluteOrEmpty(env("HOME")), "/.cache");
    if (folder.empty())
        return std::nullopt;
    return folder;
}

} // namespace orvinta
