/*
 * Resolves ":alias" prefixes through a process-wide map before passing paths to CPackFile::Open.
 * Aliases are set, cleared and copied under one mutex.
 */
#include "fs/COrvintaPackFile.h"

#include <mutex>

namespace orvinta {

namespace {
// Written by the script thread, read by any thread that opens files (the surface loader too), hence the lock.
std::mutex s_aliasMutex;
std::map<std::string, std::string> s_aliases;
} // namespace

std::shared_ptr<CFile> COrvintaPackFile::Clone(bool copyState) const {
    auto copy = std::make_shared<COrvintaPackFile>();
    if (copyState)
        CopyPackStateTo(*copy);
    return copy;
}

bool COrvintaPackFile::Open(const std::string& path) {
    if (path.empty() || path[0] != ':')
        return CPackFile::Open(path);
    // The alias ends at the first '/' or '\\': ":img/a.png" gives alias "img" and keeps "/a.png"
    // to append to the folder.
    size_t end = path.find_first_of("/\\", 1);
    std::string alias = path.substr(1, end == std::string::npos ? std::string::npos : end - 1);
    std::string folder;
    {
        std::lock_guard lock(s_aliasMutex);
        auto it = s_aliases.find(alias);
        if (alias.empty() || it == s_aliases.end()) {
            // Any previously open file is closed, so a failed alias lookup leaves the object
            // closed, as a failed base Open does.
            CloseForReopen();
            return true;
        }
        // The folder is copied so the open below runs after the alias lock is released.
        folder = it->second;
    }
    return CPackFile::Open(folder + (end == std::string::npos ? std::string() : path.substr(end)));
}

void COrvintaPackFile::SetMagicPath(const std::string& alias, const std::string& folder) {
    std::lock_guard lock(s_aliasMutex);
    s_aliases[alias] = folder;
}

void COrvintaPackFile::ClearMagicPaths() {
    std::lock_guard lock(s_aliasMutex);
    s_aliases.clear();
}

// Returns a copy, so callers can iterate it without holding the lock.
std::map<std::string, std::string> COrvintaPackFile::GetMagicPaths() {
    std::lock_guard lock(s_aliasMutex);
    return s_aliases;
}

} // namespace orvinta
