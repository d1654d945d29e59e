#pragma once
// RIFF WAVE files holding uncompressed PCM (format 1), mono or stereo, 8 or 16 bits per sample.
#include "media/sound/CSoundBase.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace orvinta {

class CWave final : public CSoundBase {
public:
    [[nodiscard]] bool Open(std::shared_ptr<CFile> file) override;
    int GetSampleRate() const override { return m_rate; }
    int GetBitsPerSample() const override { return m_bits; }
    int GetChannels() const override { return m_channels; }
    int GetDataSize() const override { return static_cast<int>(m_dataSize); }
    // Start of the PCM bytes in the file.
    uint32_t GetDataOffset() const { return m_dataOffset; }

protected:
    int ReadMain(void* buffer, int bytes) override;
    void RewindMain() override;
    void LoadMainToMemory() override;

private:
    std::shared_ptr<CFile> m_file;
    std::vector<uint8_t> m_memory; // the PCM bytes after LoadToMemory
    bool m_inMemory = false;
    bool m_open = false;
    int m_rate = 0;
    int m_channels = 0;
    int m_bits = 0;
    uint32_t m_dataSize = 0;
    uint32_t m_dataOffset = 0;
    uint32_t m_position = 0; // within the PCM bytes
};

} // namespace orvinta
