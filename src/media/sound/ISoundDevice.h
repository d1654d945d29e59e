#pragma once
// What a sound player needs of the audio output: buffers of PCM in the sound's own format, each mixed into the
// device output as a voice with its own volume and pan, and a play cursor the engine thread reads once per frame
// to refill the part already played. CMixer is the real one; tests use a fake.
#include <cstdint>
#include <memory>

namespace orvinta {

struct SPcmFormat {
    int channels = 2;
    int rate = 44100;
    int bits = 16;
    int GetBlockAlign() const { return channels * bits / 8; }
    int GetBytesPerSecond() const { return GetBlockAlign() * rate; }
};

class ISoundBuffer {
public:
    virtual ~ISoundBuffer() = default;
    virtual int GetSize() const = 0;
    // The bytes [offset, offset + bytes) for writing, or null when the range is outside the buffer. The range
    // must not be the one the cursor plays while it is written.
    virtual uint8_t* Lock(int offset, int bytes) = 0;
    virtual void Unlock(int offset, int bytes) = 0;
    // Where a looping buffer goes on after its end (byte offset, 0 by default): a sound held whole in one buffer
    // repeats only its loop part, not its intro.
    virtual void SetLoopStart(int offset) = 0;
    // Starts playing at the current position; a looping buffer wraps at its end, another stops there. Returns
    // true on FAILURE.
    [[nodiscard]] virtual bool Play(bool loop) = 0;
    virtual void Stop() = 0;
    virtual void SetCurrentPosition(int offset) = 0;
    // Byte offset of the next sample frame to play.
    virtual int GetCurrentPosition() const = 0;
    virtual bool IsPlaying() const = 0;
    // Hundredths of a decibel: volume 0 (full) .. -10000 (silent); pan -10000 (left only) .. 10000 (right only).
    virtual void SetVolume(int hundredthsDb) = 0;
    virtual void SetPan(int hundredthsDb) = 0;
};

class ISoundDevice {
public:
    virtual ~ISoundDevice() = default;
    // A new, silent, stopped buffer of `bytes` bytes (whole frames), or null.
    virtual std::unique_ptr<ISoundBuffer> CreateBuffer(const SPcmFormat& format, int bytes) = 0;
};

} // namespace orvinta
