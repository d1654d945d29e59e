/*
 * Opens game files either as loose host files or as byte ranges inside pack archives. LoadPack
 * reads an archive index, which may sit behind an executable header, adds its numbered patch parts
 * and caches the result process-wide. Open tries a loose file first, then the primary pack, then
 * each leading folder of the path as an archive. An open entry is described by m_info (archive,
 * absolute offset, length), and Read, Seek, Tell and Size map positions into that range,
 * descrambling when the pack requires it.
 */
#include "fs/CPackFile.h"

#include "fs/HostPath.h"

#include <algorithm>
#include <cstdio>
#include <unordered_set>

namespace orvinta {

namespace {

// Recursive because LoadPack calls itself for patch parts, and Open calls LoadPack while already
// holding this lock.
std::recursive_mutex s_packLock;
std::string s_primaryPackPath = "root.pfs";
// Keyed by the path given to LoadPack. Only successful loads are stored, so a failing archive is
// read again on each request.
std::unordered_map<std::string, CPackFile::TPackPtr> s_packCache;
// Normalized names (using '\\') that Open found nowhere; later opens of them fail at once until
// ClearCache runs.
std::unordered_set<std::string> s_missing;

// Each fixed record is a 260-byte name field followed by a 4-byte offset and a 4-byte length, both
// little-endian.
constexpr size_t kRecordSize = 268;
constexpr size_t kRecordNameSize = 260;

// b[0] is the least significant byte: 01 02 00 00 reads as 0x201.
uint32_t LittleU32(const uint8_t* b) {
    return static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 | static_cast<uint32_t>(b[2]) << 16 |
           static_cast<uint32_t>(b[3]) << 24;
}

// value is left unchanged when fewer than 4 bytes arrive.
bool ReadU32(CFile& file, uint32_t& value) {
    uint8_t bytes[4];
    if (file.Read(bytes, 4) != 4)
        return false;
    value = LittleU32(bytes);
    return true;
}

// Splits a game path at every '\\' that starts a character.
std::vector<std::string> SplitComponents(const std::string& path, ETextMode mode) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t i = 0; i < path.size();) {
        if (path[i] == '\\') {
            parts.push_back(path.substr(start, i - start));
            start = ++i;
            continue;
        }
        i += CharLengthAt(mode, path, i);
    }
    // The last piece is always added, so "a\\" gives ["a", ""] and "" gives [""].
    parts.push_back(path.substr(std::min(start, path.size())));
    return parts;
}

// Joins parts [from, to) with '\\'; from == to gives "".
std::string JoinComponents(const std::vector<std::string>& parts, size_t from, size_t to) {
    std::string joined;
    for (size_t i = from; i < to; ++i) {
        if (i > from)
            joined += '\\';
        joined += parts[i];
    }
    return joined;
}

} // namespace

// Folds the 64-bit library hash into 32 bits by xoring its two halves, so each slot can store it
// beside the entry index.
uint32_t HashName(std::string_view name) {
    uint64_t h = std::hash<std::string_view>{}(name);
    return static_cast<uint32_t>(h ^ (h >> 32));
}

// Linear probing over a power-of-two table: starts at hash & mask and walks forward to the first
// slot that is either empty or holds the same hash and name. It needs at least one empty slot to
// stop, which IndexEntries guarantees by keeping the table at most half full.
size_t CPackFile::CPackDescription::Probe(std::string_view name, uint32_t hash) const {
    size_t mask = m_slots.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        const SSlot& slot = m_slots[i];
        // slot.entry is a 1-based index into m_entries; 0 marks an empty slot.
        if (slot.entry == 0)
            return i;
        if (slot.hash == hash) {
            const SNamedEntry& named = m_entries[slot.entry - 1];
            if (std::string_view(named.name, named.nameLength) == name)
                return i;
        }
    }
}

const CPackFile::CPackDescription::SEntry* CPackFile::CPackDescription::FindEntry(std::string_view name) const {
    // No slots means nothing was indexed, and Probe would otherwise build its mask from size 0.
    if (m_slots.empty())
        return nullptr;
    const SSlot& slot = m_slots[Probe(name, HashName(name))];
    return slot.entry ? &m_entries[slot.entry - 1].entry : nullptr;
}

