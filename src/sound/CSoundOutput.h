#pragma once
// Where the mixed sound goes. With an audio device the device thread pulls blocks from the mixer. Without one
// (no device, or the headless runner) the mixer runs in lockstep with the engine's clock: each frame mixes exactly
// the audio of the time that has passed, so sounds end, fades progress and completion events fire at the same
// clock values in every run. In lockstep the output is discarded or, for SDL_AUDIODRIVER=disk, appended to
// SDL_DISKAUDIOFILE (default "sdlaudio.raw") as raw signed 16-bit little-endian stereo, the format of SDL's own
// disk driver.
#include "media/sound/CMixer.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace orvinta {

class IAudioOutput;

class CSoundOutput {
public:
    static constexpr int s_lockstepRate = 44100;

    // Opens the system's audio device; when there is none, falls back to a silent lockstep output and describes
    // why in `error`.
    static std::unique_ptr<CSoundOutput> OpenDevice(std::string& error);
    // A lockstep output; `rawFile` empty discards the samples.
    static std::unique_ptr<CSoundOutput> OpenLockstep(const std::string& rawFile, int rate = s_lockstepRate);
    // The lockstep output the headless runner uses, chosen by SDL_AUDIODRIVER and SDL_DISKAUDIOFILE.
    static std::unique_ptr<CSoundOutput> OpenHeadless();

    ~CSoundOutput();
    CSoundOutput(const CSoundOutput&) = delete;
    CSoundOutput& operator=(const CSoundOutput&) = delete;

    const std::shared_ptr<CMixer>& GetMixer() const { return m_mixer; }
    bool IsLockstep() const { return m_device == nullptr; }
    // Lockstep: mixes the audio from the previous call's time to `now` (ms). Does nothing with a device.
    void Advance(uint32_t now);
    // Pushes what has been written to the output file to the operating system.
    void Flush();
    // Frames mixed in lockstep so far.
    uint64_t GetMixedFrames() const { return m_mixedFrames; }

private:
    CSoundOutput() = default;

    std::shared_ptr<CMixer> m_mixer;
    std::unique_ptr<IAudioOutput> m_device;
    std::FILE* m_file = nullptr;
    bool m_started = false;
    uint32_t m_origin = 0;
    uint64_t m_mixedFrames = 0;
    std::vector<int16_t> m_scratch;
};

} // namespace orvinta
