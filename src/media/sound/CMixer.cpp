/*
 * Each CVoice owns its PCM bytes and a shared_ptr to the mixer, so the mixer outlives every voice.
 * A voice puts its raw pointer in the mixer's list when created and takes it out in its
 * destructor. Mix cuts a request into blocks. For each block MixBlock, holding m_lock, zeroes a
 * float accumulator, lets every voice add into it, then clamps and rounds the sums to int16. Play
 * cursors are 32.32 fixed-point frame numbers; each call advances them by a per-voice step, the
 * ratio of the voice's rate to the device rate.
 */
#include "media/sound/CMixer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace orvinta {

namespace {

// In 32.32 fixed point, kOne is one whole frame. kFraction turns the low 32 bits of a cursor into
// a float in [0, 1).
constexpr uint64_t kOne = uint64_t(1) << 32;
constexpr float kFraction = 1.0f / 4294967296.0f;

// These readers cover the four formats CreateBuffer accepts. Each returns one frame as two floats
// on the 16-bit scale, and a mono frame gives the same value to both sides. memcpy reads the int16
// values whatever the alignment of data.
struct S16Stereo {
    static constexpr int channels = 2;
    static void Get(const uint8_t* data, uint32_t frame, float& left, float& right) {
        int16_t s[2];
        std::memcpy(s, data + size_t(frame) * 4, 4);
        left = s[0];
        right = s[1];
    }
};
struct S16Mono {
    static constexpr int channels = 1;
    static void Get(const uint8_t* data, uint32_t frame, float& left, float& right) {
        int16_t s;
        std::memcpy(&s, data + size_t(frame) * 2, 2);
        left = right = s;
    }
};
struct U8Stereo {
    static constexpr int channels = 2;
    static void Get(const uint8_t* data, uint32_t frame, float& left, float& right) {
        // Unsigned 8-bit samples centre on 128 and are scaled by 256 to match 16-bit: byte 0 gives
        // -32768 and byte 255 gives 32512.
        left = float((int(data[size_t(frame) * 2]) - 128) * 256);
        right = float((int(data[size_t(frame) * 2 + 1]) - 128) * 256);
    }
};
struct U8Mono {
    static constexpr int channels = 1;
    static void Get(const uint8_t* data, uint32_t frame, float& left, float& right) {
        left = right = float((int(data[frame]) - 128) * 256);
    }
};

} // namespace

class CMixer::CVoice final : public ISoundBuffer {
public:
    // The data starts as silence: 128 for unsigned 8-bit, 0 for 16-bit. For a 22050 Hz voice on a
    // 44100 Hz device, m_step is (22050 << 32) / 44100 = 2^31, half a source frame per device
    // frame.
    CVoice(std::shared_ptr<CMixer> mixer, const SPcmFormat& format, int bytes)
        : m_mixer(std::move(mixer)), m_format(format), m_data(static_cast<size_t>(bytes), format.bits == 8 ? 128 : 0),
          m_frames(static_cast<uint32_t>(bytes / format.GetBlockAlign())),
          m_step((uint64_t(format.rate) << 32) / uint64_t(m_mixer->m_rate)) {}

    // Remove takes the mixer lock, so a voice being destroyed waits for any block in progress and
    // is never mixed after it is freed.
    ~CVoice() override { m_mixer->Remove(this); }

