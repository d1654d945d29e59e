#pragma once
// Folder and file helpers for writing (save files, screenshots, copies) and the plain operations behind the
// engine's `file` tag. Paths are game paths (see HostPath.h); each helper takes the encoding of the path.
#include "encoding/TextMode.h"

#include <cstdio>
#include <ctime>
#include <string>

namespace orvinta {

// Creates every folder along `path` (failures ignored), then creates or truncates the file for binary writing.
// With `stream` the open stream is handed over (the caller fcloses it); otherwise it is closed. Returns true on
// FAILURE.
[[nodiscard]] bool CreateFileWithFolders(const std::string& path, ETextMode mode, std::FILE** stream = nullptr);

// Deletes a loose file (never a folder). Missing files are not an error.
void RemoveFile(const std::string& path, ETextMode mode);

// Last-write time of a loose file as a local calendar time; 0 (and `date` untouched) when it cannot be read.
std::time_t GetFileTime(const std::string& path, ETextMode mode, std::tm* date = nullptr);

// Whether a loose file (not a folder) is found at `path`; packs and aliases are not consulted.
[[nodiscard]] bool LooseFileExists(const std::string& path, ETextMode mode);

// Whether the game-data file system (loose files, packs, aliases) finds `path`.
[[nodiscard]] bool GameFileExists(const std::string& path);

enum class ECopyResult { Copied, SourceMissing, CannotCreate, WriteFailed };

// Copies a game-data file (descrambled, as reading returns it) to a loose file, in 1 MiB blocks. A failed write
// (disk full) removes the partial copy and reports WriteFailed.
ECopyResult CopyGameFile(const std::string& source, const std::string& target, ETextMode mode);

// The `file` tag's "clear_cache": forgets loaded packs, missing names and folder listings.
void ClearFileCaches();

} // namespace orvinta
