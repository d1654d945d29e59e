#pragma once
// A decoded PCM stream of the game data: 16-bit signed or 8-bit unsigned little-endian samples, interleaved, as
// the file gives them. A stream may carry a loop part (the "_b" file of an "_a"/"_b" pair) that follows the main
// file seamlessly; rewinding inside the loop part rewinds only the loop part.
#include <cstdint>
#include <memory>

namespace orvinta {

class CFile;

class ISound {
public:
    virtual ~ISound() = default;
    // Decodes from the open file, which the sound keeps (reading from its current position onwards is not
    // assumed: the header is read from offset 0). Returns true on FAILURE.
    [[nodiscard]] virtual bool Open(std::shared_ptr<CFile> file) = 0;
    // Reads the rest of the file (and of the loop part) into memory and continues from there.
    virtual void LoadToMemory() = 0;
    // Bytes written (whole sample frames), 0 at the end, -1 when nothing is open.
    virtual int Read(void* buffer, int bytes) = 0;
    virtual void Rewind() = 0;
    virtual int GetSampleRate() const = 0;
    virtual int GetBitsPerSample() const = 0;
    virtual int GetChannels() const = 0;
    // PCM bytes of the main file.
    virtual int GetDataSize() const = 0;
    // PCM bytes of the loop part, 0 without one.
    virtual int GetLoopDataSize() const = 0;
    // Bytes of one sample frame.
    int GetBlockAlign() const { return GetChannels() * GetBitsPerSample() / 8; }
};

} // namespace orvinta
