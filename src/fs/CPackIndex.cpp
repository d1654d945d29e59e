#include "fs/CPackIndex.h"

#include "encoding/Ascii.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <unordered_map>

namespace orvinta {

namespace {

// A format constant, not a secret: it only keeps casual tools from listing an archive's names.
constexpr TPackKey kDefaultIndexTable = {0x4F, 0x72, 0x76, 0x69, 0x6E, 0x74, 0x61, 0x17, 0xA5, 0x3C,
                                         0xD2, 0x68, 0x9B, 0x01, 0xE4, 0x5F, 0x8A, 0x33, 0xC6, 0x7D};

std::mutex s_tableMutex;
TPackKey s_indexTable = kDefaultIndexTable;

// Bounds-checked little-endian reader over an index buffer. A read that does not fit reads nothing.
class CIndexReader {
public:
    CIndexReader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}

    size_t Position() const { return m_pos; }
    size_t Size() const { return m_size; }
    void MoveTo(uint64_t pos) { m_pos = static_cast<size_t>(std::min<uint64_t>(pos, m_size)); }
    size_t Remaining() const { return m_size - m_pos; }

    bool U32(uint32_t& value) {
        if (Remaining() < 4)
            return false;
        value = static_cast<uint32_t>(m_data[m_pos]) | static_cast<uint32_t>(m_data[m_pos + 1]) << 8 |
                static_cast<uint32_t>(m_data[m_pos + 2]) << 16 | static_cast<uint32_t>(m_data[m_pos + 3]) << 24;
        m_pos += 4;
        return true;
    }
    bool U32At(size_t pos, uint32_t& value) {
        if (pos > m_size)
            return false;
        size_t keep = m_pos;
        m_pos = pos;
        bool ok = U32(value);
        m_pos = keep;
        return ok;
    }
    // A string as a view into the data.
    bool View(std::string_view& value) {
        uint32_t length = 0;
        size_t keep = m_pos;
        if (!U32(length))
            return false;
        if (length > Remaining()) {
            m_pos = keep;
            return false;
        }
        value = std::string_view(reinterpret_cast<const char*>(m_data + m_pos), length);
        m_pos += length;
        return true;
    }
    // A string is a 32-bit length and that many bytes; the length is checked against the data before copying.
    bool String(std::string* value) {
        uint32_t length = 0;
        size_t keep = m_pos;
        if (!U32(length))
            return false;
        if (length > Remaining()) {
            m_pos = keep;
            return false;
        }
        if (value)
            value->assign(reinterpret_cast<const char*>(m_data + m_pos), length);
        m_pos += length;
        return true;
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
};

// A frame's id map: (id, absolute position) pairs. Parsing reuses one of these per object, so reading an index
// allocates nothing per entry.
struct SIdMap {
    std::vector<std::pair<uint32_t, uint64_t>> ids;

