#pragma once
// A video drawn as a layer of the tree: it owns the surface it draws into and brings that surface up to the frame
// due at the time it is given. Two formats implement it: `.mja` (JPEG frames, CMja) and Ogg Theora (CTheora).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace orvinta {

class CFile;
class ISurface;

class IVideoLayer {
public:
    // Makes the surface a video draws into (the renderer's kind of surface).
    using TSurfaceFactory = std::function<std::shared_ptr<ISurface>()>;
    // Runs once when a video that does not loop has shown its last frame, or when decoding fails for good.
    using TFinishCallback = std::function<void()>;

    virtual ~IVideoLayer() = default;

    // Reads the file's header (and, for `.mja`, its frame index) and shows the first frame. The file object is kept
    // and read from later; it must be open. Returns true on FAILURE (not this format, or unreadable).
    [[nodiscard]] virtual bool Open(const TSurfaceFactory& factory, std::shared_ptr<CFile> file, bool loop) = 0;
    // Brings the surface up to the frame due at `now` (milliseconds of the engine clock; the first call starts the
    // video). Returns true when the surface's pixels changed.
    virtual bool UpdateFrame(uint32_t now) = 0;
    virtual bool IsPlaying() const = 0;
    // How late (ms) a Theora video may fall before it skips to a key frame; -1 never skips. No effect for `.mja`.
    virtual void SetDelayMargin(int /*ms*/) {}
    virtual void SetFinishCallback(TFinishCallback callback) = 0;

    // The surface the frames are drawn into (valid after a successful Open).
    virtual std::shared_ptr<ISurface> GetSurface() const = 0;
    virtual int GetWidth() const = 0;
    virtual int GetHeight() const = 0;
    // Why the video stopped early (a frame that fails to decode, a broken stream); empty while all is well.
    virtual const std::string& GetError() const = 0;
};

} // namespace orvinta
