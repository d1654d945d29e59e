#pragma once
// One scenario block: a tag name with its parameters, the file it came from and its source line. Text lines are
// blocks named "print" with the text in the parameter "data"; names beginning with the byte 0x0B are internal
// blocks the parser invents (the jump of compiled if/loop structures) and are never written by authors.
#include "save/ISerializable.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <map> // parameters used to be a std::map; files that relied on this include keep compiling
#include <new>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

namespace orvinta {

class CScriptBlock : public ISerializable {
public:
    // Parameters ordered by the unsigned byte order of their names (std::string's ordering); one value per name.
    // Held as one sorted array behind a single pointer: a block has a handful of parameters, so a block costs one
    // allocation for all of them (none when it has none), the block itself stays small, and lookups are a binary
    // search over adjacent entries. The interface is the subset of std::map's that the code uses, with string_view
    // lookups.
    class CParameters {
        struct SChunk;

    public:
        using value_type = std::pair<std::string, std::string>;
        using iterator = value_type*;
        using const_iterator = const value_type*;

        // Storage that many sets share. A parser hands out every tag's parameters from a few large chunks instead
        // of one heap allocation each. A chunk lives until the last set placed in it is gone or has grown out of
        // it, so the sets outlive the pool and may be moved, copied and destroyed anywhere (also on another
        // thread). Sets that grow, and copies, go to the heap.
        class CPool {
        public:
            CPool() noexcept {}
            ~CPool() { Retire(); }
            CPool(const CPool&) = delete;
            CPool& operator=(const CPool&) = delete;

        private:
            friend class CParameters;
            // Room for `bytes` (a multiple of 8) in the current chunk, or null when the request is better served
            // by the heap; `chunk` receives the chunk the room belongs to.
            void* Take(size_t bytes, SChunk*& chunk);
            void Retire();

            SChunk* m_chunk = nullptr;
            size_t m_used = 0;
            size_t m_handedOut = 0;
            // Chunks start small and double, so that a short scenario does not keep a large chunk alive.
            size_t m_nextChunkBytes = 0;
        };

        CParameters() noexcept {}
        // As std::map: entries are sorted, and of repeated names the first one is kept.
        CParameters(std::initializer_list<value_type> entries);
        CParameters(const CParameters& other);
        CParameters(CParameters&& other) noexcept : m_store(std::exchange(other.m_store, nullptr)) {}
        CParameters& operator=(const CParameters& other);
        CParameters& operator=(CParameters&& other) noexcept {
            if (this != &other) {
                if (m_store)
                    Release();
                m_store = std::exchange(other.m_store, nullptr);
            }
            return *this;
        }
        ~CParameters() {
            if (m_store)
                Release();
        }

        iterator begin() { return Entries(); }
        iterator end() { return m_store ? Entries() + m_store->m_size : nullptr; }
        const_iterator begin() const { return Entries(); }
        const_iterator end() const { return m_store ? Entries() + m_store->m_size : nullptr; }
        size_t size() const { return m_store ? m_store->m_size : 0; }
        bool empty() const { return size() == 0; }
        size_t capacity() const { return m_store ? m_store->m_capacity : 0; }
        void clear();
        void reserve(size_t n) {
            if (n > capacity())
                Reallocate(n);
        }

        iterator find(std::string_view key) {
            auto it = LowerBound(begin(), end(), key);
            return it != end() && it->first == key ? it : end();
        }
        const_iterator find(std::string_view key) const {
            auto it = LowerBound(begin(), end(), key);
            return it != end() && it->first == key ? it : end();
        }
        bool contains(std::string_view key) const { return find(key) != end(); }
        size_t count(std::string_view key) const { return contains(key) ? 1 : 0; }

