#include "script/CScriptBlock.h"

#include "platform/HugePages.h"
#include "save/CSerializer.h"

#include <cstdlib>
#include <iterator>
#include <memory>
#include <mutex>
#include <new>
#include <type_traits>

namespace orvinta {

const std::string CScriptBlock::s_gotoName = "\x0Bgoto";
const std::string CScriptBlock::s_indexName = "\x0Bindex";

CScriptBlock::CParameters::CParameters(std::initializer_list<value_type> entries) {
    reserve(entries.size());
    for (const value_type& entry : entries)
        emplace(entry.first, entry.second);
}

CScriptBlock::CParameters::CParameters(const CParameters& other) {
    if (other.empty())
        return;
    m_store = Allocate(other.size());
    for (const value_type& entry : other) {
        new (Entries() + m_store->m_size) value_type(entry);
        ++m_store->m_size;
    }
}

CScriptBlock::CParameters& CScriptBlock::CParameters::operator=(const CParameters& other) {
    if (this != &other) {
        CParameters copy(other);
        std::swap(m_store, copy.m_store);
    }
    return *this;
}

// A pool chunk: this header, then the room the pool hands out. The reference count is the number of sets placed in
// the chunk and not yet released, plus a large bias while the pool is still handing out its room (so that sets
// released meanwhile never free it); the pool counts what it hands out without touching the shared count, and when
// it moves on it trades the bias for that count. Whoever brings the count to zero frees the chunk.
struct CScriptBlock::CParameters::SChunk {
    std::atomic<uint64_t> m_references;
    uint64_t m_bytes; // of the whole chunk, this header included
};

namespace {
constexpr uint64_t s_poolBias = uint64_t{1} << 62;
// Chunks grow from 4 KiB to 64 KiB, which stays below the size at which the C library maps memory of its own for
// each allocation; sets larger than an eighth of that get their own storage, so a chunk never wastes more than that
// at its end.
constexpr size_t s_firstChunkBytes = 4 * 1024;
constexpr size_t s_chunkBytes = 64 * 1024;
constexpr size_t s_largestPooled = s_chunkBytes / 8;

// Full-size chunks are cut from 2 MiB slabs backed by huge pages, up to 32 MiB of slabs: a fresh chunk then costs
// no page fault per 4 KiB, which dominates a scenario's first parse otherwise. Slab chunks no longer in use wait
// here for the next parse instead of going back to the system, which would have every page faulted in (and zeroed)
// again. Past the slab limit chunks come from the heap and go back to it. Never destroyed, so that blocks released
// during static destruction still find it.
class CChunkCache {
public:
    static CChunkCache& Get() {
        static CChunkCache* s_cache = new CChunkCache;
        return *s_cache;
    }
    static void* Take(size_t bytes) { return bytes == s_chunkBytes ? Get().TakeFull() : ::operator new(bytes); }
    static void Give(void* chunk, size_t bytes) {
        if (bytes == s_chunkBytes)
            Get().GiveFull(chunk);
        else
            ::operator delete(chunk);
    }

private:
    void* TakeFull() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (!m_idle.empty()) {
                void* chunk = m_idle.back();
                m_idle.pop_back();
                return chunk;
            }
            if (m_slabs.size() < s_maxSlabs) {
                if (void* slab = std::aligned_alloc(kHugePageBytes, kHugePageBytes)) {
                    AdviseHugePages(slab, kHugePageBytes);
                    m_slabs.push_back(static_cast<char*>(slab));
                    // The first chunk goes out now, the rest wait in the idle list.
                    for (size_t at = kHugePageBytes - s_chunkBytes; at > 0; at -= s_chunkBytes)
                        m_idle.push_back(static_cast<char*>(slab) + at);
                    return slab;
                }
            }
        }
        return ::operator new(s_chunkBytes);
    }
    void GiveFull(void* chunk) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            for (const char* slab : m_slabs) {
                if (chunk >= slab && chunk < slab + kHugePageBytes) {
                    m_idle.push_back(chunk);
                    return;
                }
            }
        }
        ::operator delete(chunk);
    }

    static_assert(kHugePageBytes % s_chunkBytes == 0);
    static constexpr size_t s_maxSlabs = (32u << 20) / kHugePageBytes;
    std::mutex m_mutex;
    std::vector<char*> m_slabs;
    std::vector<void*> m_idle;
};
} // namespace

void* CScriptBlock::CParameters::CPool::Take(size_t bytes, SChunk*& chunk) {
    if (bytes > s_largestPooled)
        return nullptr;
    if (!m_chunk || m_used + bytes > m_chunk->m_bytes) {
        const size_t size = m_nextChunkBytes ? m_nextChunkBytes : s_firstChunkBytes;
        if (sizeof(SChunk) + bytes > size)
            return nullptr; // larger than a young pool's chunk: storage of its own
        Retire();
        m_chunk = new (CChunkCache::Take(size)) SChunk{{s_poolBias}, size};
        m_used = sizeof(SChunk);
        m_handedOut = 0;
        m_nextChunkBytes = size < s_chunkBytes ? size * 2 : s_chunkBytes;
    }
    void* at = reinterpret_cast<char*>(m_chunk) + m_used;
    m_used += bytes;
    ++m_handedOut;
    chunk = m_chunk;
    return at;
}

