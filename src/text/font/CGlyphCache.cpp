/*
 * Caches rendered glyphs in shared atlas pages and lets the cache be saved to and restored from a
 * folder. InternFace turns face strings into small ids so that keys compare integers only. Insert
 * keeps one entry per key in a deque, whose references stay put as it grows, so pointers from Find
 * last until Clear. Allocate hands out cells on shelves of per-size-band pages. Save writes each
 * page that holds an entry as a PNG, then a little-endian index. Load reads those pages back,
 * checks each index entry against its page and inserts it.
 */
#include "text/font/CGlyphCache.h"

#include "fs/CFile.h"
#include "fs/FileHelpers.h"
#include "media/CMemoryImageFile.h"
#include "media/CPng.h"
#include "render/CSurface.h"

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace orvinta {

namespace {

// Size of one index entry without its face bytes: face length, seven key values, page, four floats.
constexpr size_t kEntryFixedBytes = 4 + 7 * 4 + 4 + 4 * 4;

// Little-endian, the byte order that CReader::U32 reads back.
void PutU32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

class CReader {
public:
    CReader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    // Writing the test as m_size - m_pos cannot wrap, because m_pos never passes m_size.
    bool U32(uint32_t& v) {
        if (m_size - m_pos < 4)
            return false;
        v = 0;
        for (int i = 0; i < 4; ++i)
            v |= uint32_t{m_data[m_pos + i]} << (8 * i);
        m_pos += 4;
        return true;
    }
    bool Bytes(std::string& out, size_t n) {
        if (m_size - m_pos < n)
            return false;
        out.assign(reinterpret_cast<const char*>(m_data + m_pos), n);
        m_pos += n;
        return true;
    }
    size_t Remaining() const { return m_size - m_pos; }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
};

// Returns false when a true result from Open reports a failure, when the size is unknown or above
// `limit`, or when fewer bytes are read than the size promised.
bool ReadWholeFile(const std::string& path, ETextMode mode, std::vector<uint8_t>& bytes, int64_t limit) {
    CFile file;
    file.SetEncoding(mode);
    if (file.Open(path))
        return false;
    const int64_t size = file.Size();
    if (size < 0 || size > limit)
        return false;
    bytes.resize(static_cast<size_t>(size));
    return file.Read(bytes.data(), bytes.size()) == bytes.size();
}

// PNG stores header integers big-endian, unlike the cache's own index.
uint32_t ReadBe32(const uint8_t* p) {
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

} // namespace

CGlyphCache::CGlyphCache(TSurfaceFactory factory) : m_factory(std::move(factory)) {
    if (!m_factory)
        m_factory = [] { return std::make_shared<CSurface>(); };
}

std::shared_ptr<CGlyphCache> CGlyphCache::GetDefault() {
    static const std::shared_ptr<CGlyphCache> cache = std::make_shared<CGlyphCache>();
    return cache;
}

uint32_t CGlyphCache::InternFace(std::string_view face) {
    auto found = m_faceIds.find(std::string(face));
    if (found != m_faceIds.end())
        return found->second;
    const auto id = static_cast<uint32_t>(m_faces.size());
    m_faces.emplace_back(face);
    m_faceIds.emplace(std::string(face), id);
    return id;
}

const CClippedSurface& CGlyphCache::Insert(const SKey& key, CClippedSurface cell) {
    // The new entry's slot would be m_entries.size(). On a duplicate key nothing is added and the
    // first cell is returned, so a key never changes its cell.
    auto [it, inserted] = m_index.try_emplace(key, m_entries.size());
    if (inserted)
        m_entries.emplace_back(key, std::move(cell));
    return m_entries[it->second].second;
}

std::shared_ptr<ISurface> CGlyphCache::NewPage(int width, int height) {
    std::shared_ptr<ISurface> page = m_factory();
    if (!page || page->Create(width, height, kFormatBgra, 0))
        return nullptr;
    page->Clear();
    m_atlasBytes += int64_t{width} * height * 4;
    ++m_pageCount;
    return page;
}

std::shared_ptr<ISurface> CGlyphCache::Allocate(int size, int w, int h, int& x, int& y) {
    if (w <= 0 || h <= 0)
        return nullptr;
    if (w > kPageWidth || h > kPageHeight) {
        // Shelf packing cannot place a cell wider or taller than a page; it gets an exact page of its own.
        x = y = 0;
        return NewPage(w, h);
    }
    // Sizes share an atlas by band: sizes 16 to 23 all use band 2.
    CAtlas& atlas = m_atlases[size >> 3];
    // Starts a new shelf one pixel below the tallest cell of the current one. With x = 500, w = 16
    // and a shelf 20 high, 516 > 512, so the cell moves to x = 0, y += 21.
    if (atlas.page && atlas.x + w > kPageWidth) {
        atlas.x = 0;
        atlas.y += atlas.shelfHeight + 1;
        atlas.shelfHeight = 0;
    }
    // This check comes after the shelf wrap, so a wrap that runs off the bottom also opens a new
    // page.
    if (!atlas.page || atlas.y + h > kPageHeight) {
        // The old page stays alive through the cells that point into it.
        atlas.page = NewPage(kPageWidth, kPageHeight);
        atlas.x = atlas.y = atlas.shelfHeight = 0;
        if (!atlas.page)
            return nullptr;
    }
    atlas.shelfHeight = std::max(atlas.shelfHeight, h);
    x = atlas.x;
    y = atlas.y;
    // The one-pixel gap keeps neighbouring cells from bleeding into each other when sampled.
    atlas.x += w + 1;
    return atlas.page;
}

void CGlyphCache::Clear() {
    // Face ids and the page counters are left as they are.
    m_index.clear();
    m_entries.clear();
    m_atlases.clear();
}

bool CGlyphCache::Save(const std::string& folder, ETextMode mode, std::string& error) const {
    std::map<const ISurface*, int> pageNumbers;
    std::vector<const ISurface*> pages;
    std::vector<uint8_t> index;
    uint32_t count = 0;
    // The count is unknown until entries without a surface have been skipped, so a zero is written
    // now and patched at index[0..3].
    PutU32(index, 0); // the count, filled in below
    for (const auto& [key, cell] : m_entries) {
        if (!cell.surface)
            continue;
        // Pages get numbers in the order entries first reach them, and this is the n in each
        // page's file name.
        auto [it, added] = pageNumbers.try_emplace(cell.surface.get(), static_cast<int>(pages.size()));
        if (added)
            pages.push_back(cell.surface.get());
        // Each record is a face length, the face bytes and eight values, then four float edges. A
        // five-byte face gives 4 + 5 + 32 + 16 = 57 bytes.
        const std::string& face = m_faces[key.face];
        PutU32(index, static_cast<uint32_t>(face.size()));
        index.insert(index.end(), face.begin(), face.end());
        for (uint32_t v :
             {static_cast<uint32_t>(key.size), static_cast<uint32_t>(key.shadow), static_cast<uint32_t>(key.outline),
              key.color, key.shadowColor, key.outlineColor, key.styleCode, static_cast<uint32_t>(it->second)})
            PutU32(index, v);
        for (float v : {cell.rect.GetLeft(), cell.rect.GetTop(), cell.rect.GetRight(), cell.rect.GetBottom()})
            PutU32(index, std::bit_cast<uint32_t>(v));
        ++count;
    }
    for (int i = 0; i < 4; ++i)
        index[i] = static_cast<uint8_t>(count >> (8 * i));
    for (size_t n = 0; n < pages.size(); ++n) {
        // Pages are written before the index, so a failure here leaves no new index pointing at
        // missing pages.
        if (CPng::SavePng(*pages[n], folder + std::to_string(n) + ".png", mode)) {
            error = "cannot write the page " + folder + std::to_string(n) + ".png";
            return true;
        }
    }
    std::FILE* out = nullptr;
    if (CreateFileWithFolders(folder + "index.dat", mode, &out)) {
        error = "cannot create " + folder + "index.dat";
        return true;
    }
    const bool written = std::fwrite(index.data(), 1, index.size(), out) == index.size();
    // A short or failed write removes the half-written index, so a later Load reports it missing
    // instead of reading a damaged one.
    if (std::fclose(out) != 0 || !written) {
        RemoveFile(folder + "index.dat", mode);
        error = "cannot write " + folder + "index.dat";
        return true;
    }
    return false;
}

bool CGlyphCache::Load(const std::string& folder, ETextMode mode, std::string& error) {
    std::vector<std::shared_ptr<ISurface>> pages;
    std::vector<uint8_t> bytes;
    // Page numbering has no gap: reading stops at the first name that cannot be read.
    for (size_t n = 0;; ++n) {
        const std::string name = folder + std::to_string(n) + ".png";
        if (!ReadWholeFile(name, mode, bytes, int64_t{64} << 20))
            break;
        // Look at the header's size before decoding, so a forged page cannot make a huge surface.
        static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
        // The bytes checked are the 8-byte signature, the IHDR chunk type at offset 12, and width
        // and height at 16 and 20.
        if (bytes.size() < 24 || std::memcmp(bytes.data(), kSignature, 8) != 0 ||
            std::memcmp(bytes.data() + 12, "IHDR", 4) != 0 || ReadBe32(bytes.data() + 16) > kMaxLoadedPage ||
            ReadBe32(bytes.data() + 20) > kMaxLoadedPage) {
            error = name + " is no atlas page";
            return true;
        }
        std::shared_ptr<ISurface> page = m_factory();
        CMemoryImageFile file(std::move(bytes));
        // Resets the moved-from vector to a known empty state before it is reused for the next
        // page.
        bytes = {};
        if (!page || CPng().Load(*page, file) || page->GetFormat() != kFormatBgra) {
            error = name + " is no atlas page";
            return true;
        }
        // Loaded pages are counted but given to no atlas, so later glyphs go onto new pages.
        m_atlasBytes += int64_t{page->GetWidth()} * page->GetHeight() * 4;
        ++m_pageCount;
        pages.push_back(std::move(page));
    }
    // An index is a few hundred bytes per glyph; 64 MiB is far more than any real cache holds.
    if (!ReadWholeFile(folder + "index.dat", mode, bytes, int64_t{64} << 20)) {
        error = "cannot read " + folder + "index.dat";
        return true;
    }
    CReader in(bytes.data(), bytes.size());
    uint32_t count = 0;
    // Each entry needs at least kEntryFixedBytes (52) bytes. A remainder of 1000 bytes therefore
    // allows at most 19 entries, which bounds the loop before it allocates anything.
    if (!in.U32(count) || count > in.Remaining() / kEntryFixedBytes) {
        error = folder + "index.dat: the entry count exceeds the file";
        return true;
    }
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t faceLength = 0;
        std::string face;
        uint32_t v[8];
        uint32_t edges[4];
        // Checking the length first rejects a face length that exceeds the remaining bytes before
        // any copy.
        bool ok = in.U32(faceLength) && faceLength <= in.Remaining() && in.Bytes(face, faceLength);
        for (uint32_t& value : v)
            ok = ok && in.U32(value);
        for (uint32_t& value : edges)
            ok = ok && in.U32(value);
        if (!ok) {
            error = folder + "index.dat is cut short at entry " + std::to_string(i);
            return true;
        }
        const uint32_t pageNumber = v[7];
        const float left = std::bit_cast<float>(edges[0]);
        const float top = std::bit_cast<float>(edges[1]);
        const float right = std::bit_cast<float>(edges[2]);
        const float bottom = std::bit_cast<float>(edges[3]);
        const bool finite = std::isfinite(left) && std::isfinite(top) && std::isfinite(right) && std::isfinite(bottom);
        // The checks require a finite rectangle that starts inside the page, with right and bottom
        // below the page size. Right and bottom may be at most one less than left and top.
        if (pageNumber >= pages.size() || !finite || left < 0 || top < 0 || right < left - 1 || bottom < top - 1 ||
            right >= static_cast<float>(pages[pageNumber]->GetWidth()) ||
            bottom >= static_cast<float>(pages[pageNumber]->GetHeight())) {
            error = folder + "index.dat: entry " + std::to_string(i) + " lies outside its page";
            return true;
        }
        SKey key;
        key.face = InternFace(face);
        key.size = static_cast<int32_t>(v[0]);
        key.shadow = static_cast<int32_t>(v[1]);
        key.outline = static_cast<int32_t>(v[2]);
        key.color = v[3];
        key.shadowColor = v[4];
        key.outlineColor = v[5];
        key.styleCode = v[6];
        // Insert keeps entries already present, so loading into a filled cache adds only keys it
        // lacked.
        Insert(key, CClippedSurface{pages[pageNumber], TRect<float>::FromEdges(left, top, right, bottom)});
    }
    return false;
}

} // namespace orvinta
