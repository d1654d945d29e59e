#pragma once
// The audio device as the sound subsystem sees it: one output of signed 16-bit interleaved stereo at the device's
// rate, pulled block by block from a render function on the device's own thread. The render function must not
// block for long or allocate; the sound mixer fulfils that.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace orvinta {

class IAudioOutput {
public:
    // Fills `frames` stereo frames; runs on the device thread.
    using TRender = std::function<void(int16_t* out, int frames)>;
    virtual ~IAudioOutput() = default;
    virtual int GetRate() const = 0;
    // Frames per block the device asks for.
    virtual int GetBlockFrames() const = 0;
    // Starts pulling from `render` (set once, before the first block).
    virtual void Start(TRender render) = 0;
    // Stops pulling; after it returns `render` is not called again.
    virtual void Stop() = 0;
};

// Opens the system's audio device through SDL (the driver SDL_AUDIODRIVER names; "disk" writes the output to
// SDL_DISKAUDIOFILE), signed 16-bit stereo at the rate the device prefers, or 44100 Hz when it has no
// preference. Null with a reason in `error` when there is no device.
std::unique_ptr<IAudioOutput> OpenSdlAudioOutput(std::string& error);

} // namespace orvinta