void CScriptBlock::CParameters::CPool::Retire() {
    if (!m_chunk)
        return;
    const uint64_t trade = s_poolBias - m_handedOut;
    if (m_chunk->m_references.fetch_sub(trade, std::memory_order_acq_rel) == trade) {
        const size_t bytes = m_chunk->m_bytes;
        m_chunk->~SChunk();
        CChunkCache::Give(m_chunk, bytes);
    }
    m_chunk = nullptr;
}

CScriptBlock::CParameters::SStore* CScriptBlock::CParameters::Allocate(size_t capacity, CPool* pool) {
    static_assert(sizeof(SChunk) % alignof(value_type) == 0 && sizeof(value_type) % alignof(SStore) == 0);
    const size_t bytes = sizeof(SStore) + capacity * sizeof(value_type);
    SChunk* chunk = nullptr;
    void* memory = pool ? pool->Take(bytes, chunk) : nullptr;
    if (!memory)
        memory = ::operator new(bytes);
    return new (memory) SStore{0, static_cast<uint32_t>(capacity), chunk};
}

void CScriptBlock::CParameters::Release() {
    if (!m_store)
        return;
    std::destroy_n(Entries(), m_store->m_size);
    if (SChunk* chunk = m_store->m_chunk) {
        if (chunk->m_references.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            const size_t bytes = chunk->m_bytes;
            chunk->~SChunk();
            CChunkCache::Give(chunk, bytes);
        }
    } else {
        ::operator delete(m_store);
    }
    m_store = nullptr;
}

CScriptBlock::CParameters CScriptBlock::CParameters::WithCapacity(size_t capacity, CPool* pool) {
    CParameters out;
    if (capacity)
        out.m_store = Allocate(capacity, pool);
    return out;
}

void CScriptBlock::CParameters::clear() {
    if (!m_store)
        return;
    std::destroy_n(Entries(), m_store->m_size);
    m_store->m_size = 0;
}

void CScriptBlock::CParameters::Reallocate(size_t capacity) {
    SStore* store = Allocate(capacity);
    const size_t count = size();
    auto* to = reinterpret_cast<value_type*>(reinterpret_cast<char*>(store) + sizeof(SStore));
    value_type* from = Entries();
    for (size_t i = 0; i < count; ++i)
        new (to + i) value_type(std::move(from[i]));
    store->m_size = static_cast<uint32_t>(count);
    Release();
    m_store = store;
}

CScriptBlock::CParameters::iterator CScriptBlock::CParameters::Insert(iterator at, value_type&& entry) {
    const size_t index = m_store ? static_cast<size_t>(at - Entries()) : 0;
    const size_t count = size();
    if (count == capacity()) {
        // Grows to the next power of two: a set built one entry at a time costs a few allocations, and a block with
        // one parameter (every text block) holds exactly one.
        Reallocate(count ? count * 2 : 1);
    }
    value_type* entries = Entries();
    if (index == count) {
        new (entries + count) value_type(std::move(entry));
    } else {
        new (entries + count) value_type(std::move(entries[count - 1]));
        std::move_backward(entries + index, entries + count - 1, entries + count);
        entries[index] = std::move(entry);
    }
    ++m_store->m_size;
    return entries + index;
}

CScriptBlock::CParameters::iterator CScriptBlock::CParameters::erase(const_iterator it) {
    value_type* entries = Entries();
    const size_t index = static_cast<size_t>(it - entries);
    std::move(entries + index + 1, entries + m_store->m_size, entries + index);
    --m_store->m_size;
    std::destroy_at(entries + m_store->m_size);
    return entries + index;
}

CScriptBlock::CParameters CScriptBlock::CParameters::TakeCompact(size_t spare, CPool* pool) {
    CParameters out;
    const size_t wanted = size() + spare;
    if (m_store && m_store->m_capacity == wanted) {
        out.m_store = std::exchange(m_store, nullptr);
        return out;
    }
    if (wanted == 0)
        return out;
    out.m_store = Allocate(wanted, pool);
    value_type* to = out.Entries();
    for (value_type& entry : *this) {
        new (to + out.m_store->m_size) value_type(std::move(entry));
        ++out.m_store->m_size;
    }
    clear();
    return out;
}