    int GetSize() const override { return static_cast<int>(m_data.size()); }
    // The range check adds in size_t, so offset + bytes cannot overflow int. The pointer goes
    // straight into the mixed data without the lock, which is why Unlock has nothing to do.
    uint8_t* Lock(int offset, int bytes) override {
        if (offset < 0 || bytes < 0 || size_t(offset) + size_t(bytes) > m_data.size())
            return nullptr;
        return m_data.data() + offset;
    }
    void Unlock(int, int) override {}
    // The offset is rounded down to a whole frame, and a start at or past the end falls back to 0.
    // This keeps m_loopStart below m_frames, so the wrap in MixAs never divides by zero.
    void SetLoopStart(int offset) override {
        std::lock_guard<std::mutex> lock(m_mixer->m_lock);
        const uint32_t frame = static_cast<uint32_t>(std::max(offset, 0) / m_format.GetBlockAlign());
        m_loopStart = frame < m_frames ? frame : 0;
    }
    // A cursor left at the end restarts from 0, so replaying a finished voice starts over, while a
    // stopped voice resumes where it was. An empty voice reports failure and never plays.
    bool Play(bool loop) override {
        std::lock_guard<std::mutex> lock(m_mixer->m_lock);
        if (m_position >= uint64_t(m_frames) << 32)
            m_position = 0;
        m_looping = loop;
        m_playing = m_frames > 0;
        return m_frames == 0;
    }
    void Stop() override {
        std::lock_guard<std::mutex> lock(m_mixer->m_lock);
        m_playing = false;
    }
    void SetCurrentPosition(int offset) override {
        std::lock_guard<std::mutex> lock(m_mixer->m_lock);
        const uint32_t frame = static_cast<uint32_t>(std::max(offset, 0) / m_format.GetBlockAlign());
        m_position = uint64_t(std::min(frame, m_frames)) << 32;
    }
    int GetCurrentPosition() const override {
        std::lock_guard<std::mutex> lock(m_mixer->m_lock);
        return static_cast<int>(std::min<uint64_t>(m_position >> 32, m_frames)) * m_format.GetBlockAlign();
    }
    bool IsPlaying() const override {
        std::lock_guard<std::mutex> lock(m_mixer->m_lock);
        return m_playing;
    }
    // No lock is taken here: MixInto reads only the atomic gains, which UpdateGains publishes.
    void SetVolume(int hundredthsDb) override {
        m_volume = hundredthsDb;
        UpdateGains();
    }
    void SetPan(int hundredthsDb) override {
        m_pan = hundredthsDb;
        UpdateGains();
    }

    // Under the mixer's lock.
    void MixInto(float* acc, int frames) {
        if (!m_playing)
            return;
        const float left = m_gainLeft.load(std::memory_order_relaxed);
        const float right = m_gainRight.load(std::memory_order_relaxed);
        // CreateBuffer admits only 8 or 16 bits, so anything other than 16 here is unsigned 8-bit.
        if (m_format.bits == 16)
            m_format.channels == 2 ? MixAs<S16Stereo>(acc, frames, left, right)
                                   : MixAs<S16Mono>(acc, frames, left, right);
        else
            m_format.channels == 2 ? MixAs<U8Stereo>(acc, frames, left, right)
                                   : MixAs<U8Mono>(acc, frames, left, right);
    }

private:
    // A positive pan attenuates only the left side and a negative pan only the right. With volume
    // -2000 and pan 1000, left = 0.1 × 0.316 ≈ 0.032 and right = 0.1.
    void UpdateGains() {
        const float volume = GainOf(m_volume);
        m_gainLeft.store(volume * (m_pan > 0 ? GainOf(-m_pan) : 1.0f), std::memory_order_relaxed);
        m_gainRight.store(volume * (m_pan < 0 ? GainOf(m_pan) : 1.0f), std::memory_order_relaxed);
    }

    // The loop works on a local copy of the cursor and writes it back once, after the block.
    template <class TFormat> void MixAs(float* acc, int frames, float gainLeft, float gainRight) {
        const uint8_t* data = m_data.data();
        const uint64_t end = uint64_t(m_frames) << 32;
        uint64_t position = m_position;
        int k = 0;
        while (k < frames) {
            // A voice that does not loop stops at its end. The rest of the block gets nothing from
            // it, and its cursor stays at the end so the next Play restarts it.
            if (position >= end) {
                if (!m_looping) {
                    m_playing = false;
                    position = end;
                    break;
                }
                // Past the end: on from the loop start by the overshoot (which is less than one step).
                const uint64_t loopStart = uint64_t(m_loopStart) << 32;
                // For example, with 100 frames, the loop starting at frame 20 and the cursor at
                // 100.25, the cursor continues at 20.25.
                position = loopStart + (position - end) % (end - loopStart);
            }
            const uint32_t frame = static_cast<uint32_t>(position >> 32);
            // The fast path needs a step of exactly one frame and a cursor on a whole frame. count
            // stops at the buffer's end, e.g. 1024 frames wanted from frame 90 of 100 gives 10,
            // and the end check then runs on the next pass.
            if (m_step == kOne && (position & (kOne - 1)) == 0) {
                // Same rate: frame for frame up to the buffer's end or the block's.
                const int count = static_cast<int>(std::min<uint64_t>(uint64_t(frames - k), m_frames - frame));
                float l, r;
                for (int i = 0; i < count; ++i) {
                    TFormat::Get(data, frame + uint32_t(i), l, r);
                    acc[2 * (k + i)] += l * gainLeft;
                    acc[2 * (k + i) + 1] += r * gainRight;
                }
                k += count;
                position += uint64_t(count) << 32;
                continue;
            }
            // At the last frame, the neighbour is the loop start when looping; otherwise the last
            // frame is repeated, so interpolation never reads past the data.
            uint32_t next = frame + 1;
            if (next >= m_frames)
                next = m_looping ? m_loopStart : frame;
            float l0, r0, l1, r1;
            TFormat::Get(data, frame, l0, r0);
            TFormat::Get(data, next, l1, r1);
            // At cursor 5.25, t is 0.25 and the output is 0.75 of frame 5 plus 0.25 of frame 6.
            const float t = float(position & (kOne - 1)) * kFraction;
            acc[2 * k] += (l0 + (l1 - l0) * t) * gainLeft;
            acc[2 * k + 1] += (r0 + (r1 - r0) * t) * gainRight;
            ++k;
            position += m_step;
        }
        m_position = position;
    }

