// links: fs
// Pack archive loader: the input is written as an archive file, loaded (with its patch-part search), and every
// entry is opened and read through, seeking around on the way. The same bytes are also parsed directly as an
// index of each layout.
#include "fs/CPackFile.h"
#include "fs/CPackIndex.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

using namespace orvinta;

namespace {

const std::string& ArchivePath() {
    static const std::string path = [] {
        auto folder = std::filesystem::temp_directory_path() / "orvinta_fuzz_fs_pack";
        std::filesystem::create_directories(folder);
        return (folder / "fuzz.pfs").string();
    }();
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    for (char version : {'1', '2', '6'}) {
        SPackVersion traits;
        if (!DescribePackVersion(version, traits))
            __builtin_trap(); // every listed digit is a known version
        ParsePackIndex(traits, data, size, [](std::string_view, uint32_t, uint32_t) {});
    }

    const std::string& path = ArchivePath();
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out)
        return 0;
    if (size)
        std::fwrite(data, 1, size, out);
    std::fclose(out);

    CPackFile::ClearCache();
    CPackFile file;
    auto pack = file.LoadPack(path);
    if (!pack)
        return 0;
    std::vector<std::string> names = pack->GetNames();
    uint8_t buffer[97];
    for (size_t i = 0; i < names.size() && i < 32; ++i) {
        if (file.OpenPackEntry(pack, names[i]))
            continue;
        int64_t size64 = file.Size();
        size_t total = 0;
        for (size_t n; (n = file.Read(buffer, sizeof buffer)) > 0 && total < (1u << 20);)
            total += n;
        // Whatever the archive claims, an open entry keeps its position inside itself.
        if (file.Seek(size64 / 2, 0) == 0) {
            if (file.Tell() != size64 / 2)
                __builtin_trap();
            // A relative seek moves inside the entry or, where it would leave it, stays.
            if (file.Seek(-7, 1) != 0 || file.Tell() < 0)
                __builtin_trap();
        }
        if (file.Read(buffer, sizeof buffer) > sizeof buffer)
            __builtin_trap();
        if (file.Seek(-1, 2) == 0 && size64 > 0 && file.Tell() != size64 - 1)
            __builtin_trap();
        if (file.Close() != 0) // an open entry always closes
            __builtin_trap();
    }
    return 0;
}
