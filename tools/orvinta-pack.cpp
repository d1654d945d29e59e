// links: fs encoding
// orvinta-pack: builds, lists and extracts pack archives.
//
//   orvinta-pack create [-v DIGIT] [--index-key HEX40] [--sjis-names] [--append-to EXE [--start-at-end]]
//                       ARCHIVE FOLDER
//   orvinta-pack list [--index-key HEX40] [--sjis-names] ARCHIVE
//   orvinta-pack extract [--index-key HEX40] [--sjis-names] [--raw] ARCHIVE FOLDER
//
// Entry names are the files' paths below FOLDER with '\' between folders, as UTF-8 or, with --sjis-names (for
// games whose CHARSET is Shift_JIS), converted to Shift_JIS. Versions: 0 fixed records; 1 plain pairs; 2-5 inline
// index; 6-9 keyed index; 3/5/7/9 scramble the index with the index table; 4/5/8/9 scramble the entries with the SHA-1
// of the index. --append-to writes EXE followed by the archive (the start offset at byte 28, or with --start-at-end in
// the last 4 bytes).
#include "encoding/Encoding.h"
#include "fs/CPackFile.h"
#include "fs/CPackWriter.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace orvinta;

namespace {

// Set by --sjis-names during option parsing, before any command runs; ToEntryName and
// FromEntryName both read it.
bool s_sjisNames = false;

// Maps a host UTF-8 path to a stored entry name; FromEntryName maps the other way for list and
// extract.
std::string ToEntryName(const std::string& utf8) {
    return s_sjisNames ? Utf8ToSjis(utf8) : utf8;
}
std::string FromEntryName(const std::string& name) {
    return s_sjisNames ? SjisToUtf8(name) : name;
}

int Usage() {
    std::fprintf(stderr, "usage: orvinta-pack create [-v DIGIT] [--index-key HEX40] [--append-to EXE [--start-at-end]] "
                         "ARCHIVE FOLDER\n"
                         "       orvinta-pack list [--index-key HEX40] ARCHIVE\n"
                         "       orvinta-pack extract [--index-key HEX40] [--raw] ARCHIVE FOLDER\n");
    return 2;
}

// An entry name as a relative host path, or "" when it could escape the target folder (absolute, "..", empty
// components or embedded NUL bytes).
std::string SafeRelativePath(const std::string& name) {
    if (name.empty() || name.find('\0') != std::string::npos)
        return {};
    std::string path;
    size_t start = 0;
    // The loop also runs once at start == size, so a trailing separator yields an empty final
    // component and a rejection: "dir\\" gives "dir" then "". Both '\' and '/' split, so "a\\b/c"
    // becomes "a/b/c".
    while (start <= name.size()) {
        size_t end = name.find_first_of("\\/", start);
        if (end == std::string::npos)
            end = name.size();
        std::string component = name.substr(start, end - start);
        if (component.empty() || component == "." || component == "..")
            return {};
        path += (path.empty() ? "" : "/") + component;
        start = end + 1;
    }
    return path;
}

// Every regular file under the folder becomes an entry named by its relative path with '\'
// separators. The archive itself is left out when it lies inside the folder.
int Create(char version, const CPackWriter::SOptions& base, const std::string& appendTo, const std::string& archive,
           const std::string& folder) {
    namespace fs = std::filesystem;
    CPackWriter::SOptions options = base;
    options.version = version;
    if (!appendTo.empty()) {
        std::ifstream in(appendTo, std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "orvinta-pack: cannot read %s\n", appendTo.c_str());
            return 1;
        }
        // The whole executable is loaded into the options, and CPackWriter writes it ahead of the
        // archive.
        options.executable.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::error_code ec;
    // Canonical paths are compared so that an archive written into the folder being packed is not
    // packed into itself.
    fs::path out = fs::weakly_canonical(archive, ec);
    std::vector<CPackWriter::SSource> sources;
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file() || fs::weakly_canonical(it->path(), ec) == out)
            continue;
        std::string name = fs::relative(it->path(), folder).generic_string();
        std::replace(name.begin(), name.end(), '/', '\\');
        sources.push_back({ToEntryName(name), it->path().string(), {}});
    }
    if (ec) {
        std::fprintf(stderr, "orvinta-pack: cannot list %s: %s\n", folder.c_str(), ec.message().c_str());
        return 1;
    }
    // Sorting on the stored name (after any Shift_JIS conversion, compared byte by byte) makes
    // entry order independent of directory iteration order.
    std::sort(sources.begin(), sources.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    std::string error;
    if (!CPackWriter::WriteFile(archive, sources, options, error)) {
        std::fprintf(stderr, "orvinta-pack: %s\n", error.c_str());
        return 1;
    }
    // version is a character digit, hence %c.
    std::printf("%s: version %c, %zu entries\n", archive.c_str(), version, sources.size());
    return 0;
}

