#pragma once
// Translation of game paths to names on the host file system. Game paths are byte strings in the game's text
// encoding with '\\' (or '/') between folders, relative to the game folder (the current directory). On the host
// they become UTF-8 names with '/' separators. A game written on a case-insensitive file system may ask for
// "BG\Title.PNG" while the file is bg/title.png; when the exact name does not exist, each component is matched
// ASCII-case-insensitively against the folder's listing. Listings are cached until ClearFolderListingCache().
#include "encoding/TextMode.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvinta {

// The game path as a host path: separators become '/', each component is converted to UTF-8. A '\\' that is the
// second byte of a double-byte character is part of the name, not a separator. A path that starts with one of the
// host roots (below) keeps that root as it is and converts only what follows it.
std::string ToHostPath(std::string_view gamePath, ETextMode mode);

// Folders that came from the host (the game folder, the save folder, the executable's folder) and that the engine
// hands to scenarios as host bytes: Shift_JIS cannot hold every character a Linux path may contain, so these are
// never converted into the game's encoding and back. A scenario that joins its own names to one of them (save
// folder + "\\" + file name) gets a path whose root is host bytes and whose rest is in the game's encoding;
// ToHostPath tells the two apart by these roots. Replaces the earlier set; an empty list forgets them.
void SetHostRoots(std::vector<std::string> roots);

// The existing host path that a case-insensitive file system would open for `hostPath`, found through the cached
// folder listings; nullopt when no component-wise match exists. With `forCreate`, the components after the last
// existing folder are kept as written (the caller is about to create them) and the result is never nullopt.
[[nodiscard]] std::optional<std::string> ResolveHostPath(const std::string& hostPath, bool forCreate = false);

// Whether the folder `hostFolder` ("" for the current folder) holds `name`, exactly or ASCII-case-insensitively.
// The listing is read afresh from the disk (and replaces the cached one).
[[nodiscard]] bool FolderHasName(const std::string& hostFolder, const std::string& name);

// The names in the folder `hostFolder` ("" for the current folder), read afresh (the cache is updated); empty when
// the folder cannot be read.
std::vector<std::string> ListHostFolder(const std::string& hostFolder);

// ASCII-only case folding, the rule every case-insensitive name match here uses.
std::string FoldNameCase(std::string_view name);

// Forgets every cached listing (after the game data changed on disk, or the current folder changed).
void ClearFolderListingCache();
// Forgets the cached listing of the folder that holds `hostPath` (after a file was created or removed there).
void ForgetFolderListingOf(const std::string& hostPath);

} // namespace orvinta