        // Stores the value under `key`, replacing an earlier one; true in .second when the name was new.
        template <class K, class V> std::pair<iterator, bool> insert_or_assign(K&& key, V&& value) {
            const std::string_view name(key);
            auto it = LowerBound(begin(), end(), name);
            if (it != end() && it->first == name) {
                it->second = std::forward<V>(value);
                return {it, false};
            }
            return {Insert(it, std::forward<K>(key), std::forward<V>(value)), true};
        }
        // Stores the value only when the name is new.
        template <class K, class V> std::pair<iterator, bool> emplace(K&& key, V&& value) {
            const std::string_view name(key);
            auto it = LowerBound(begin(), end(), name);
            if (it != end() && it->first == name)
                return {it, false};
            return {Insert(it, std::forward<K>(key), std::forward<V>(value)), true};
        }
        std::string& operator[](std::string_view key) { return emplace(key, std::string()).first->second; }
        iterator erase(const_iterator it);
        size_t erase(std::string_view key) {
            auto it = find(key);
            if (it == end())
                return 0;
            erase(it);
            return 1;
        }

        // Moves the entries into a set whose storage holds exactly them (and room for `spare` more), leaving this
        // one empty. Storage that already has exactly that room is handed over as it is; new storage comes from
        // `pool` when one is given.
        CParameters TakeCompact(size_t spare = 0, CPool* pool = nullptr);
        // A set made of `count` entries given in source order, moved out of `entries` (which are left empty, their
        // storage for reuse); of repeated names the last one wins, as successive insert_or_assign calls would leave
        // it. The result has exactly `spare` free places. The parser collects a tag's parameters this way.
        static CParameters FromUnsorted(value_type* entries, size_t count, size_t spare = 0, CPool* pool = nullptr);
        // An empty set with room for `capacity` entries.
        static CParameters WithCapacity(size_t capacity, CPool* pool = nullptr);

        bool operator==(const CParameters& other) const;

    private:
        // One allocation (or a place in a pool chunk): this header, then the entries. An empty set has no storage.
        struct SStore {
            uint32_t m_size;
            uint32_t m_capacity;
            SChunk* m_chunk; // null for storage of its own on the heap
        };
        static_assert(sizeof(SStore) % alignof(value_type) == 0);

        value_type* Entries() const {
            return m_store ? reinterpret_cast<value_type*>(reinterpret_cast<char*>(m_store) + sizeof(SStore)) : nullptr;
        }
        static SStore* Allocate(size_t capacity, CPool* pool = nullptr);
        void Release();
        void Reallocate(size_t capacity);
        iterator Insert(iterator at, value_type&& entry);
        template <class K, class V> iterator Insert(iterator at, K&& key, V&& value) {
            // At the end of storage with room (a jump receiving its target) the entry is built in place; elsewhere
            // it is built first, as the arguments may refer to entries that are about to move.
            if (at == end() && size() < capacity()) {
                new (at) value_type(std::piecewise_construct, std::forward_as_tuple(std::forward<K>(key)),
                                    std::forward_as_tuple(std::forward<V>(value)));
                ++m_store->m_size;
                return at;
            }
            return Insert(at, value_type(std::string(std::forward<K>(key)), std::string(std::forward<V>(value))));
        }

        // std::string's order (unsigned bytes, then length). Names mostly differ in their first byte, which is
        // compared inline before the full comparison.
        static bool Less(std::string_view a, std::string_view b) {
            if (!a.empty() && !b.empty() && a[0] != b[0])
                return static_cast<unsigned char>(a[0]) < static_cast<unsigned char>(b[0]);
            return a < b;
        }
        template <class TIt> static TIt LowerBound(TIt first, TIt last, std::string_view key) {
            return std::lower_bound(first, last, key,
                                    [](const value_type& entry, std::string_view k) { return Less(entry.first, k); });
        }

        SStore* m_store = nullptr;
    };
    using TParameters = CParameters;