// Reinserts each occupied slot using its stored hash, so names are not hashed again; capacity must
// be a power of two for the mask to work.
void CPackFile::CPackDescription::Rehash(size_t capacity) {
    std::vector<SSlot> old = std::move(m_slots);
    m_slots.assign(capacity, SSlot{});
    size_t mask = capacity - 1;
    for (const SSlot& slot : old) {
        if (slot.entry == 0)
            continue;
        size_t i = slot.hash & mask;
        while (m_slots[i].entry)
            i = (i + 1) & mask;
        m_slots[i] = slot;
    }
}

void CPackFile::CPackDescription::IndexEntries(size_t from) {
    // The table gets at least 64 slots and at least twice the live names plus the new entries.
    // With 0 names and 100 new entries: 64, then 128, then 256.
    size_t needed = 64;
    while (needed < (m_count + m_entries.size() - from) * 2)
        needed *= 2;
    if (needed > m_slots.size())
        Rehash(needed);
    for (size_t e = from; e < m_entries.size(); ++e) {
        std::string_view name(m_entries[e].name, m_entries[e].nameLength);
        uint32_t hash = HashName(name);
        SSlot& slot = m_slots[Probe(name, hash)];
        // A name already present keeps its slot and its count but now points at the newer entry,
        // which is how patch parts override the base archive.
        if (slot.entry == 0)
            ++m_count;
        slot = SSlot{hash, static_cast<uint32_t>(e + 1)};
    }
}

std::optional<CPackFile::CFileInfo> CPackFile::CPackDescription::Find(const std::string& name) const {
    const SEntry* entry = FindEntry(name);
    if (!entry)
        return std::nullopt;
    // entry->archive indexes m_archives: 0 is the archive itself, and higher values are its patch
    // parts.
    return CFileInfo{m_archives[entry->archive], entry->offset, entry->length};
}

std::vector<std::string> CPackFile::CPackDescription::GetNames() const {
    std::vector<std::string> names;
    names.reserve(m_count);
    // Names come in slot order, one per distinct name, not in file order.
    for (const SSlot& slot : m_slots)
        if (slot.entry)
            names.emplace_back(m_entries[slot.entry - 1].name, m_entries[slot.entry - 1].nameLength);
    return names;
}

CPackFile::~CPackFile() = default;

std::recursive_mutex& CPackFile::GetPackLock() {
    return s_packLock;
}

void CPackFile::SetPrimaryPackPath(const std::string& path) {
    std::lock_guard lock(s_packLock);
    s_primaryPackPath = path;
}

std::string CPackFile::GetPrimaryPackPath() {
    std::lock_guard lock(s_packLock);
    return s_primaryPackPath;
}

// Also drops the folder listings, so patch parts added on disk are found by the next load.
void CPackFile::ClearCache() {
    std::lock_guard lock(s_packLock);
    s_packCache.clear();
    s_missing.clear();
    ClearFolderListingCache();
}

std::shared_ptr<CFile> CPackFile::Clone(bool copyState) const {
    auto copy = std::make_shared<CPackFile>();
    if (copyState)
        CopyPackStateTo(*copy);
    return copy;
}

// The copy shares m_pack, m_info and the stream, so both objects read the same entry.
void CPackFile::CopyPackStateTo(CPackFile& other) const {
    CopyStateTo(other);
    other.m_info = m_info;
    other.m_pack = m_pack;
    other.m_rawRead = m_rawRead;
}

