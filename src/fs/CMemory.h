#pragma once
// A shared view of bytes: several views may share one block, which is freed with its last owner.
#include <cstddef>
#include <cstdint>
#include <memory>

namespace orvinta {

class CMemory {
public:
    CMemory() = default;
    // A new zero-filled block of `size` bytes (may throw std::bad_alloc; callers bound sizes from outside data).
    explicit CMemory(size_t size);
    // A view of `length` bytes at `offset` in `block`; the range is clamped to `blockSize`.
    CMemory(std::shared_ptr<uint8_t[]> block, size_t blockSize, size_t offset, size_t length);

    static CMemory Copy(const void* data, size_t size);

    uint8_t* GetData() const { return m_block ? m_block.get() + m_offset : nullptr; }
    size_t GetSize() const { return m_length; }
    bool IsEmpty() const { return m_length == 0; }

    // A view of part of this one (clamped to this view), sharing the block.
    CMemory Sub(size_t offset, size_t length) const;

    // Copies n bytes from `position` into `out`; copies nothing and returns false unless all n bytes are there.
    [[nodiscard]] bool Read(size_t position, void* out, size_t n) const;

private:
    std::shared_ptr<uint8_t[]> m_block;
    size_t m_blockSize = 0;
    size_t m_offset = 0;
    size_t m_length = 0;
};

} // namespace orvinta
