#pragma once
// The process-wide glyph cache and atlas allocator. A glyph is rendered once per (face, size, shadow, outline,
// colours, style, code) into a cell of a 512 x 512 atlas page and shared by every layer that shows it; entries
// live until the cache is cleared. Cells are packed on shelves, one atlas per band of eight pixel sizes. The
// cache can be written to a folder (pages as PNG files plus "index.dat") and read back in another process.
//
// Pages are written only in cells not yet handed out; a cell, once returned, never changes.
#include "encoding/TextMode.h"
#include "render/ISurface.h"
#include "render/TRect.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace orvinta {

// A glyph cell: a page and the cell's rectangle on it. An empty surface means the character has no glyph.
struct CClippedSurface {
    std::shared_ptr<ISurface> surface;
    TRect<float> rect;
};

class CGlyphCache {
public:
    static constexpr int kPageWidth = 512;
    static constexpr int kPageHeight = 512;
    // Largest page accepted when loading a saved cache (a forged PNG header cannot force a huge surface).
    static constexpr int kMaxLoadedPage = 4096;

    using TSurfaceFactory = std::function<std::shared_ptr<ISurface>()>;

    // The cache key. `face` is an id from InternFace, so a lookup compares integers only.
    struct SKey {
        uint32_t face = 0;
        int32_t size = 0;
        int32_t shadow = 0;
        int32_t outline = 0;
        uint32_t color = 0;
        uint32_t shadowColor = 0;
        uint32_t outlineColor = 0;
        uint32_t styleCode = 0; // style flags << 16 | character code
        friend bool operator==(const SKey&, const SKey&) = default;
    };

    // `factory` makes the page surfaces (the renderer's kind); the default makes software surfaces.
    explicit CGlyphCache(TSurfaceFactory factory = {});
    // The cache shared by the whole program.
    static std::shared_ptr<CGlyphCache> GetDefault();

    // A small id for a face string (game-encoding bytes); the same string always gets the same id.
    uint32_t InternFace(std::string_view face);
    const std::string& GetFaceName(uint32_t id) const { return m_faces[id]; }

    // The cached cell for a key, or null.
    const CClippedSurface* Find(const SKey& key) const {
        auto found = m_index.find(key);
        return found == m_index.end() ? nullptr : &m_entries[found->second].second;
    }
    // Stores a cell (an existing entry for the key is kept) and returns the stored one.
    const CClippedSurface& Insert(const SKey& key, CClippedSurface cell);

    // Finds room for a w x h cell in the atlas of `size` >> 3: the page and the cell's top-left corner. A cell
    // larger than a page gets a page of its own. Returns null when no page can be created.
    std::shared_ptr<ISurface> Allocate(int size, int w, int h, int& x, int& y);

    size_t GetEntryCount() const { return m_entries.size(); }
    // Bytes of every atlas page created (width x height x 4 each), loaded pages included.
    int64_t GetAtlasBytes() const { return m_atlasBytes; }
    size_t GetPageCount() const { return m_pageCount; }
    // Every entry in insertion order.
    const std::deque<std::pair<SKey, CClippedSurface>>& GetEntries() const { return m_entries; }
    void Clear();

    // Writes the pages that hold cached glyphs as folder + n + ".png" (n = 0, 1, ... in the order the entries
    // meet them) and then folder + "index.dat". `folder` is a game path ending in a separator. Returns true on
    // FAILURE with `error` set.
    [[nodiscard]] bool Save(const std::string& folder, ETextMode mode, std::string& error) const;
    // Reads folder + n + ".png" for n = 0, 1, ... until one is missing, then "index.dat", and inserts every entry
    // whose page and rectangle are valid. Returns true on FAILURE (no index, or an index that is cut short or
    // names pages or rectangles that do not exist; entries read before the fault stay).
    [[nodiscard]] bool Load(const std::string& folder, ETextMode mode, std::string& error);

private:
    struct SKeyHash {
        size_t operator()(const SKey& k) const {
            uint64_t h = k.face * 0x9E3779B97F4A7C15ull;
            const auto mix = [&h](uint64_t v) { h = (h ^ v) * 0xBF58476D1CE4E5B9ull; };
            mix(static_cast<uint32_t>(k.size) | uint64_t{static_cast<uint32_t>(k.shadow)} << 32);
            mix(static_cast<uint32_t>(k.outline) | uint64_t{k.color} << 32);
            mix(k.shadowColor | uint64_t{k.outlineColor} << 32);
            mix(k.styleCode);
            return static_cast<size_t>(h ^ (h >> 31));
        }
    };
    struct CAtlas {
        std::shared_ptr<ISurface> page;
        int x = 0;
        int y = 0;
        int shelfHeight = 0;
    };

    std::shared_ptr<ISurface> NewPage(int width, int height);

    TSurfaceFactory m_factory;
    std::vector<std::string> m_faces;
    std::unordered_map<std::string, uint32_t> m_faceIds;
    std::unordered_map<SKey, size_t, SKeyHash> m_index;
    std::deque<std::pair<SKey, CClippedSurface>> m_entries;
    std::map<int, CAtlas> m_atlases;
    int64_t m_atlasBytes = 0;
    size_t m_pageCount = 0;
};

} // namespace orvinta