int List(const std::string& archive) {
    CPackFile file;
    auto pack = file.LoadPack(archive);
    if (!pack) {
        std::fprintf(stderr, "orvinta-pack: %s is not a pack archive\n", archive.c_str());
        return 1;
    }
    // Names are sorted for a stable listing; each line shows the entry length, its display name
    // and the entry's m_path.
    std::vector<std::string> names = pack->GetNames();
    std::sort(names.begin(), names.end());
    for (const auto& name : names) {
        auto info = pack->Find(name);
        std::printf("%10u  %s  (%s)\n", info->m_length, FromEntryName(name).c_str(), info->m_path.c_str());
    }
    return 0;
}

int Extract(const std::string& archive, const std::string& folder, bool raw) {
    namespace fs = std::filesystem;
    CPackFile file;
    auto pack = file.LoadPack(archive);
    if (!pack) {
        std::fprintf(stderr, "orvinta-pack: %s is not a pack archive\n", archive.c_str());
        return 1;
    }
    int status = 0;
    // One 1 MiB buffer is reused for every entry.
    std::vector<char> block(1 << 20);
    for (const auto& name : pack->GetNames()) {
        // Names are converted back to UTF-8 before the path check, so the check sees the host path
        // that will be created.
        std::string relative = SafeRelativePath(FromEntryName(name));
        if (relative.empty()) {
            std::fprintf(stderr, "orvinta-pack: skipped unsafe entry name \"%s\"\n", name.c_str());
            status = 1;
            continue;
        }
        fs::path target = fs::path(folder) / relative;
        std::error_code ec;
        fs::create_directories(target.parent_path(), ec);
        std::FILE* out = std::fopen(target.c_str(), "wb");
        // OpenPackEntry is treated as failing on a nonzero result; the output file is closed
        // either way.
        if (!out || file.OpenPackEntry(pack, name)) {
            std::fprintf(stderr, "orvinta-pack: cannot extract %s\n", name.c_str());
            if (out)
                std::fclose(out);
            status = 1;
            continue;
        }
        // The raw-read setting is applied after each entry is opened.
        file.SetRawRead(raw ? 1 : 0);
        int64_t total = 0;
        for (size_t n; (n = file.Read(block.data(), block.size())) > 0; total += static_cast<int64_t>(n))
            std::fwrite(block.data(), 1, n, out);
        // A byte count that differs from the entry size, or a failed close, marks the entry as
        // short.
        if (std::fclose(out) != 0 || total != file.Size()) {
            std::fprintf(stderr, "orvinta-pack: %s came up short (%lld of %lld bytes)\n", name.c_str(),
                         static_cast<long long>(total), static_cast<long long>(file.Size()));
            status = 1;
        }
    }
    return status;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2)
        return Usage();
    std::string command = argv[1];
    std::vector<std::string> positional;
    // Default when -v is absent.
    char version = '9';
    bool raw = false;
    std::string appendTo;
    CPackWriter::SOptions options;
    for (int i = 2; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "-v" && i + 1 < argc) {
            std::string v = argv[++i];
            if (v.size() != 1 || v[0] < '0' || v[0] > '9')
                return Usage();
            version = v[0];
        } else if (arg == "--index-key" && i + 1 < argc) {
            TPackKey key;
            // A bad key stops the program. A good key is installed with SetIndexTable, so list and
            // extract read with it, and it is also stored in the options for create.
            if (!ParsePackKeyHex(argv[++i], key)) {
                std::fprintf(stderr, "orvinta-pack: --index-key needs 40 hexadecimal digits\n");
                return 2;
            }
            SetIndexTable(key);
            options.indexTable = key;
        } else if (arg == "--append-to" && i + 1 < argc) {
            appendTo = argv[++i];
        } else if (arg == "--start-at-end") {
            options.startAtEnd = true;
        } else if (arg == "--sjis-names") {
            s_sjisNames = true;
        } else if (arg == "--raw") {
            raw = true;
        } else if (!arg.empty() && arg[0] == '-') {
            return Usage();
        } else {
            positional.push_back(arg);
        }
    }
    // Each command needs exactly its number of positionals, otherwise usage is printed.
    if (command == "create" && positional.size() == 2)
        return Create(version, options, appendTo, positional[0], positional[1]);
    if (command == "list" && positional.size() == 1)
        return List(positional[0]);
    if (command == "extract" && positional.size() == 2)
        return Extract(positional[0], positional[1], raw);
    return Usage();
}