    std::shared_ptr<CMixer> m_mixer;
    SPcmFormat m_format;
    std::vector<uint8_t> m_data;
    uint32_t m_frames;
    uint64_t m_step;
    // Under the mixer's lock.
    uint64_t m_position = 0; // 32.32 fixed point, in frames of this voice
    uint32_t m_loopStart = 0;
    bool m_playing = false;
    bool m_looping = false;
    // Engine thread only; the gains are read by the mixer without the lock.
    int m_volume = 0;
    int m_pan = 0;
    std::atomic<float> m_gainLeft{1.0f};
    std::atomic<float> m_gainRight{1.0f};
};

// A rate that is not positive becomes 44100, because m_step divides by it. The accumulator is
// sized once here, so MixBlock never allocates.
CMixer::CMixer(int deviceRate) : m_rate(deviceRate > 0 ? deviceRate : 44100) {
    m_accumulator.resize(2 * s_blockFrames);
    m_voices.reserve(64);
}

CMixer::~CMixer() = default;

// For example, -1000 gives about 0.316 and -602 about 0.5.
float CMixer::GainOf(int hundredthsDb) {
    if (hundredthsDb <= -10000)
        return 0.0f;
    if (hundredthsDb >= 0)
        return 1.0f;
    return static_cast<float>(std::pow(10.0, hundredthsDb / 2000.0));
}

// The size is rounded down to whole frames: 1001 bytes of 16-bit stereo (4 bytes per frame) gives
// 1000. shared_from_this needs the mixer to be owned by a shared_ptr. The new voice is listed but
// silent until Play.
std::unique_ptr<ISoundBuffer> CMixer::CreateBuffer(const SPcmFormat& format, int bytes) {
    if ((format.channels != 1 && format.channels != 2) || (format.bits != 8 && format.bits != 16) ||
        format.rate <= 0 || bytes < format.GetBlockAlign())
        return nullptr;
    auto voice = std::make_unique<CVoice>(shared_from_this(), format, bytes / format.GetBlockAlign() *
                                                                       format.GetBlockAlign());
    std::lock_guard<std::mutex> lock(m_lock);
    m_voices.push_back(voice.get());
    return voice;
}

void CMixer::Remove(CVoice* voice) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_voices.erase(std::remove(m_voices.begin(), m_voices.end(), voice), m_voices.end());
}

size_t CMixer::GetVoiceCount() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_voices.size();
}

void CMixer::Mix(int16_t* out, int frames) {
    while (frames > 0) {
        const int block = std::min(frames, s_blockFrames);
        MixBlock(out, block);
        out += 2 * block;
        frames -= block;
    }
}

void CMixer::MixBlock(int16_t* out, int frames) {
    // Paused blocks take no lock and leave every cursor alone. Each frame is 4 bytes: two channels
    // of int16.
    if (m_paused.load()) {
        std::memset(out, 0, size_t(frames) * 4);
        return;
    }
    std::lock_guard<std::mutex> lock(m_lock);
    float* acc = m_accumulator.data();
    std::fill(acc, acc + 2 * frames, 0.0f);
    for (CVoice* voice : m_voices)
        voice->MixInto(acc, frames);
    // Rounding is half away from zero: 1.5 gives 2 and -1.5 gives -2.
    for (int i = 0; i < 2 * frames; ++i) {
        const float x = std::clamp(acc[i], -32768.0f, 32767.0f);
        out[i] = static_cast<int16_t>(x < 0 ? x - 0.5f : x + 0.5f);
    }
}

} // namespace orvinta
