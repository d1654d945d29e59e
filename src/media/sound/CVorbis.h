#pragma once
// Ogg Vorbis through libvorbisfile. The decoder reads through callbacks over our own file objects, so entries of
// scrambled packs stream straight from the archive, or over an in-memory copy after LoadToMemory. Output is
// 16-bit signed little-endian, interleaved.
#include "media/sound/CSoundBase.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace orvinta {

class CVorbis final : public CSoundBase {
public:
    CVorbis();
    ~CVorbis() override;
    CVorbis(const CVorbis&) = delete;
    CVorbis& operator=(const CVorbis&) = delete;

    [[nodiscard]] bool Open(std::shared_ptr<CFile> file) override;
    int GetSampleRate() const override { return m_rate; }
    int GetBitsPerSample() const override { return 16; }
    int GetChannels() const override { return m_channels; }
    int GetDataSize() const override { return m_dataSize; }

    // Callback glue (public so the C callbacks can reach it).
    size_t SourceRead(void* buffer, size_t n);
    int SourceSeek(int64_t offset, int whence);
    long SourceTell();

protected:
    int ReadMain(void* buffer, int bytes) override;
    void RewindMain() override;
    void LoadMainToMemory() override;

private:
    bool OpenDecoder();
    void CloseDecoder();

    struct SDecoder;
    std::unique_ptr<SDecoder> m_decoder;
    std::shared_ptr<CFile> m_file;
    std::vector<uint8_t> m_memory; // whole file after LoadToMemory
    bool m_inMemory = false;
    size_t m_memoryPosition = 0;
    int m_rate = 0;
    int m_channels = 0;
    int m_dataSize = 0;
    bool m_open = false;
};

} // namespace orvinta
