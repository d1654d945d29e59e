#pragma once
// The full-window movie: any container and codec the FFmpeg libraries installed with the engine can read (Ogg
// Theora, MPEG-1/2, MPEG-4, H.264, WMV, ...). A decode thread demuxes through our file objects (so movies inside
// packs play too), converts pictures to 32-bit BGRA at the movie's size and audio to signed 16-bit stereo. The
// engine thread shows the picture due now and streams the audio into a looping buffer of the sound device.
// With audio, the audio clock is the master and late pictures are dropped; without audio (or without a device)
// the engine clock is. Each update waits for the decoder until the picture due now is known, so that the same
// clock readings give the same frames on every run.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace orvinta {

class CFile;
class ISoundBuffer;
class ISoundDevice;
class ISurface;

class CVideo {
public:
    using TSurfaceFactory = std::function<std::shared_ptr<ISurface>()>;
    using TFinishCallback = std::function<void()>;

    CVideo();
    ~CVideo();
    CVideo(const CVideo&) = delete;
    CVideo& operator=(const CVideo&) = delete;

    // Opens the file and starts decoding. `device` may be empty: the audio track is then decoded and dropped.
    // volume is 0..1000. Returns true on FAILURE with `error` saying why (no video stream, unknown codec, ...).
    [[nodiscard]] bool Open(std::shared_ptr<CFile> file, const TSurfaceFactory& factory,
                            std::shared_ptr<ISoundDevice> device, int volume, std::string& error);
    // Shows the picture due at `now` and refills the audio buffer. Returns true when the surface changed.
    bool UpdateFrame(uint32_t now);
    bool IsPlaying() const { return m_playing; }
    // Ends playback at once (a click skipping the movie): no finish callback.
    void Stop();
    void SetVolume(int volume);
    void SetFinishCallback(TFinishCallback callback) { m_finish = std::move(callback); }

    std::shared_ptr<ISurface> GetSurface() const { return m_surface; }
    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }
    bool HasAudio() const { return m_audioStream >= 0; }
    const std::string& GetError() const { return m_error; }
    // Pictures shown and pictures passed over because their time had gone.
    int64_t GetShownFrames() const { return m_shown; }
    int64_t GetDroppedFrames() const { return m_dropped; }
    // Presentation time (ms) of the picture on screen; the master clock position at the last update.
    int64_t GetShownTime() const { return m_shownTime; }
    int64_t GetClock() const { return m_clock; }
    // Audio frames (stereo samples) handed to the device so far.
    int64_t GetAudioFramesWritten() const { return m_audioWritten; }
    int GetAudioRate() const { return m_audioRate; }

private:
    struct SState;
    struct SPicture {
        int64_t time = 0; // ms from the start of the movie
        std::vector<uint8_t> pixels;
    };

    void DecodeLoop();
    void StopThread();
    void RefillAudio();
    int64_t AudioClock() const;
    void Finish();

    std::unique_ptr<SState> m_state;
    std::shared_ptr<CFile> m_file;
    std::shared_ptr<ISurface> m_surface;
    std::shared_ptr<ISoundDevice> m_device;
    std::unique_ptr<ISoundBuffer> m_buffer;
    TFinishCallback m_finish;
    std::string m_error;
    int m_width = 0;
    int m_height = 0;
    int m_videoStream = -1;
    int m_audioStream = -1;
    int m_audioRate = 0;
    int m_volume = 1000;

    // Shared with the decode thread under m_lock.
    std::mutex m_lock;
    std::condition_variable m_signal;
    std::deque<SPicture> m_pictures;
    std::vector<std::vector<uint8_t>> m_spare; // picture buffers to reuse
    std::deque<int16_t> m_audio;              // interleaved stereo waiting for the device
    bool m_endOfFile = false;
    bool m_quit = false;
    std::thread m_thread;

    // Engine thread only.
    bool m_playing = false;
    bool m_started = false;
    uint32_t m_start = 0;
    int64_t m_clock = 0;
    int64_t m_shown = 0;
    int64_t m_dropped = 0;
    int64_t m_shownTime = -1;
    int64_t m_audioWritten = 0;
    int m_bufferBytes = 0;
    int m_writeOffset = 0;       // where the next audio bytes go in the looping buffer
    int m_lastCursor = 0;        // play cursor at the previous refill
    int64_t m_playedBytes = 0;   // bytes the cursor has passed since the start
    int64_t m_totalWritten = 0;  // bytes written into the buffer since the start (sound and silence)
    std::vector<std::pair<int64_t, int64_t>> m_silence; // silence written while the decoder was behind
    int64_t m_audioEndBytes = -1; // once the last audio is written: the byte count at which it has all played
};

} // namespace orvinta
