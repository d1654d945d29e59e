#pragma once
// The `video` tag. With an `id` it plays an `.mja` or Ogg Theora file as a layer of the tree (the layer counts as
// changed while the video plays, and its draw first brings the surface up to the frame due); without one it plays
// a movie over the whole game screen, letterboxed, and the scenario waits in VideoWait until it ends or, when
// `skip` allows, a click ends it. A video that ends by itself runs the block `setonvideofinish` registered for its
// id through the engine's layer events, and is announced to the finish sink.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "script/CScriptBlock.h"

namespace orvinta {

class CLayerTags;
class CTagTable;
class CVideo;
class ILayerVideo;
class IDisplayObject;
class ISoundDevice;

class CVideoTags {
public:
    // Receives the layer id of a video that ended by itself ("" for the full-window movie).
    using TFinishSink = std::function<void(const std::string& id)>;

    CVideoTags(CLayerTags& layers, int gameWidth, int gameHeight);
    ~CVideoTags();
    CVideoTags(const CVideoTags&) = delete;
    CVideoTags& operator=(const CVideoTags&) = delete;

    CLayerTags& GetLayers() { return m_layers; }
    // The sound device movies play their sound through (empty: movies play silent, on the engine clock).
    void SetSoundDevice(std::shared_ptr<ISoundDevice> device) { m_device = std::move(device); }
    const std::shared_ptr<ISoundDevice>& GetSoundDevice() const { return m_device; }
    void SetFinishSink(TFinishSink sink) { m_finishSink = std::move(sink); }
    // Movie volume 0..1000 (s.videovol), applied to the playing movie at once.
    void SetMovieVolume(int volume);

    // Steps the full-window movie to `now`; the engine calls it once per frame.
    void Update(uint32_t now);
    // True when the layer `id` has no video playing (finished, deleted, never made).
    bool IsVideoFinished(const std::string& id) const;
    bool IsMoviePlaying() const;
    // A click (decide) or right click (cancel) during the movie: ends it when its `skip` allows. True when it did.
    bool SkipMovie(bool decide, bool cancel);

    // The block `setonvideofinish` registered for a video layer id (an empty block removes it).
    void SetFinishBlock(const std::string& id, CScriptBlock block);
    const std::map<std::string, CScriptBlock>& GetFinishBlocks() const { return m_finishBlocks; }

    // Starts the layer form; reports through the engine when it cannot.
    void StartLayerVideo(const CScriptBlock& block, bool raw);
    void StartMovie(const CScriptBlock& block);

private:
    void EndMovie();
    void Announce(const std::string& id);

    CLayerTags& m_layers;
    int m_gameWidth;
    int m_gameHeight;
    std::shared_ptr<ISoundDevice> m_device;
    TFinishSink m_finishSink;
    // Videos by layer id; the layer holds the player, this only watches it.
    class CLayerVideoPlayer;
    std::map<std::string, std::weak_ptr<CLayerVideoPlayer>> m_videos;
    std::map<std::string, CScriptBlock> m_finishBlocks;
    std::unique_ptr<CVideo> m_movie;
    std::vector<std::shared_ptr<IDisplayObject>> m_movieLayers; // the black screen, then the picture
    std::shared_ptr<IDisplayObject> m_moviePicture;
    int m_movieSkip = 1;
    int m_movieVolume = 1000;
    bool m_movieEnded = false;
    // Posted finish announcements check this, so that none reaches tags that are gone.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

void TagVideo(CVideoTags& tags, const CScriptBlock& block, bool raw);
void TagSetOnVideoFinish(CVideoTags& tags, const CScriptBlock& block, bool raw);
void TagDelOnVideoFinish(CVideoTags& tags, const CScriptBlock& block, bool raw);

// Registers `video`, `setonvideofinish` and `delonvideofinish` over the engine's placeholders.
void RegisterVideoTags(CTagTable& table, CVideoTags& tags);

} // namespace orvinta
