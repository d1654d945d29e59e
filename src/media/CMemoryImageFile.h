/*
 * Copies the bytes once and serves reads from the copy through one cursor starting at 0; Open and
 * Close do nothing, so it is ready for a loader as soon as it is built.
 */
#pragma once
// A read-only CFile over bytes held in memory, so loaders can decode images that are not files (downloaded
// data, embedded resources, fuzz inputs).
#include "fs/CFile.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace orvinta {

class CMemoryImageFile : public CFile {
public:
    CMemoryImageFile(const uint8_t* data, size_t size) : m_bytes(data, data + size) {}
    explicit CMemoryImageFile(std::vector<uint8_t> bytes) : m_bytes(std::move(bytes)) {}

    bool Open(const std::string&) override { return true; }
    size_t Read(void* buffer, size_t n) override {
        // At or past the end nothing is read; e.g. 10 bytes asked at 8 of 12 give 4.
        const size_t count = m_position < m_bytes.size() ? std::min(n, m_bytes.size() - m_position) : 0;
        if (count)
            std::memcpy(buffer, m_bytes.data() + m_position, count);
        m_position += count;
        return count;
    }
    int Seek(int64_t offset, int origin) override {
        const int64_t base = origin == 0 ? 0 : origin == 1 ? static_cast<int64_t>(m_position) : Size();
        // Origins 0, 1 and 2 count from the start, cursor and end; a negative or overflowing
        // target returns -1 and keeps the cursor.
        if (origin < 0 || origin > 2 || offset > INT64_MAX - base || base + offset < 0)
            return -1;
        m_position = static_cast<size_t>(base + offset);
        return 0;
    }
    int64_t Tell() override { return static_cast<int64_t>(m_position); }
    int64_t Size() override { return static_cast<int64_t>(m_bytes.size()); }
    int Close() override { return 0; }

private:
    std::vector<uint8_t> m_bytes;
    size_t m_position = 0;
};

} // namespace orvinta