CPackFile::TPackPtr CPackFile::LoadPack(const std::string& path, bool nested) {
    // The cache is checked under the lock, so concurrent openers of one archive share a single
    // description.
    std::lock_guard lock(s_packLock);
    if (auto it = s_packCache.find(path); it != s_packCache.end())
        return it->second;

    CFile file;
    // The archive path is itself a game path, so it is opened with this object's encoding.
    file.SetEncoding(m_encoding);
    if (file.Open(path))
        return nullptr;
    uint8_t head[3];
    if (file.Read(head, 3) != 3)
        return nullptr;
    uint64_t start = 0;
    if (head[0] == 'M') {
        // An executable carrying the archive: its start is at offset 28, or in the last 4 bytes when that is 0.
        uint32_t at = 0;
        if (head[1] != 'Z' || file.Seek(28, 0) != 0 || !ReadU32(file, at))
            return nullptr;
        if (at == 0) {
            int64_t size = file.Size();
            // A file shorter than 4 bytes cannot hold the pointer and is rejected.
            if (size < 4 || file.Seek(size - 4, 0) != 0 || !ReadU32(file, at))
                return nullptr;
        }
        start = at;
        // Reads the three signature bytes again at the archive start; fixed-record offsets below
        // are shifted by this start.
        if (file.Seek(static_cast<int64_t>(start), 0) != 0 || file.Read(head, 3) != 3)
            return nullptr;
    }
    SPackVersion version;
    // Only "pf" followed by a version byte that DescribePackVersion accepts is a pack; the
    // version's fields choose the index layout.
    if (head[0] != 'p' || head[1] != 'f' || !DescribePackVersion(static_cast<char>(head[2]), version))
        return nullptr;

    auto pack = std::make_shared<CPackDescription>();
    pack->m_path = path;
    // Archive 0 is the pack itself; patch parts are appended after it.
    pack->m_archives.push_back(path);
    uint32_t countOrSize = 0;
    // For fixed records this is the record count; otherwise it is the index size in bytes.
    if (!ReadU32(file, countOrSize))
        return nullptr;
    // Never allocate more than the file can hold, whatever a count or size claims.
    int64_t here = file.Tell(), size = file.Size();
    // The bytes left after the header, or 0 when Tell or Size failed.
    uint64_t available = (here >= 0 && size >= here) ? static_cast<uint64_t>(size - here) : 0;
    if (version.fixedRecords) {
        // Records that do not all arrive make the file no pack at all.
        uint64_t wanted = uint64_t(countOrSize) * kRecordSize;
        if (wanted > available)
            return nullptr;
        // m_nameBytes is sized once and not resized afterwards, because entries keep pointers into
        // it.
        pack->m_nameBytes.resize(static_cast<size_t>(wanted));
        if (file.Read(pack->m_nameBytes.data(), pack->m_nameBytes.size()) != pack->m_nameBytes.size())
            return nullptr;
        pack->m_entries.reserve(countOrSize);
        for (uint32_t i = 0; i < countOrSize; ++i) {
            const uint8_t* record = pack->m_nameBytes.data() + size_t(i) * kRecordSize;
            // A name ends at its first zero byte, or fills all 260 bytes when there is none.
            size_t nameLength = std::find(record, record + kRecordNameSize, 0) - record;
            pack->m_entries.push_back({reinterpret_cast<const char*>(record), static_cast<uint32_t>(nameLength),
                                       CPackDescription::SEntry{start + LittleU32(record + kRecordNameSize),
                                                                LittleU32(record + kRecordNameSize + 4), 0}});
        }
        pack->IndexEntries(0);
    } else {
        std::vector<uint8_t>& index = pack->m_nameBytes;
        // The size field is trusted only up to the bytes that remain, and the buffer then shrinks
        // to what was actually read.
        index.resize(static_cast<size_t>(std::min<uint64_t>(countOrSize, available)));
        index.resize(file.Read(index.data(), index.size()));
        // The index is XORed with the index table before the content key is computed from it and
        // before it is parsed, so both work on the same transformed bytes.
        if (version.indexScrambled)
            XorPackKey(index.data(), index.size(), GetIndexTable(), 0);
        if (version.entriesScrambled) {
            pack->m_scrambled = true;
            pack->m_key = ComputeContentKey(index.data(), index.size());
        }
        auto& entries = pack->m_entries;
        ParsePackIndex(version, index.data(), index.size(),
                       [&entries](std::string_view name, uint32_t offset, uint32_t length) {
                           entries.push_back({name.data(), static_cast<uint32_t>(name.size()), {offset, length, 0}});
                       });
        pack->IndexEntries(0);
    }
    // The index is read; closing fails only on a file that is not open, which would mean it was never read.
    if (file.Close() != 0)
        return nullptr;

    // Nested loads are themselves patch parts and do not look for parts of their own.
    if (!nested) {
        // Patch parts path.000 .. path.999 override entries in order; gaps are allowed. One folder listing tells
        // which parts exist instead of 1000 probes.
        std::string host = ToHostPath(path, m_encoding);
        size_t slash = host.rfind('/');
        // The folder part of the host path: a file directly in "/" lists "/", and a bare file name
        // lists "".
        std::string folder = slash == std::string::npos ? std::string() : host.substr(0, slash == 0 ? 1 : slash);
        std::string base = FoldNameCase(slash == std::string::npos ? host : host.substr(slash + 1));
        std::vector<int> parts;
        for (const std::string& name : ListHostFolder(folder)) {
            std::string folded = FoldNameCase(name);
            // Accepts names that equal the base plus '.' and three digits, ignoring case:
            // "root.pfs.007" gives part 7.
            if (folded.size() == base.size() + 4 && folded.compare(0, base.size(), base) == 0 &&
                folded[base.size()] == '.' &&
                std::all_of(folded.end() - 3, folded.end(), [](char c) { return c >= '0' && c <= '9'; }))
                parts.push_back(std::stoi(folded.substr(base.size() + 1)));
        }
        std::sort(parts.begin(), parts.end());
        // Names that differ only in case yield the same number, which is kept once.
        parts.erase(std::unique(parts.begin(), parts.end()), parts.end());
        for (int n : parts) {
            char suffix[8];
            std::snprintf(suffix, sizeof suffix, ".%03d", n);
            // Parts load in ascending order, so a higher part overrides entries of lower parts and
            // of the base.
            TPackPtr part = LoadPack(path + suffix, true);
            if (!part)
                continue;
            uint32_t archive = static_cast<uint32_t>(pack->m_archives.size());
            // Keeping the part alive also keeps its name bytes alive, which the copied entries
            // point into.
            pack->m_archives.push_back(part->m_path);
            pack->m_parts.push_back(part);
            size_t from = pack->m_entries.size();
            // Copies only the live entries of the part (one per name), tagged with the part's
            // archive index; their offsets stay relative to the part file.
            for (const auto& slot : part->m_slots)
                if (slot.entry) {
                    const auto& named = part->m_entries[slot.entry - 1];
                    pack->m_entries.push_back(
                        {named.name, named.nameLength,
                         CPackDescription::SEntry{named.entry.offset, named.entry.length, archive}});
                }
            pack->IndexEntries(from);
        }
    }
    // Parts are cached under their own paths as well, so OpenEntry later finds them there.
    s_packCache.emplace(path, pack);
    return pack;
}

