#pragma once
// The `.mja` video: a 3-byte magic "MJA", a flags byte (bit 0: every frame carries an alpha mask), frames per
// second as a little-endian uint32, then frames to the end of the file. A frame is a little-endian uint32 size
// and a JPEG image of that size, followed (with the mask flag) by the mask's size and a JPEG whose luminance is
// the alpha. The file has no frame count and no index: Open walks it once and notes where each frame starts.
#include "media/video/IVideoLayer.h"

#include <memory>
#include <vector>

namespace orvinta {

class CJpg;

class CMja : public IVideoLayer {
public:
    CMja();
    ~CMja() override;

    // Fails on a wrong magic, a zero frame rate, no complete frame, or a first frame that does not decode. A last
    // frame cut short by the end of the file is left out of the index.
    [[nodiscard]] bool Open(const TSurfaceFactory& factory, std::shared_ptr<CFile> file, bool loop) override;
    // Frame = (now - start) / duration. From the last frame on, a looping video restarts (the next call shows frame
    // 0); otherwise it stops playing and the finish callback runs once.
    bool UpdateFrame(uint32_t now) override;
    bool IsPlaying() const override { return m_duration != 0; }
    void SetFinishCallback(TFinishCallback callback) override { m_finish = std::move(callback); }
    std::shared_ptr<ISurface> GetSurface() const override { return m_surface; }
    int GetWidth() const override;
    int GetHeight() const override;
    const std::string& GetError() const override { return m_error; }

    size_t GetFrameCount() const { return m_frames.size(); }
    bool HasMask() const { return m_hasMask; }
    // Frame duration in ms (1000 / fps); 0 once a video that does not loop has ended.
    uint32_t GetFrameDuration() const { return m_duration; }
    // The frame shown now, or -1 before any.
    int GetShownFrame() const { return m_shown; }

private:
    struct SFrame {
        int64_t offset;     // where the colour JPEG starts
        uint32_t colorSize; // bytes of the colour JPEG
        uint32_t maskSize;  // bytes of the mask JPEG (0 without masks)
    };

    // Reads and decodes frame i into the surface; false (with m_error set) when it cannot.
    bool ShowFrame(size_t index);
    void Finish();

    std::shared_ptr<CFile> m_file;
    std::shared_ptr<ISurface> m_surface;
    std::unique_ptr<CJpg> m_jpeg;
    bool m_loop = false;
    bool m_hasMask = false;
    std::vector<SFrame> m_frames;
    uint32_t m_duration = 0;
    uint32_t m_start = 0;
    bool m_started = false;
    int m_shown = -1;
    std::vector<uint8_t> m_color;
    std::vector<uint8_t> m_mask;
    TFinishCallback m_finish;
    std::string m_error;
};

} // namespace orvinta
