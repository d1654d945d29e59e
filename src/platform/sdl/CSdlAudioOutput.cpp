/*
 * Plays sound through an SDL audio device whose callback asks an installed render function for
 * interleaved 16-bit stereo frames. OpenSdlAudioOutput initialises the subsystem and opens the
 * device, which stays silent until Start installs the renderer under the device lock and unpauses
 * it; Stop pauses first and then clears the renderer.
 */
#include "platform/IAudioOutput.h"

#include <SDL2/SDL.h>

#include <cstring>

namespace orvinta {

namespace {

class CSdlAudioOutput final : public IAudioOutput {
public:
    // Stop detaches the renderer before the device closes; the audio subsystem is quit only when
    // Open initialised it.
    ~CSdlAudioOutput() override {
        Stop();
        if (m_device != 0)
            SDL_CloseAudioDevice(m_device);
        if (m_initialised)
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }

    bool Open(std::string& error) {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            error = SDL_GetError();
            return false;
        }
        m_initialised = true;
        SDL_AudioSpec want{};
        want.freq = 44100;
        want.format = AUDIO_S16SYS;
        want.channels = 2;
        // About 12 ms at 44.1 kHz: a sound started by a tag reaches the speakers within two blocks (the one being
        // played and the one the callback fills), well under 50 ms, and the device thread still has slack.
        want.samples = 512;
        want.callback = &CSdlAudioOutput::Callback;
        want.userdata = this;
        SDL_AudioSpec have{};
        // Only the rate may differ from the request; the rate and block size the device really
        // uses are read back from `have`.
        m_device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
        if (m_device == 0) {
            error = SDL_GetError();
            return false;
        }
        m_rate = have.freq;
        m_blockFrames = have.samples;
        return true;
    }

    int GetRate() const override { return m_rate; }
    int GetBlockFrames() const override { return m_blockFrames; }

    void Start(TRender render) override {
        SDL_LockAudioDevice(m_device);
        m_render = std::move(render);
        SDL_UnlockAudioDevice(m_device);
        SDL_PauseAudioDevice(m_device, 0);
    }

    void Stop() override {
        if (m_device == 0)
            return;
        SDL_PauseAudioDevice(m_device, 1);
        SDL_LockAudioDevice(m_device);
        m_render = nullptr;
        SDL_UnlockAudioDevice(m_device);
    }

private:
    static void Callback(void* user, Uint8* stream, int bytes) {
        auto* self = static_cast<CSdlAudioOutput*>(user);
        // Each frame is two 16-bit samples, 4 bytes, so a 2048-byte buffer asks for 512 frames;
        // with no renderer the buffer is zeroed.
        if (self->m_render)
            self->m_render(reinterpret_cast<int16_t*>(stream), bytes / 4);
        else
            std::memset(stream, 0, static_cast<size_t>(bytes));
    }

    bool m_initialised = false;
    SDL_AudioDeviceID m_device = 0;
    int m_rate = 44100;
    int m_blockFrames = 512;
    TRender m_render;
};

} // namespace

std::unique_ptr<IAudioOutput> OpenSdlAudioOutput(std::string& error) {
    auto output = std::make_unique<CSdlAudioOutput>();
    if (!output->Open(error))
        return nullptr;
    return output;
}

} // namespace orvinta
