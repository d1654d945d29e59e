/*
 * Implements the write-side file helpers on top of the host path translation. Each game path goes
 * through ToHostPath, then ResolveHostPath picks the existing case variant, and only the resolved
 * name reaches the standard library. A helper that creates or removes a file then drops the cached
 * listing of that file's folder, so later lookups see the change. Game-data reads go through
 * COrvintaPackFile, whose Open returns nonzero on failure, and CopyGameFile streams that data into
 * a file made by CreateFileWithFolders.
 */
#include "fs/FileHelpers.h"

#include "fs/COrvintaPackFile.h"
#include "fs/HostPath.h"

#include <chrono>
#include <filesystem>
#include <system_error>
#include <vector>

namespace orvinta {

namespace {

// The host name for writing: existing folders are matched case-insensitively, new components kept as written.
std::string HostPathForWriting(const std::string& path, ETextMode mode) {
    std::string host = ToHostPath(path, mode);
    return ResolveHostPath(host, true).value_or(host);
}

} // namespace

bool CreateFileWithFolders(const std::string& path, ETextMode mode, std::FILE** stream) {
    if (stream)
        *stream = nullptr;
    std::string host = HostPathForWriting(path, mode);
    // An empty host name leaves nothing to open, so it is reported as failure (true).
    if (host.empty())
        return true;
    // The search starts at index 1 so that the leading '/' of an absolute path does not produce an
    // empty folder name; e.g. "a/b/c.sav" creates "a", then "a/b".
    for (size_t slash = host.find('/', 1); slash != std::string::npos; slash = host.find('/', slash + 1)) {
        std::error_code ec;
        std::string folder = host.substr(0, slash);
        // Only a newly made folder changes its parent's listing, so only then is that listing
        // forgotten. An error left in ec is ignored, and the later fopen reports the outcome.
        if (std::filesystem::create_directory(folder, ec))
            ForgetFolderListingOf(folder);
    }
    std::FILE* file = std::fopen(host.c_str(), "wb");
    // fopen with "wb" may have created the file, so the folder's cached listing is dropped
    // whatever the result.
    ForgetFolderListingOf(host);
    if (!file)
        return true;
    if (stream)
        *stream = file;
    else
        std::fclose(file);
    return false;
}

void RemoveFile(const std::string& path, ETextMode mode) {
    std::string host = ToHostPath(path, mode);
    auto resolved = ResolveHostPath(host);
    if (!resolved)
        return;
    std::error_code ec;
    // The is_symlink test is needed because is_regular_file follows links. A link, even one to a
    // folder, is removed as a link, and a real folder is left alone.
    if (std::filesystem::is_regular_file(*resolved, ec) || std::filesystem::is_symlink(*resolved, ec))
        std::filesystem::remove(*resolved, ec);
    ForgetFolderListingOf(*resolved);
}

std::time_t GetFileTime(const std::string& path, ETextMode mode, std::tm* date) {
    std::string host = ToHostPath(path, mode);
    auto resolved = ResolveHostPath(host);
    if (!resolved)
        return 0;
    std::error_code ec;
    auto stamp = std::filesystem::last_write_time(*resolved, ec);
    if (ec)
        return 0;
    // file_clock has its own epoch, so the stamp is converted to system_clock and cast to its
    // duration before to_time_t.
    auto system = std::chrono::file_clock::to_sys(stamp);
    std::time_t time =
        std::chrono::system_clock::to_time_t(std::chrono::time_point_cast<std::chrono::system_clock::duration>(system));
    if (date) {
        std::tm local{};
        if (localtime_r(&time, &local))
            *date = local;
    }
    return time;
}

bool LooseFileExists(const std::string& path, ETextMode mode) {
    auto resolved = ResolveHostPath(ToHostPath(path, mode));
    std::error_code ec;
    return resolved && std::filesystem::is_regular_file(*resolved, ec);
}

bool GameFileExists(const std::string& path) {
    COrvintaPackFile file;
    // Open returns nonzero on failure, so a successful open means the file was found.
    return !file.Open(path);
}

ECopyResult CopyGameFile(const std::string& source, const std::string& target, ETextMode mode) {
    COrvintaPackFile in;
    if (in.Open(source))
        return ECopyResult::SourceMissing;
    std::FILE* out = nullptr;
    if (CreateFileWithFolders(target, mode, &out))
        return ECopyResult::CannotCreate;
    // One reusable buffer is used for the whole copy. The loop ends when Read returns 0, or after
    // the first short fwrite clears ok.
    std::vector<uint8_t> block(1 << 20);
    bool ok = true;
    for (size_t n; ok && (n = in.Read(block.data(), block.size())) > 0;)
        ok = std::fwrite(block.data(), 1, n, out) == n;
    // fclose runs in every case, and its failure also makes the copy count as failed.
    ok = (std::fclose(out) == 0) && ok;
    if (!ok) {
        // RemoveFile resolves the same target again, so the partial copy is found under the name
        // it was created with.
        RemoveFile(target, mode);
        return ECopyResult::WriteFailed;
    }
    return ECopyResult::Copied;
}

void ClearFileCaches() {
    CPackFile::ClearCache();
}

} // namespace orvinta