    // An immutable string shared by reference count (a pointer wide; nothing at all when empty). Blocks hold their
    // name and file this way: copies of a block share them, and a parser gives all blocks of one tag name the same
    // string, so a block stays small.
    class CSharedText {
    public:
        CSharedText() noexcept {}
        explicit CSharedText(std::string text) { Set(std::move(text)); }
        CSharedText(const CSharedText& other) : m_data(other.m_data) {
            if (m_data)
                m_data->m_references.fetch_add(1, std::memory_order_relaxed);
        }
        CSharedText(CSharedText&& other) noexcept : m_data(std::exchange(other.m_data, nullptr)) {}
        CSharedText& operator=(const CSharedText& other) {
            CSharedText copy(other);
            std::swap(m_data, copy.m_data);
            return *this;
        }
        CSharedText& operator=(CSharedText&& other) noexcept {
            std::swap(m_data, other.m_data);
            return *this;
        }
        ~CSharedText() {
            if (m_data)
                Release();
        }

        const std::string& Get() const { return m_data ? m_data->m_text : Empty(); }
        void Set(std::string text);

    private:
        struct SData {
            std::atomic<uint32_t> m_references{1};
            std::string m_text;
        };
        void Release();
        static const std::string& Empty();

        SData* m_data = nullptr;
    };

    // Name of the internal jump block and of the parameter holding a block index ("\x0Bgoto", "\x0Bindex").
    static const std::string s_gotoName;
    static const std::string s_indexName;
    static constexpr char s_internalLead = '\x0B';

    CScriptBlock() = default;
    explicit CScriptBlock(std::string name, TParameters parameters = {}, int32_t line = 0, std::string file = {});
    ~CScriptBlock() override = default;
    CScriptBlock(const CScriptBlock&) = default;
    CScriptBlock(CScriptBlock&&) noexcept = default;
    CScriptBlock& operator=(const CScriptBlock&) = default;
    CScriptBlock& operator=(CScriptBlock&&) noexcept = default;

    const std::string& GetName() const { return m_name.Get(); }
    void SetName(std::string name) { m_name.Set(std::move(name)); }
    void SetName(CSharedText name) { m_name = std::move(name); }
    // True for the blocks the parser invents (name starting with 0x0B).
    bool IsInternal() const { return !GetName().empty() && GetName()[0] == s_internalLead; }

    const TParameters& GetParameters() const { return m_parameters; }
    TParameters& GetParameters() { return m_parameters; }
    // The value of a parameter; an absent parameter reads as the empty string.
    const std::string& GetParameter(std::string_view key) const;
    bool HasParameter(std::string_view key) const { return m_parameters.find(key) != m_parameters.end(); }
    // Stores a value, replacing an earlier one under the same name.
    void SetParameter(std::string_view key, std::string value);
    void RemoveParameter(std::string_view key);

    // Empty for blocks that come from the parser; the engine fills it for blocks it creates elsewhere.
    const std::string& GetFile() const { return m_file.Get(); }
    void SetFile(std::string file) { m_file.Set(std::move(file)); }
    // 1-based source line; 0 for blocks the parser invents.
    int32_t GetLine() const { return m_line; }
    void SetLine(int32_t line) { m_line = line; }

    // Log form: [name key="value" ...] in parameter order; quotes inside values are not escaped.
    std::string GetTagText() const;
    // Script-function form: name,key,value,... with every ',' inside a key or value written as "\,".
    std::string GetListText() const;

    // Serializer ids: 2 line, 3 name, 4 parameter count followed by the key/value pairs (no ids). The file is
    // not saved. Reading clears the parameters first and converts the old text-block form (id 1 holding 0, the
    // text in the name) into a "print" block with the text in "data".
    void Serialize(CSerializer& out) const override;
    void Deserialize(CSerializer& in) override;

    bool operator==(const CScriptBlock& other) const {
        return GetName() == other.GetName() && m_parameters == other.m_parameters && GetFile() == other.GetFile() &&
               m_line == other.m_line;
    }

private:
    CSharedText m_name;
    TParameters m_parameters;
    CSharedText m_file;
    int32_t m_line = 0;
};

} // namespace orvinta
