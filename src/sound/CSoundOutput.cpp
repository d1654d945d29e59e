/*
 * Builds the three kinds of mixing output and drives lockstep mixing. A device output hands the
 * mixer to the device callback. A lockstep output turns the engine clock into a count of frames to
 * mix on each Advance and may append the samples to a raw file.
 */
#include "sound/CSoundOutput.h"

#include "platform/IAudioOutput.h"

#include <cstdlib>

namespace orvinta {

std::unique_ptr<CSoundOutput> CSoundOutput::OpenDevice(std::string& error) {
    std::unique_ptr<IAudioOutput> device = OpenSdlAudioOutput(error);
    // Without a device the output becomes a lockstep output that discards its samples.
    if (!device)
        return OpenLockstep({});
    std::unique_ptr<CSoundOutput> output(new CSoundOutput());
    output->m_mixer = std::make_shared<CMixer>(device->GetRate());
    std::shared_ptr<CMixer> mixer = output->m_mixer;
    // The callback holds its own shared pointer, so the mixer lives as long as the device may call
    // it.
    device->Start([mixer](int16_t* out, int frames) { mixer->Mix(out, frames); });
    output->m_device = std::move(device);
    return output;
}

std::unique_ptr<CSoundOutput> CSoundOutput::OpenLockstep(const std::string& rawFile, int rate) {
    std::unique_ptr<CSoundOutput> output(new CSoundOutput());
    output->m_mixer = std::make_shared<CMixer>(rate);
    // Two int16 samples per stereo frame, enough for one block of at most `s_blockFrames`.
    output->m_scratch.resize(2 * CMixer::s_blockFrames);
    if (!rawFile.empty()) {
        // If the file cannot be opened the failure is reported and the output keeps mixing,
        // discarding the samples.
        output->m_file = std::fopen(rawFile.c_str(), "wb");
        if (!output->m_file)
            std::fprintf(stderr, "orvinta: cannot write the sound output to %s\n", rawFile.c_str());
    }
    return output;
}

std::unique_ptr<CSoundOutput> CSoundOutput::OpenHeadless() {
    const char* driver = std::getenv("SDL_AUDIODRIVER");
    if (driver && std::string(driver) == "disk") {
        const char* file = std::getenv("SDL_DISKAUDIOFILE");
        return OpenLockstep(file && *file ? file : "sdlaudio.raw");
    }
    return OpenLockstep({});
}

CSoundOutput::~CSoundOutput() {
    if (m_device)
        m_device->Stop(); // the device thread lets go of the mixer before anything else goes away
    if (m_file)
        std::fclose(m_file);
}

void CSoundOutput::Flush() {
    if (m_file)
        std::fflush(m_file);
}

void CSoundOutput::Advance(uint32_t now) {
    if (m_device)
        return;
    if (!m_started) {
        // The first call only fixes the origin and mixes nothing.
        m_started = true;
        m_origin = now;
        return;
    }
    // Frames are counted from the first call, so fractions of a frame per engine frame never drift.
    const uint64_t elapsed = uint32_t(now - m_origin);
    const uint64_t due = elapsed * uint64_t(m_mixer->GetRate()) / 1000;
    while (m_mixedFrames < due) {
        const int frames = static_cast<int>(std::min<uint64_t>(due - m_mixedFrames, CMixer::s_blockFrames));
        m_mixer->Mix(m_scratch.data(), frames);
        if (m_file)
            std::fwrite(m_scratch.data(), 4, static_cast<size_t>(frames), m_file);
        m_mixedFrames += uint64_t(frames);
    }
}

} // namespace orvinta
