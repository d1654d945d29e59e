#pragma once
// The game-data file: a loose file in the game folder or an entry of a pack archive, behind the CFile
// operations. Open looks for a loose file first, then for an entry of the primary pack, then for an entry of an
// archive that stands in for one of the path's folders (bgm\title.ogg as title.ogg of "bgm" or "bgm.pfs").
//
// Process-wide state, all under the pack lock: the primary pack path, the cache of loaded pack descriptions and
// the negative cache of names found nowhere. Reads, seeks and closes need no lock: a file object belongs to one
// thread.
#include "fs/CFile.h"
#include "fs/CPackIndex.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvinta {

class CPackFile : public CFile {
public:
    // Where the bytes of the current entry live. For a loose file: path "", offset 0, length = file size.
    class CFileInfo {
    public:
        std::string m_path;    // file that holds the bytes (a patch part for a patched entry)
        uint64_t m_offset = 0; // start of the bytes in that file
        uint32_t m_length = 0;
    };

    // One loaded archive with its patch parts merged in. Shared and never changed once loaded, so clearing the
    // cache never disturbs an open entry.
    class CPackDescription {
    public:
        const std::string& GetPath() const { return m_path; }
        bool IsScrambled() const { return m_scrambled; }
        const TPackKey& GetKey() const { return m_key; }
        size_t GetEntryCount() const { return m_count; }
        // The entry with exactly this name (case-sensitive, '\\' separators).
        std::optional<CFileInfo> Find(const std::string& name) const;
        std::vector<std::string> GetNames() const;

    private:
        friend class CPackFile;
        struct SEntry {
            uint64_t offset;
            uint32_t length;
            uint32_t archive; // index into m_archives
        };
        // Entries in index order; names are views into m_nameBytes or into a patch part's bytes (kept alive in
        // m_parts), so loading an index allocates nothing per entry.
        struct SNamedEntry {
            const char* name;
            uint32_t nameLength;
            SEntry entry;
        };
        // Open-addressing table over m_entries: a slot holds the name hash and entry number + 1 (0 = free).
        struct SSlot {
            uint32_t hash = 0;
            uint32_t entry = 0;
        };
        const SEntry* FindEntry(std::string_view name) const;
        // Indexes m_entries[from...] (appended in index order) in the table; later duplicates win.
        void IndexEntries(size_t from);
        void Rehash(size_t capacity);
        // Slot for `name`: the matching one, or the free one where it would go.
        size_t Probe(std::string_view name, uint32_t hash) const;
        std::string m_path;
        std::vector<std::string> m_archives; // [0] is m_path, then the patch parts merged in
        std::vector<SNamedEntry> m_entries;
        std::vector<SSlot> m_slots;
        size_t m_count = 0;
        std::vector<uint8_t> m_nameBytes;
        std::vector<std::shared_ptr<const CPackDescription>> m_parts;
        bool m_scrambled = false;
        TPackKey m_key{};
    };
    using TPackPtr = std::shared_ptr<const CPackDescription>;

    CPackFile() = default;
    ~CPackFile() override;

    std::shared_ptr<CFile> Clone(bool copyState) const override;
    // Returns true on FAILURE (nothing found; the object is then closed).
    [[nodiscard]] bool Open(const std::string& path) override;
    // Reads at most up to the entry's end and descrambles unless raw reading is on.
    [[nodiscard]] size_t Read(void* buffer, size_t n) override;
    // Relative to the entry. A relative seek that would leave the entry returns 0 and does not move.
    [[nodiscard]] int Seek(int64_t offset, int origin) override;
    // Position within the entry; -1 when closed or outside the entry.
    [[nodiscard]] int64_t Tell() override;
    // The entry length; -1 when closed.
    [[nodiscard]] int64_t Size() override;
    [[nodiscard]] int Close() override;

    // Path of the archive that holds the current entry ("" for a loose file).
    virtual std::string GetPackPath() const;
    // Appends the entry names of the archive to `list`. Returns true on FAILURE (the archive does not load).
    [[nodiscard]] virtual bool ListEntries(const std::string& archivePath, std::vector<std::string>& list);
    // Non-zero: Read returns the stored (scrambled) bytes.
    virtual void SetRawRead(int raw) { m_rawRead = raw; }
    // Loads (or takes from the cache) the description of an archive; nested archives are patch parts and get no
    // parts of their own. nullptr when the file is not a pack.
    [[nodiscard]] virtual TPackPtr LoadPack(const std::string& path, bool nested);
    [[nodiscard]] TPackPtr LoadPack(const std::string& path) { return LoadPack(path, false); }

    // Opens the entry `name` of a loaded archive directly, skipping loose files and other archives (for tools
    // that work on one archive). Returns true on FAILURE.
    [[nodiscard]] bool OpenPackEntry(const TPackPtr& pack, const std::string& name);

    const CFileInfo& GetFileInfo() const { return m_info; }

    // The process-wide pack lock (recursive: loading a pack from inside a lookup is fine).
    static std::recursive_mutex& GetPackLock();
    static void SetPrimaryPackPath(const std::string& path);
    static std::string GetPrimaryPackPath();
    // Empties the pack-description cache, the negative cache and the folder listings.
    static void ClearCache();

protected:
    void CopyPackStateTo(CPackFile& other) const;

private:
    [[nodiscard]] bool OpenEntry(const std::string& requested, const TPackPtr& pack, const CPackDescription::SEntry& entry);
    [[nodiscard]] bool TryPack(const std::string& requested, const TPackPtr& pack, std::string_view name);

    CFileInfo m_info;
    TPackPtr m_pack;
    int m_rawRead = 0;
};

} // namespace orvinta
