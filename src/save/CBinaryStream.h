#pragma once
// A growable byte stream. Writes append to a list of chunks (each new chunk twice the previous one and at least
// 1024 bytes), which are joined into one block only when the data is taken. Reads come from an attached block and
// are all-or-nothing: a read past the end copies nothing and leaves the position where it was.
#include "fs/CMemory.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace orvinta {

class CBinaryStream {
public:
    static constexpr size_t s_minChunkSize = 1024;

    // A writer that knows its usual output size passes it as the first chunk size so that one chunk suffices.
    explicit CBinaryStream(size_t firstChunkSize = s_minChunkSize);

    // Appends n bytes after everything written so far.
    void Write(const void* bytes, size_t n);

    // Copies n bytes at the read position and advances, only when all n bytes are there. Returns n, or 0 when the
    // data is too short (then nothing was copied and the position is unchanged).
    [[nodiscard]] size_t Read(void* buffer, size_t n);

    // Joins the attached block and every written chunk into one block, attaches it for reading (the read position
    // is kept) and returns it.
    const CMemory& GetData();

    // Drops everything written and reads from block, from position 0.
    void Attach(CMemory block);

    size_t GetPosition() const { return m_position; }
    // Positions past the end are allowed; reads there fail.
    void SetPosition(size_t position) { m_position = position; }
    // Bytes readable after the position.
    size_t GetRemaining() const { return m_position < ReadSize() ? ReadSize() - m_position : 0; }
    // Size of the whole stream: the attached block plus all bytes written since.
    size_t GetSize() const { return ReadSize() + m_writtenBytes; }

private:
    struct CChunk {
        std::unique_ptr<uint8_t[]> bytes;
        size_t capacity = 0;
    };

    size_t ReadSize() const { return m_block.GetSize(); }

    std::vector<CChunk> m_chunks;
    CMemory m_block;
    size_t m_nextChunkSize;
    size_t m_position = 0;
    size_t m_used = 0;         // bytes used in the last chunk
    size_t m_free = 0;         // bytes left in the last chunk
    size_t m_writtenBytes = 0; // bytes in all chunks
};

} // namespace orvinta
