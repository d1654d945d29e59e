/*
 * Builds views as a shared block plus an offset and a length, and clamps every one so that offset
 * plus length stays within the block's size.
 */
#include "fs/CMemory.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace orvinta {

// A size of 0 allocates nothing, so GetData returns null for such a view.
CMemory::CMemory(size_t size)
    : m_block(size ? std::make_shared<uint8_t[]>(size) : nullptr), m_blockSize(size), m_length(size) {}

CMemory::CMemory(std::shared_ptr<uint8_t[]> block, size_t blockSize, size_t offset, size_t length)
    : m_block(std::move(block)), m_blockSize(m_block ? blockSize : 0) {
    m_offset = std::min(offset, m_blockSize);
    m_length = std::min(length, m_blockSize - m_offset);
}

CMemory CMemory::Copy(const void* data, size_t size) {
    CMemory memory(size);
    if (size)
        std::memcpy(memory.GetData(), data, size);
    return memory;
}

CMemory CMemory::Sub(size_t offset, size_t length) const {
    // Offsets are relative to this view: a view at 4 of length 10 asked for Sub(8, 5) becomes
    // offset 12, length 2.
    offset = std::min(offset, m_length);
    length = std::min(length, m_length - offset);
    return CMemory(m_block, m_blockSize, m_offset + offset, length);
}

bool CMemory::Read(size_t position, void* out, size_t n) const {
    // n is compared with the bytes that remain rather than computing position + n, so the sum
    // cannot overflow; with length 10, position 8 and n 3, the read fails.
    if (position > m_length || n > m_length - position)
        return false;
    if (n)
        std::memcpy(out, GetData() + position, n);
    return true;
}

} // namespace orvinta