CScriptBlock::CParameters CScriptBlock::CParameters::FromUnsorted(value_type* entries, size_t count, size_t spare,
                                                                  CPool* pool) {
    CParameters out;
    if (count + spare == 0)
        return out;
    if (count <= 1) {
        out.m_store = Allocate(count + spare, pool);
        if (count) {
            new (out.Entries()) value_type(std::move(entries[0]));
            out.m_store->m_size = 1;
        }
        return out;
    }
    // Sort positions by name, keeping source order among equal names. Tags have a few parameters, where an
    // insertion sort is the quickest; a forged tag with thousands gets a stable sort.
    uint16_t small[32];
    std::vector<size_t> large;
    auto byName = [entries](size_t a, size_t b) { return Less(entries[a].first, entries[b].first); };
    auto place = [&](auto* order) {
        for (size_t i = 0; i < count; ++i)
            order[i] = static_cast<std::remove_pointer_t<decltype(order)>>(i);
        if (count <= std::size(small)) {
            for (size_t i = 1; i < count; ++i) {
                const auto item = order[i];
                size_t j = i;
                for (; j > 0 && byName(item, order[j - 1]); --j)
                    order[j] = order[j - 1];
                order[j] = item;
            }
        } else {
            std::stable_sort(order, order + count, byName);
        }
        size_t unique = 0;
        for (size_t i = 0; i < count; ++i)
            unique += i + 1 == count || entries[order[i]].first != entries[order[i + 1]].first;
        out.m_store = Allocate(unique + spare, pool);
        value_type* to = out.Entries();
        for (size_t i = 0; i < count; ++i) {
            // Of a run of equal names, the last one (the latest in the source) is kept.
            if (i + 1 < count && entries[order[i]].first == entries[order[i + 1]].first)
                continue;
            new (to + out.m_store->m_size) value_type(std::move(entries[order[i]]));
            ++out.m_store->m_size;
        }
    };
    if (count <= std::size(small)) {
        place(small);
    } else {
        large.resize(count);
        place(large.data());
    }
    return out;
}

bool CScriptBlock::CParameters::operator==(const CParameters& other) const {
    return std::equal(begin(), end(), other.begin(), other.end());
}

const std::string& CScriptBlock::CSharedText::Empty() {
    static const std::string s_empty;
    return s_empty;
}

void CScriptBlock::CSharedText::Set(std::string text) {
    Release();
    if (text.empty())
        return;
    m_data = new SData;
    m_data->m_text = std::move(text);
}

void CScriptBlock::CSharedText::Release() {
    if (m_data && m_data->m_references.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete m_data;
    m_data = nullptr;
}

CScriptBlock::CScriptBlock(std::string name, TParameters parameters, int32_t line, std::string file)
    : m_name(std::move(name)), m_parameters(std::move(parameters)), m_line(line) {
    m_file.Set(std::move(file));
}

const std::string& CScriptBlock::GetParameter(std::string_view key) const {
    static const std::string s_empty;
    auto it = m_parameters.find(key);
    return it == m_parameters.end() ? s_empty : it->second;
}

void CScriptBlock::SetParameter(std::string_view key, std::string value) {
    m_parameters.insert_or_assign(key, std::move(value));
}

void CScriptBlock::RemoveParameter(std::string_view key) {
    auto it = m_parameters.find(key);
    if (it != m_parameters.end())
        m_parameters.erase(it);
}

std::string CScriptBlock::GetTagText() const {
    std::string out;
    out.reserve(GetName().size() + 2);
    out += '[';
    out += GetName();
    for (const auto& [key, value] : m_parameters) {
        out += ' ';
        out += key;
        out += "=\"";
        out += value;
        out += '"';
    }
    out += ']';
    return out;
}

namespace {
void AppendListItem(std::string& out, const std::string& item) {
    for (char c : item) {
        if (c == ',')
            out += '\\';
        out += c;
    }
}
} // namespace

std::string CScriptBlock::GetListText() const {
    std::string out = GetName();
    for (const auto& [key, value] : m_parameters) {
        out += ',';
        AppendListItem(out, key);
        out += ',';
        AppendListItem(out, value);
    }
    return out;
}

void CScriptBlock::Serialize(CSerializer& out) const {
    out.WriteInt(2, m_line);
    out.WriteString(3, GetName());
    out.WriteStringMap(4, m_parameters);
}

void CScriptBlock::Deserialize(CSerializer& in) {
    in.ReadInt(2, m_line);
    std::string name = GetName();
    in.ReadString(3, name);
    m_parameters.clear();
    in.ReadStringPairs(4, [this](std::string key, std::string value) {
        m_parameters.insert_or_assign(std::move(key), std::move(value));
    });
    // Older versions wrote text blocks with a type field (id 1) of 0 and the text in the name.
    int32_t type = -1;
    if (!in.ReadInt(1, type) && type == 0) {
        m_parameters.insert_or_assign("data", std::move(name));
        name = "print";
    }
    SetName(std::move(name));
}

} // namespace orvinta
