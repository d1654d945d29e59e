#include "media/sound/CWave.h"

#include "fs/CFile.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace orvinta {

namespace {

uint32_t Le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t Le16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

bool ReadExact(CFile& file, void* buffer, size_t n) {
    return file.Read(buffer, n) == n;
}

// Moves to the chunk `id` at or after `position`, skipping others (a chunk of odd size is followed by one pad
// byte). On success `position` is the start of the chunk's bytes and `size` its stated size.
bool FindChunk(CFile& file, int64_t fileSize, const char* id, int64_t& position, uint32_t& size) {
    while (position + 8 <= fileSize) {
        uint8_t header[8];
        if (file.Seek(position, SEEK_SET) != 0 || !ReadExact(file, header, 8))
            return false;
        size = Le32(header + 4);
        position += 8;
        if (std::memcmp(header, id, 4) == 0)
            return true;
        position += int64_t(size) + (size & 1);
    }
    return false;
}

} // namespace

bool CWave::Open(std::shared_ptr<CFile> file) {
    m_open = false;
    m_inMemory = false;
    m_memory.clear();
    m_position = 0;
    m_file = std::move(file);
    if (!m_file)
        return true;
    const int64_t fileSize = m_file->Size();
    uint8_t riff[12];
    if (fileSize < 12 || m_file->Seek(0, SEEK_SET) != 0 || !ReadExact(*m_file, riff, 12) ||
        std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(riff + 8, "WAVE", 4) != 0)
        return true;
    int64_t position = 12;
    uint32_t size = 0;
    if (!FindChunk(*m_file, fileSize, "fmt ", position, size) || size < 16)
        return true;
    uint8_t format[16];
    if (!ReadExact(*m_file, format, 16))
        return true;
    const uint16_t tag = Le16(format);
    const int channels = Le16(format + 2);
    const uint32_t rate = Le32(format + 4);
    const uint32_t byteRate = Le32(format + 8);
    const int blockAlign = Le16(format + 12);
    const int bits = Le16(format + 14);
    // Only what the mixer can play: 8-bit unsigned or 16-bit signed samples, and a rate it can step through.
    if (tag != 1 || (channels != 1 && channels != 2) || (bits != 8 && bits != 16) || rate == 0 || rate > 384000)
        return true;
    if (byteRate != uint32_t(channels * bits / 8) * rate || blockAlign != channels * bits / 8)
        return true;
    position += int64_t(size) + (size & 1);
    if (!FindChunk(*m_file, fileSize, "data", position, size))
        return true;
    // A stated size beyond the end of the file (a truncated file, or a forged header) counts only the bytes that
    // are there, so nothing is allocated or read for data that does not exist.
    const int64_t present = std::min<int64_t>(size, fileSize - position);
    m_dataSize = static_cast<uint32_t>(std::min<int64_t>(present, INT_MAX) / blockAlign * blockAlign);
    m_dataOffset = static_cast<uint32_t>(position);
    m_rate = static_cast<int>(rate);
    m_channels = channels;
    m_bits = bits;
    m_open = m_file->Seek(position, SEEK_SET) == 0;
    return !m_open;
}

int CWave::ReadMain(void* buffer, int bytes) {
    if (!m_open)
        return -1;
    const int align = GetBlockAlign();
    const uint32_t left = m_dataSize - m_position;
    uint32_t want = std::min<uint32_t>(static_cast<uint32_t>(std::max(bytes, 0)), left);
    want -= want % align;
    if (want == 0)
        return 0;
    if (m_inMemory) {
        std::memcpy(buffer, m_memory.data() + m_position, want);
        m_position += want;
        return static_cast<int>(want);
    }
    size_t got = m_file->Read(buffer, want);
    got -= got % align;
    m_position += static_cast<uint32_t>(got);
    return static_cast<int>(got);
}

void CWave::RewindMain() {
    if (!m_open)
        return;
    m_position = 0;
    if (!m_inMemory && m_file->Seek(m_dataOffset, SEEK_SET) != 0)
        m_open = false;
}

void CWave::LoadMainToMemory() {
    if (!m_open || m_inMemory)
        return;
    std::vector<uint8_t> bytes(m_dataSize);
    if (m_file->Seek(m_dataOffset, SEEK_SET) != 0 || !ReadExact(*m_file, bytes.data(), bytes.size())) {
        // Streaming goes on from the file; a file that cannot go back to the playing position is closed.
        if (m_file->Seek(int64_t(m_dataOffset) + m_position, SEEK_SET) != 0)
            m_open = false;
        return;
    }
    m_memory = std::move(bytes);
    m_inMemory = true;
}

} // namespace orvinta