    bool Find(uint32_t id, uint64_t& pos) const {
        for (const auto& [key, value] : ids)
            if (key == id) {
                pos = value;
                return true;
            }
        return false;
    }
};

// Reads `count` pairs (id, position + base); the count is first checked against the bytes left.
bool ReadIdMap(CIndexReader& in, SIdMap& map, uint64_t base) {
    uint32_t count = 0;
    if (!in.U32(count) || count > in.Remaining() / 8)
        return false;
    map.ids.clear();
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t id = 0, pos = 0;
        in.U32(id);
        in.U32(pos);
        map.ids.emplace_back(id, base + pos);
    }
    return true;
}

// Reads the fields of a nested CFileInfo; absent fields keep their zero defaults.
void ReadFileInfo(CIndexReader& in, const SIdMap& map, uint32_t& offset, uint32_t& length) {
    uint64_t pos = 0;
    if (map.Find(PackIndexId::Path, pos)) {
        in.MoveTo(pos);
        in.String(nullptr); // the archive path is replaced by the path of the archive being loaded
    }
    if (map.Find(PackIndexId::Offset, pos)) {
        in.MoveTo(pos);
        in.U32(offset);
    }
    if (map.Find(PackIndexId::Length, pos)) {
        in.MoveTo(pos);
        in.U32(length);
    }
}

void ParseInline(const SPackVersion& version, CIndexReader& in, const TPackIndexVisitor& visit) {
    SIdMap map;
    uint64_t pos = 0;
    uint32_t count = 0;
    if (!ReadIdMap(in, map, 0) || !map.Find(PackIndexId::Entries, pos))
        return;
    in.MoveTo(pos);
    if (!in.U32(count))
        return;
    // Every entry moves the position forward by at least 8 bytes, so the data bounds the list.
    for (uint32_t i = 0; i < count; ++i) {
        std::string_view name;
        uint32_t offset = 0, length = 0;
        if (!in.View(name))
            break;
        if (version.plainPairs) {
            in.U32(offset);
            in.U32(length);
        } else {
            uint32_t end = 0;
            if (!in.U32(end))
                break;
            uint64_t base = in.Position();
            if (!ReadIdMap(in, map, base))
                break;
            ReadFileInfo(in, map, offset, length);
            in.MoveTo(base + end);
        }
        visit(name, offset, length);
    }
}

void ParseKeyed(CIndexReader& in, const TPackIndexVisitor& visit) {
    uint32_t tablePos = 0;
    if (in.Size() < 4 || !in.U32At(in.Size() - 4, tablePos) || tablePos > in.Size() - 4)
        return;
    CIndexReader table = in;
    table.MoveTo(tablePos);
    uint32_t frameCount = 0;
    // The frame table ends where the trailing position starts; every frame needs at least 8 bytes of it.
    size_t tableBytes = in.Size() - 4 - tablePos;
    if (tableBytes < 4 || !table.U32(frameCount) || frameCount > (tableBytes - 4) / 8 || frameCount == 0)
        return;
    struct SFrameRef {
        uint32_t start;
        uint32_t tableAt; // position of the frame's id count in the table
    };
    std::vector<SFrameRef> frames(frameCount);
    for (auto& frame : frames) {
        uint32_t idCount = 0;
        table.U32(frame.start);
        frame.tableAt = static_cast<uint32_t>(table.Position());
        if (!table.U32(idCount) || idCount > table.Remaining() / 8)
            return;
        table.MoveTo(table.Position() + uint64_t(idCount) * 8);
    }
    // Frames are stored as their objects finished (root last); reading enters them in stream order.
    auto byStart = [](const SFrameRef& a, const SFrameRef& b) { return a.start < b.start; };
    if (std::is_sorted(frames.begin(), frames.end() - 1, byStart) && frames.back().start <= frames.front().start)
        std::rotate(frames.begin(), frames.end() - 1, frames.end()); // the usual order: root last
    else if (!std::is_sorted(frames.begin(), frames.end(), byStart))
        std::stable_sort(frames.begin(), frames.end(), byStart);
    SIdMap map;
    uint64_t pos = 0;
    uint32_t count = 0;
    table.MoveTo(frames[0].tableAt);
    if (!ReadIdMap(table, map, 0) || !map.Find(PackIndexId::Entries, pos))
        return;
    in.MoveTo(pos);
    if (!in.U32(count))
        return;
    // Every entry enters the next not-yet-entered frame, so the frame table bounds the list.
    size_t next = 1;
    for (uint32_t i = 0; i < count && next < frames.size(); ++i) {
        std::string_view name;
        uint32_t offset = 0, length = 0;
        if (!in.View(name))
            break;
        const SFrameRef& frame = frames[next++];
        table.MoveTo(frame.tableAt);
        ReadIdMap(table, map, 0);
        in.MoveTo(frame.start);
        ReadFileInfo(in, map, offset, length);
        visit(name, offset, length);
    }
}

class CIndexWriter {
public:
    size_t Position() const { return m_bytes.size(); }
    void U32(uint32_t v) {
        uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
        m_bytes.insert(m_bytes.end(), b, b + 4);
    }
    void String(const std::string& s) {
        U32(static_cast<uint32_t>(s.size()));
        m_bytes.insert(m_bytes.end(), s.begin(), s.end());
    }
    std::vector<uint8_t>& Bytes() { return m_bytes; }

private:
    std::vector<uint8_t> m_bytes;
};

} // namespace

bool DescribePackVersion(char digit, SPackVersion& out) {
    if (digit < '0' || digit > '9')
        return false;
    int v = digit - '0';
    out = SPackVersion{};
    out.fixedRecords = v == 0;
    out.plainPairs = v == 1;
    out.keyed = v >= 6;
    out.indexScrambled = v == 3 || v == 5 || v == 7 || v == 9;
    out.entriesScrambled = v == 4 || v == 5 || v == 8 || v == 9;
    return true;
}

TPackKey GetDefaultIndexTable() {
    return kDefaultIndexTable;
}

TPackKey GetIndexTable() {
    std::lock_guard lock(s_tableMutex);
    return s_indexTable;
}

void SetIndexTable(const TPackKey& table) {
    std::lock_guard lock(s_tableMutex);
    s_indexTable = table;
}

bool ParsePackKeyHex(std::string_view hex, TPackKey& out) {
    if (hex.size() != 40)
        return false;
    TPackKey key{};
    for (size_t i = 0; i < 20; ++i) {
        int hi = HexDigitValue(hex[2 * i]), lo = HexDigitValue(hex[2 * i + 1]);
        if (hi < 0 || lo < 0)
            return false;
        key[i] = static_cast<uint8_t>(hi << 4 | lo);
    }
    out = key;
    return true;
}

