#pragma once
// Plays one decoded sound on the audio output through one device buffer: a static buffer that holds the whole
// sound (buffer length -1), or a ring of two halves that the engine refills from the sound once per frame.
#include "media/sound/ISound.h"
#include "media/sound/ISoundDevice.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace orvinta {

class ISoundPlayer {
public:
    using TCompletion = std::function<void()>;
    virtual ~ISoundPlayer() = default;
    // Returns true on FAILURE. bufferMs: -1 static buffer, below 1 two seconds per half, else that per half.
    [[nodiscard]] virtual bool Open(std::shared_ptr<ISound> sound, int bufferMs) = 0;
    virtual void Close() = 0;
    virtual void Update() = 0;
    // Returns true on FAILURE.
    [[nodiscard]] virtual bool Play(bool loop) = 0;
    virtual void Stop() = 0;
    // 0 stopped, 1 playing once, 2 playing looped.
    virtual int IsPlaying() const = 0;
    virtual uint32_t GetStartTime() const = 0;
    virtual int GetVolume() const = 0;
    virtual int GetPan() const = 0;
    virtual const TCompletion& GetCompletion() const = 0;
    virtual void SetVolume(int volume) = 0;
    virtual void SetPan(int pan) = 0;
    virtual void SetCompletion(TCompletion completion) = 0;
    virtual void ClearCompletion() = 0;
};

// Volume 0..1000 as hundredths of a decibel: 1000 and above 0, 0 and below -10000, else 2000 x log10(v / 1000).
int VolumeToHundredthsDb(int volume);
// Pan -1000..1000 as hundredths of a decibel of attenuation on the other side (negative: the right side is
// attenuated, positive: the left side).
int PanToHundredthsDb(int pan);

class CSoundPlayer final : public ISoundPlayer {
public:
    // The clock gives the engine's milliseconds for the start time.
    CSoundPlayer(std::shared_ptr<ISoundDevice> device, std::function<uint32_t()> clock);
    ~CSoundPlayer() override;

    [[nodiscard]] bool Open(std::shared_ptr<ISound> sound, int bufferMs) override;
    void Close() override;
    void Update() override;
    [[nodiscard]] bool Play(bool loop) override;
    void Stop() override;
    int IsPlaying() const override { return m_state; }
    uint32_t GetStartTime() const override { return m_startTime; }
    int GetVolume() const override { return m_volume; }
    int GetPan() const override { return m_pan; }
    const TCompletion& GetCompletion() const override { return m_completion; }
    void SetVolume(int volume) override;
    void SetPan(int pan) override;
    void SetCompletion(TCompletion completion) override { m_completion = std::move(completion); }
    void ClearCompletion() override { m_completion = nullptr; }

    bool IsStatic() const { return m_static; }
    int GetHalfSize() const { return m_halfSize; }
    int GetEndCountdown() const { return m_endCountdown; }

private:
    // Fills [offset, offset + bytes) from the sound. Returns false when the sound could not be read at all.
    bool Fill(int offset, int bytes);
    void End();

    std::shared_ptr<ISoundDevice> m_device;
    std::function<uint32_t()> m_clock;
    std::unique_ptr<ISoundBuffer> m_buffer;
    SPcmFormat m_format;
    int m_halfSize = 0;
    int m_state = 0;
    uint32_t m_startTime = 0;
    int m_volume = 1000;
    int m_pan = 0;
    TCompletion m_completion;
    std::shared_ptr<ISound> m_sound;
    bool m_static = false;
    bool m_looping = false;
    int m_nextHalf = 0;
    int m_lastCursor = 0;
    int m_endCountdown = 0;
};

// Silence for the keep-alive player: 44100 Hz, 16 bits, stereo, one second; every read is a full read of zeros.
class CSilence final : public ISound {
public:
    [[nodiscard]] bool Open(std::shared_ptr<CFile>) override { return false; }
    void LoadToMemory() override {}
    int Read(void* buffer, int bytes) override;
    void Rewind() override {}
    int GetSampleRate() const override { return 44100; }
    int GetBitsPerSample() const override { return 16; }
    int GetChannels() const override { return 2; }
    int GetDataSize() const override { return 176400; }
    int GetLoopDataSize() const override { return 0; }
};

class ISoundPlayerFactory {
public:
    virtual ~ISoundPlayerFactory() = default;
    virtual std::shared_ptr<ISoundPlayer> Create() = 0;
};

// Makes players on one device. The first player made also starts the process's silent keep-alive player, which
// keeps the output running so the first real sound starts without a device start-up gap; it lives as long as the
// factory.
class CSoundPlayerFactory final : public ISoundPlayerFactory {
public:
    CSoundPlayerFactory(std::shared_ptr<ISoundDevice> device, std::function<uint32_t()> clock);
    std::shared_ptr<ISoundPlayer> Create() override;
    // Refills the keep-alive player; called once per frame with the other players.
    void Update();

private:
    std::shared_ptr<ISoundDevice> m_device;
    std::function<uint32_t()> m_clock;
    std::shared_ptr<CSoundPlayer> m_silence;
};

} // namespace orvinta
