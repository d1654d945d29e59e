#pragma once
// The software mixer behind every sound player: each device buffer is a voice with its own ring of PCM in the
// sound's format, a gain per side and a play cursor. `Mix` runs on the audio thread (or on the engine thread in
// lockstep with a virtual clock): it adds every playing voice, resampled to the device rate, into signed 16-bit
// stereo. It never allocates; it holds the voice list's lock only while it mixes one block, and the engine takes
// that lock only to add, remove, start or stop a voice.
//
// Gains follow the hundredths-of-a-decibel controls of the buffers: volume v scales both sides by 10^(v/2000); a
// pan attenuates only the opposite side (pan -602 leaves the left side and halves the right). Voices at the device
// rate are added sample for sample; others are resampled by linear interpolation between neighbouring frames.
#include "media/sound/ISoundDevice.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace orvinta {

class CMixer final : public ISoundDevice, public std::enable_shared_from_this<CMixer> {
public:
    // Longest block one Mix call handles at once; longer requests are mixed in pieces.
    static constexpr int s_blockFrames = 1024;

    explicit CMixer(int deviceRate);
    ~CMixer() override;

    std::unique_ptr<ISoundBuffer> CreateBuffer(const SPcmFormat& format, int bytes) override;

    // Writes `frames` frames of interleaved stereo into `out` and advances the playing voices. Thread-safe.
    void Mix(int16_t* out, int frames);
    int GetRate() const { return m_rate; }
    // While paused Mix writes silence and no voice moves.
    void SetPaused(bool paused) { m_paused.store(paused); }
    bool IsPaused() const { return m_paused.load(); }
    size_t GetVoiceCount() const;

    // Linear gain of a level in hundredths of a decibel (-10000 and below: silence).
    static float GainOf(int hundredthsDb);

    class CVoice;

private:
    friend class CVoice;
    void Remove(CVoice* voice);
    void MixBlock(int16_t* out, int frames);

    int m_rate;
    std::atomic<bool> m_paused{false};
    mutable std::mutex m_lock;
    std::vector<CVoice*> m_voices;
    std::vector<float> m_accumulator; // 2 x s_blockFrames, allocated once
};

} // namespace orvinta
