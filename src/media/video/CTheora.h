#pragma once
// Ogg Theora as a layer video. A decode thread reads the file in 64 KiB pieces through the Ogg sync layer and
// decodes one frame ahead of the one on screen; the engine thread and the decoder hand frames over under one mutex
// with a condition variable. A partner file named stem + "_m." + extension, when present, is a second Theora video
// whose luma becomes the alpha channel.
#include "media/video/IVideoLayer.h"

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace orvinta {

class CTheora : public IVideoLayer {
public:
    // Opens the mask partner through this factory (the game's file system); empty: no mask is looked for.
    using TFileOpener = std::function<std::shared_ptr<CFile>(const std::string& path)>;

    CTheora();
    ~CTheora() override;
    CTheora(const CTheora&) = delete;
    CTheora& operator=(const CTheora&) = delete;

    void SetFileOpener(TFileOpener opener) { m_opener = std::move(opener); }

    // Fails when the file holds no Theora stream whose three headers decode, or the picture is empty or larger than
    // 8192 pixels a side.
    [[nodiscard]] bool Open(const TSurfaceFactory& factory, std::shared_ptr<CFile> file, bool loop) override;
    bool UpdateFrame(uint32_t now) override;
    bool IsPlaying() const override;
    void SetDelayMargin(int ms) override;
    void SetFinishCallback(TFinishCallback callback) override { m_finish = std::move(callback); }
    std::shared_ptr<ISurface> GetSurface() const override { return m_surface; }
    int GetWidth() const override { return m_width; }
    int GetHeight() const override { return m_height; }
    const std::string& GetError() const override { return m_error; }
    // Stops the decode thread(s) and releases the file; the surface keeps its last frame.
    void Close();

    double GetFrameRate() const { return m_frameRate; }
    bool HasMask() const { return m_maskVideo != nullptr; }
    // The stream frame index now on the surface (-1 before any).
    int64_t GetShownFrame() const { return m_shownFrame; }
    // Frames the decoder skipped without decoding to catch up with the clock.
    int64_t GetDroppedFrames() const;

    // Converts one row of 8-bit Y'CbCr to 32-bit BGRA with full-range coefficients in 16.16 fixed point (luma is
    // not rescaled). cb/cr hold one sample per 2 pixels when chromaShift is 1, one per pixel when 0. alpha may be
    // null (opaque). The vector path gives the same bytes as the scalar one.
    static void ConvertRow(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, const uint8_t* alpha,
                           uint8_t* bgra, int width, int chromaShift);
    static void ConvertRowScalar(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, const uint8_t* alpha,
                                 uint8_t* bgra, int width, int chromaShift);

private:
    struct SDecoder;

    void DecodeLoop();
    // Reads the next piece of the file into the sync layer; false at the end (after looping back when looping).
    bool FeedMore();
    // Next packet of the Theora stream; false when more input is needed.
    bool NextPacket(void* packet);
    // Waits under `lock` until the decoder reached the wanted count or stopped.
    void WaitDecoded(std::unique_lock<std::mutex>& lock);
    void ConvertFrame();
    void StopThread();

    std::unique_ptr<SDecoder> m_dec;
    std::shared_ptr<CFile> m_file;
    std::shared_ptr<ISurface> m_surface;
    TFileOpener m_opener;
    TFinishCallback m_finish;
    std::unique_ptr<CTheora> m_maskVideo;
    std::string m_error;
    bool m_loop = false;
    int m_width = 0;
    int m_height = 0;
    double m_frameRate = 0;
    double m_frameDuration = 0;
    int m_skipLimit = 1;
    int m_delayMargin = -1;

    // Shared with the decode thread under m_lock.
    mutable std::mutex m_lock;
    std::condition_variable m_signal;
    int64_t m_decoded = -1;  // stream frames consumed (decoded or skipped)
    int64_t m_wanted = 0;    // frames the engine asked for
    int64_t m_readyFrame = -1; // stream index of the decoded picture waiting to be shown, -1 when none
    int64_t m_dropped = 0;
    bool m_stopped = false;  // the decoder reached the end (or failed) and ends
    bool m_quit = false;     // the owner asks the decoder to end
    bool m_skipping = false; // dropping frames until the next key frame

    // Engine thread only.
    uint32_t m_start = 0;
    bool m_started = false;
    bool m_finished = false;
    int64_t m_shownFrame = -1;
    std::thread m_thread;
};

} // namespace orvinta