// Returns true on failure, like Open.
bool CPackFile::ListEntries(const std::string& archivePath, std::vector<std::string>& list) {
    TPackPtr pack = LoadPack(archivePath, false);
    if (!pack)
        return true;
    for (auto& name : pack->GetNames())
        list.push_back(std::move(name));
    return false;
}

bool CPackFile::OpenEntry(const std::string& requested, const TPackPtr& pack, const CPackDescription::SEntry& entry) {
    const std::string& archive = pack->m_archives[entry.archive];
    // Descrambling follows the archive that holds the bytes: a patch part has its own key.
    TPackPtr holder = pack;
    // For a part, its own description is fetched (from the cache when it was loaded before), so
    // Read uses that part's key.
    if (entry.archive != 0) {
        holder = LoadPack(archive, true);
        if (!holder)
            return false;
    }
    // The archive was already read as a file, so the folder check is skipped.
    if (!OpenStream(archive, true))
        return false;
    // The plain seek is used because m_info does not yet describe this entry; the offset is
    // absolute within the archive.
    if (CFile::Seek(static_cast<int64_t>(entry.offset), 0) != 0) {
        CFile::CloseForReopen();
        return false;
    }
    m_info = CFileInfo{archive, entry.offset, entry.length};
    m_pack = holder;
    // m_path keeps the name as the caller gave it, not the name inside the archive.
    m_path = requested;
    return true;
}

// Returns true on success, unlike Open; a null pack or an unknown name gives false.
bool CPackFile::TryPack(const std::string& requested, const TPackPtr& pack, std::string_view name) {
    if (!pack)
        return false;
    const CPackDescription::SEntry* entry = pack->FindEntry(name);
    return entry && OpenEntry(requested, pack, *entry);
}

bool CPackFile::OpenPackEntry(const TPackPtr& pack, const std::string& name) {
    CloseForReopen();
    std::lock_guard lock(s_packLock);
    // Inverts TryPack's result to match Open's convention of true on failure.
    return !TryPack(name, pack, name);
}

