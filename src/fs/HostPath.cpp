#include "fs/HostPath.h"

#include "encoding/Ascii.h"
#include "encoding/Encoding.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <mutex>
#include <system_error>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace orvinta {

namespace {

// Case folding is ASCII-only: A-Z and a-z match, every byte from 0x80 up is compared exactly. A Windows file
// system would also fold full-width Latin, Greek and Cyrillic letters; game data names that differ only in the
// case of such letters are not worth the ambiguity of a Unicode folding table, and Japanese has no case.

std::string Fold(std::string_view name) {
    std::string folded(name);
    for (char& c : folded)
        c = ToLowerAscii(c);
    return folded;
}

// The one place where a path component leaves the game's encoding: host file names are UTF-8.
std::string ComponentToUtf8(std::string_view component, ETextMode mode) {
    bool ascii = std::all_of(component.begin(), component.end(), [](char c) { return (c & 0x80) == 0; });
    if (ascii || mode == Utf8)
        return std::string(component);
    if (mode == Sjis)
        return SjisToUtf8(component);
    return TranslateEncoding(component, EncodingEucJp, EncodingUtf8);
}

struct SListing {
    bool exists = false;
    std::unordered_set<std::string> names;
    std::unordered_map<std::string, std::string> folded; // folded name -> first real name in sorted order
};

std::mutex s_rootMutex;
std::vector<std::string> s_hostRoots; // longest first

bool IsSeparator(char c) {
    return c == '/' || c == '\\';
}

// The length of the longest host root that `path` starts with (followed by a separator or the end); 0 for none.
// The game file system turns '/' into '\\' before it opens a name, so either separator matches either.
size_t HostRootLength(std::string_view path) {
    std::lock_guard lock(s_rootMutex);
    for (const std::string& root : s_hostRoots) {
        if (path.size() < root.size() || (path.size() > root.size() && !IsSeparator(path[root.size()])))
            continue;
        bool same = true;
        for (size_t i = 0; same && i < root.size(); ++i)
            same = path[i] == root[i] || (IsSeparator(path[i]) && IsSeparator(root[i]));
        if (same)
            return root.size();
    }
    return 0;
}

std::mutex s_listingMutex;
std::unordered_map<std::string, std::shared_ptr<const SListing>> s_listings;

std::shared_ptr<const SListing> ReadListing(const std::string& folder) {
    auto listing = std::make_shared<SListing>();
    std::error_code ec;
    std::filesystem::directory_iterator it(std::filesystem::path(folder.empty() ? std::string(".") : folder), ec);
    if (!ec) {
        listing->exists = true;
        std::vector<std::string> names;
        for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
            if (ec)
                break;
            names.push_back(it->path().filename().string());
        }
        std::sort(names.begin(), names.end());
        for (auto& name : names) {
            listing->folded.emplace(Fold(name), name);
            listing->names.insert(std::move(name));
        }
    }
    return listing;
}

std::shared_ptr<const SListing> GetListing(const std::string& folder, bool fresh) {
    std::lock_guard lock(s_listingMutex);
    if (!fresh) {
        auto it = s_listings.find(folder);
        if (it != s_listings.end())
            return it->second;
    }
    auto listing = ReadListing(folder);
    s_listings[folder] = listing;
    return listing;
}

std::string Join(const std::string& folder, const std::string& name) {
    if (folder.empty())
        return name;
    if (folder.back() == '/')
        return folder + name;
    return folder + '/' + name;
}

} // namespace

void SetHostRoots(std::vector<std::string> roots) {
    std::erase_if(roots, [](const std::string& root) { return root.empty(); });
    for (std::string& root : roots)
        while (root.size() > 1 && root.back() == '/')
            root.pop_back();
    std::sort(roots.begin(), roots.end(), [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
    std::lock_guard lock(s_rootMutex);
    s_hostRoots = std::move(roots);
}

std::string ToHostPath(std::string_view gamePath, ETextMode mode) {
    std::string host;
    host.reserve(gamePath.size());
    size_t start = 0;
    // Only absolute paths can start with a host root; its separators become '/' again.
    if (!gamePath.empty() && IsSeparator(gamePath.front())) {
        start = HostRootLength(gamePath);
        for (char c : gamePath.substr(0, start))
            host += c == '\\' ? '/' : c;
    }
    for (size_t i = start; i <= gamePath.size();) {
        if (i == gamePath.size() || gamePath[i] == '\\' || gamePath[i] == '/') {
            host += ComponentToUtf8(gamePath.substr(start, i - start), mode);
            if (i == gamePath.size())
                break;
            host += '/';
            start = ++i;
            continue;
        }
        i += CharLengthAt(mode, gamePath, i);
    }
    return host;
}

std::optional<std::string> ResolveHostPath(const std::string& hostPath, bool forCreate) {
    std::string resolved = (!hostPath.empty() && hostPath.front() == '/') ? "/" : "";
    size_t start = 0;
    while (start <= hostPath.size()) {
        size_t end = hostPath.find('/', start);
        if (end == std::string::npos)
            end = hostPath.size();
        std::string component = hostPath.substr(start, end - start);
        bool last = end == hostPath.size();
        start = end + 1;
        if (component.empty() || component == "." || component == "..") {
            if (!component.empty())
                resolved = Join(resolved, component);
            if (last)
                break;
            continue;
        }
        auto listing = GetListing(resolved, false);
        std::string name;
        if (listing->names.count(component)) {
            name = component;
        } else if (auto it = listing->folded.find(Fold(component)); it != listing->folded.end()) {
            name = it->second;
        } else if (forCreate) {
            resolved = Join(resolved, component);
            if (!last)
                resolved += hostPath.substr(end);
            return resolved;
        } else {
            return std::nullopt;
        }
        resolved = Join(resolved, name);
        if (last)
            break;
    }
    return resolved;
}

bool FolderHasName(const std::string& hostFolder, const std::string& name) {
    auto listing = GetListing(hostFolder, true);
    return listing->names.count(name) || listing->folded.count(Fold(name));
}

std::vector<std::string> ListHostFolder(const std::string& hostFolder) {
    auto listing = GetListing(hostFolder, true);
    return std::vector<std::string>(listing->names.begin(), listing->names.end());
}

std::string FoldNameCase(std::string_view name) {
    return Fold(name);
}

void ClearFolderListingCache() {
    std::lock_guard lock(s_listingMutex);
    s_listings.clear();
}

void ForgetFolderListingOf(const std::string& hostPath) {
    size_t slash = hostPath.rfind('/');
    std::string folder = slash == std::string::npos ? std::string() : hostPath.substr(0, slash == 0 ? 1 : slash);
    std::lock_guard lock(s_listingMutex);
    s_listings.erase(folder);
}

} // namespace orvinta
