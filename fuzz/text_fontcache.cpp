// links: text
// The font cache's index.dat over arbitrary bytes, next to one real atlas page: loading must fail cleanly or
// insert only entries whose rectangles lie inside their page, never allocate from forged counts or lengths.
#include "text/font/CGlyphCache.h"

#include "media/CPng.h"
#include "render/CSurface.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace orvinta;
    static const std::string folder = [] {
        const std::string f =
            (std::filesystem::temp_directory_path() / ("orvinta-fuzz-fontcache-" + std::to_string(getpid()) + "/"))
                .string();
        std::filesystem::create_directories(f);
        static const struct SRemove {
            std::string folder;
            ~SRemove() { std::filesystem::remove_all(folder); }
        } remove{f};
        CSurface page;
        if (page.Create(16, 16, kFormatBgra, 0) || (page.Clear(), CPng::SavePng(page, f + "0.png", Utf8)))
            std::abort();
        return f;
    }();
    if (std::FILE* out = std::fopen((folder + "index.dat").c_str(), "wb")) {
        if (size > 0)
            std::fwrite(data, 1, size, out);
        std::fclose(out);
    }
    CGlyphCache cache;
    std::string error;
    (void)cache.Load(folder, Utf8, error);
    for (const auto& [key, cell] : cache.GetEntries()) {
        if (!cell.surface || cell.rect.GetLeft() < 0 || cell.rect.GetTop() < 0 || cell.rect.GetRight() >= 16 ||
            cell.rect.GetBottom() >= 16)
            std::abort();
    }
    return 0;
}