bool CPackFile::Open(const std::string& path) {
    CloseForReopen();
    std::string name = path;
    // Pack indexes use '\\', so the path is normalized before any lookup, including the loose-file
    // open below.
    std::replace(name.begin(), name.end(), '/', '\\');

    // Loose files always win over pack contents.
    if (OpenStream(name)) {
        int64_t size = CFile::Size();
        // A loose file is treated as a single entry at offset 0, so Read, Seek and Tell need no
        // special case. A failed Size gives length 0, and sizes above UINT32_MAX are capped.
        m_info = CFileInfo{std::string(), 0, static_cast<uint32_t>(std::clamp<int64_t>(size, 0, UINT32_MAX))};
        m_path = path;
        return false;
    }

    std::lock_guard lock(s_packLock);
    if (!s_primaryPackPath.empty()) {
        TPackPtr primary = LoadPack(s_primaryPackPath, false);
        // A primary pack that cannot be loaded is forgotten, so later opens skip it.
        if (!primary)
            s_primaryPackPath.clear();
        else if (TryPack(path, primary, name))
            return false;
    }
    std::vector<std::string> parts = SplitComponents(name, m_encoding);
    // A path with one component has no folder that could be an archive.
    if (parts.size() < 2 || s_missing.count(name))
        return true;

    // First the archives already loaded, then the disk: folder i of the path may be an archive "Pi" or "Pi.pfs"
    // holding the rest of the path.
    for (size_t i = 1; i <= parts.size(); ++i) {
        // For "data\\img\\a.png" this tries "data" with "img\\a.png", then "data\\img" with
        // "a.png", then the whole path with "".
        std::string folder = JoinComponents(parts, 0, i), rest = JoinComponents(parts, i, parts.size());
        for (const std::string& candidate : {folder, folder + ".pfs"}) {
            auto it = s_packCache.find(candidate);
            if (it != s_packCache.end() && TryPack(path, it->second, rest))
                return false;
        }
    }
    // Disk loads are tried only after no cached archive held the name.
    for (size_t i = 1; i <= parts.size(); ++i) {
        std::string folder = JoinComponents(parts, 0, i), rest = JoinComponents(parts, i, parts.size());
        TPackPtr pack = LoadPack(folder, false);
        if (!pack)
            pack = LoadPack(folder + ".pfs", false);
        if (TryPack(path, pack, rest))
            return false;
    }
    // Recorded as missing only after every archive has failed.
    s_missing.insert(name);
    return true;
}

size_t CPackFile::Read(void* buffer, size_t n) {
    if (!m_stream || n == 0)
        return 0;
    int64_t here = CFile::Tell();
    if (here < 0 || static_cast<uint64_t>(here) < m_info.m_offset)
        return 0;
    // For an entry at 1000 of length 50 with the file at 1040, pos is 40, and a request for 100
    // bytes reads 10.
    uint64_t pos = static_cast<uint64_t>(here) - m_info.m_offset;
    if (pos >= m_info.m_length)
        return 0;
    n = static_cast<size_t>(std::min<uint64_t>(n, m_info.m_length - pos));
    size_t got = CFile::Read(buffer, n);
    // The key is applied at the entry-relative position, so reads after any seek line up with it;
    // a nonzero m_rawRead leaves the bytes as stored.
    if (m_pack && m_pack->m_scrambled && m_rawRead == 0)
        XorPackKey(static_cast<uint8_t*>(buffer), got, m_pack->m_key, pos);
    return got;
}

int CPackFile::Seek(int64_t offset, int origin) {
    if (!m_stream)
        return -1;
    int64_t start = static_cast<int64_t>(m_info.m_offset), end = start + m_info.m_length;
    int64_t target;
    if (origin == 1) {
        int64_t here = CFile::Tell();
        if (here < 0)
            return -1;
        target = here + offset;
        if (target < start || target > end)
            return 0;
    } else {
        // Origins 0 and 2 become absolute offsets: for an entry at 1000 of length 50, Seek(-4, 2)
        // goes to 1046.
        target = (origin == 2 ? end : start) + offset;
    }
    return CFile::Seek(target, 0);
}

int64_t CPackFile::Tell() {
    if (!m_stream)
        return -1;
    int64_t here = CFile::Tell();
    int64_t start = static_cast<int64_t>(m_info.m_offset);
    // A position outside the entry gives -1.
    if (here < start || here > start + m_info.m_length)
        return -1;
    return here - start;
}

int64_t CPackFile::Size() {
    // The entry length; for loose files, the size as capped at open.
    return m_stream ? static_cast<int64_t>(m_info.m_length) : -1;
}

int CPackFile::Close() {
    // The entry and pack are dropped before the stream, so a closed file reports an empty pack
    // path.
    m_info = CFileInfo{};
    m_pack.reset();
    return CFile::Close();
}

std::string CPackFile::GetPackPath() const {
    // Empty for loose files, whose m_info carries no archive path.
    return m_info.m_path;
}

} // namespace orvinta
