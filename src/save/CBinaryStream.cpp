/*
 * Implements the stream's two sides: writes fill the last chunk, then spill into a new chunk, and
 * GetData folds the attached block and every chunk into one CMemory that later reads copy from.
 * Read and GetRemaining look only at the attached block, so written bytes become readable only
 * after GetData.
 */
#include "save/CBinaryStream.h"

#include <algorithm>
#include <cstring>

namespace orvinta {

CBinaryStream::CBinaryStream(size_t firstChunkSize) : m_nextChunkSize(std::max(firstChunkSize, s_minChunkSize)) {}

void CBinaryStream::Write(const void* bytes, size_t n) {
    // Nothing to append; a fresh stream has no chunk to append to yet.
    if (n == 0)
        return;
    const auto* src = static_cast<const uint8_t*>(bytes);
    m_writtenBytes += n;
    if (n <= m_free) {
        std::memcpy(m_chunks.back().bytes.get() + m_used, src, n);
        m_used += n;
        m_free -= n;
        return;
    }
    // Fill what is left of the last chunk, then start a new one for the rest.
    if (m_free > 0) {
        std::memcpy(m_chunks.back().bytes.get() + m_used, src, m_free);
        src += m_free;
        n -= m_free;
    }
    // Example: a fresh stream with first size 1024 writing 3000 bytes gets one 3000-byte chunk,
    // and the next chunk will be at least 6000.
    const size_t capacity = std::max({m_nextChunkSize, n, s_minChunkSize});
    m_chunks.push_back({std::make_unique_for_overwrite<uint8_t[]>(capacity), capacity});
    m_nextChunkSize = capacity * 2;
    if (n > 0)
        std::memcpy(m_chunks.back().bytes.get(), src, n);
    m_used = n;
    m_free = capacity - n;
}

size_t CBinaryStream::Read(void* buffer, size_t n) {
    if (n == 0)
        return 0;
    // Also covers a position set past the end, where GetRemaining is 0.
    if (n > GetRemaining())
        return 0;
    std::memcpy(buffer, m_block.GetData() + m_position, n);
    m_position += n;
    return n;
}

const CMemory& CBinaryStream::GetData() {
    if (!m_chunks.empty()) {
        CMemory joined(GetSize());
        uint8_t* out = joined.GetData();
        if (!m_block.IsEmpty())
            std::memcpy(out, m_block.GetData(), m_block.GetSize());
        out += m_block.GetSize();
        for (size_t i = 0; i < m_chunks.size(); ++i) {
            // Only the last chunk can be partly used, because Write fills each chunk before
            // starting another.
            const size_t used = i + 1 == m_chunks.size() ? m_used : m_chunks[i].capacity;
            std::memcpy(out, m_chunks[i].bytes.get(), used);
            out += used;
        }
        // Resetting the counters keeps GetSize equal to the new block's size, and a repeated call
        // copies nothing.
        m_chunks.clear();
        m_used = m_free = m_writtenBytes = 0;
        m_block = std::move(joined);
    }
    return m_block;
}

void CBinaryStream::Attach(CMemory block) {
    m_chunks.clear();
    m_used = m_free = m_writtenBytes = 0;
    m_block = std::move(block);
    m_position = 0;
}

} // namespace orvinta