void XorPackKey(uint8_t* data, size_t n, const TPackKey& key, uint64_t keyPosition) {
    // 80 bytes hold four whole key periods and ten 64-bit words, so one pattern serves every block.
    constexpr size_t kBlock = 80;
    size_t phase = static_cast<size_t>(keyPosition % 20);
    uint64_t words[kBlock / 8];
    uint8_t pattern[kBlock];
    for (size_t i = 0; i < kBlock; ++i)
        pattern[i] = key[(phase + i) % 20];
    std::memcpy(words, pattern, kBlock);
    size_t i = 0;
    for (; i + kBlock <= n; i += kBlock) {
        uint64_t block[kBlock / 8];
        std::memcpy(block, data + i, kBlock);
        for (size_t w = 0; w < kBlock / 8; ++w)
            block[w] ^= words[w];
        std::memcpy(data + i, block, kBlock);
    }
    for (size_t k = 0; i < n; ++i, ++k)
        data[i] ^= pattern[k];
}

TPackKey ComputeContentKey(const uint8_t* index, size_t n) {
    TPackKey key{};
    unsigned int length = 0;
    EVP_Digest(index, n, key.data(), &length, EVP_sha1(), nullptr);
    return key;
}

void ParsePackIndex(const SPackVersion& version, const uint8_t* data, size_t size, const TPackIndexVisitor& visit) {
    CIndexReader in(data, size);
    if (version.fixedRecords)
        return;
    if (version.keyed)
        ParseKeyed(in, visit);
    else
        ParseInline(version, in, visit);
}

std::vector<SPackIndexEntry> ParsePackIndex(const SPackVersion& version, const uint8_t* data, size_t size) {
    std::vector<SPackIndexEntry> entries;
    ParsePackIndex(version, data, size, [&](std::string_view name, uint32_t offset, uint32_t length) {
        entries.push_back({std::string(name), offset, length});
    });
    return entries;
}

std::vector<uint8_t> WritePackIndex(const SPackVersion& version, const std::vector<SPackIndexEntry>& entries,
                                    const std::string& archivePath) {
    CIndexWriter out;
    if (!version.keyed) {
        // Root id map: the entry container sits right after it.
        out.U32(1);
        out.U32(PackIndexId::Entries);
        out.U32(12);
        out.U32(static_cast<uint32_t>(entries.size()));
        for (const auto& entry : entries) {
            out.String(entry.name);
            if (version.plainPairs) {
                out.U32(entry.offset);
                out.U32(entry.length);
                continue;
            }
            // Nested object: end and id positions count from the byte after the end field.
            constexpr uint32_t kHeader = 4 + 3 * 8;
            uint32_t pathSize = 4 + static_cast<uint32_t>(archivePath.size());
            out.U32(kHeader + pathSize + 8);
            out.U32(3);
            out.U32(PackIndexId::Path);
            out.U32(kHeader);
            out.U32(PackIndexId::Offset);
            out.U32(kHeader + pathSize);
            out.U32(PackIndexId::Length);
            out.U32(kHeader + pathSize + 4);
            out.String(archivePath);
            out.U32(entry.offset);
            out.U32(entry.length);
        }
        return std::move(out.Bytes());
    }
    // Keyed layout: values, then the frames in the order their objects finished (children first, root last).
    struct SFrame {
        uint64_t start = 0;
        std::vector<std::pair<uint32_t, uint64_t>> ids;
    };
    std::vector<SFrame> finished;
    finished.reserve(entries.size() + 1);
    SFrame root;
    root.ids.emplace_back(PackIndexId::Entries, out.Position());
    out.U32(static_cast<uint32_t>(entries.size()));
    for (const auto& entry : entries) {
        out.String(entry.name);
        SFrame frame;
        frame.start = out.Position();
        frame.ids.emplace_back(PackIndexId::Path, out.Position());
        out.String(archivePath);
        frame.ids.emplace_back(PackIndexId::Offset, out.Position());
        out.U32(entry.offset);
        frame.ids.emplace_back(PackIndexId::Length, out.Position());
        out.U32(entry.length);
        finished.push_back(std::move(frame));
    }
    finished.push_back(std::move(root));
    uint32_t tablePos = static_cast<uint32_t>(out.Position());
    out.U32(static_cast<uint32_t>(finished.size()));
    for (const auto& frame : finished) {
        out.U32(static_cast<uint32_t>(frame.start));
        out.U32(static_cast<uint32_t>(frame.ids.size()));
        for (const auto& [id, pos] : frame.ids) {
            out.U32(id);
            out.U32(static_cast<uint32_t>(pos));
        }
    }
    out.U32(tablePos);
    return std::move(out.Bytes());
}

} // namespace orvinta
