// The `video` tag: layer videos (`.mja`, Ogg Theora) in the tree and the full-window movie.
#include "display/tags/VideoTags.h"

#include <algorithm>

#include "display/DisplayMessages.h"
#include "display/tags/LayerTags.h"
#include "display/tree/CScene.h"
#include "encoding/TextMode.h"
#include "engine/COrvinta.h"
#include "engine/COrvintaVariables.h"
#include "engine/CTagTable.h"
#include "engine/TagParams.h"
#include "fs/COrvintaPackFile.h"
#include "media/video/CMja.h"
#include "media/video/CTheora.h"
#include "media/video/CVideo.h"
#include "render/IGraphicsRenderer.h"

namespace orvinta {

namespace {

// A game-data file (loose or in a pack), or null.
std::shared_ptr<CFile> OpenGameFile(const std::string& name) {
    // An empty name yields null at once, without creating a pack file.
    if (name.empty())
        return nullptr;
    auto file = std::make_shared<COrvintaPackFile>();
    file->SetEncoding(GetTextMode());
    // Open reports failure with a nonzero result here, so the file is handed back only when Open
    // returns zero.
    if (file->Open(name))
        return nullptr;
    return file;
}

} // namespace

// A layer video as its layer sees it: the engine's frame step and each draw bring the surface to the frame due on
// the engine clock (the first draw starts the video). New pixels in the same surface are a change of the image
// layer's appearance, so its prepared (scaled) copy is made again.
class CVideoTags::CLayerVideoPlayer final : public ILayerVideo {
public:
    // The image is held weakly: if the image layer is gone, a new frame is still decoded but no
    // dirty mark is set.
    CLayerVideoPlayer(std::unique_ptr<IVideoLayer> video, COrvinta& engine, std::weak_ptr<ILayer> image)
        : m_video(std::move(video)), m_engine(engine), m_image(std::move(image)) {}
    // A draw steps the video to the engine's current time, so a draw between frame steps still
    // shows the frame due now.
    void RenderFrame() override { Step(m_engine.GetNow()); }
    bool IsPlaying() const override { return m_video->IsPlaying(); }
    void Step(uint32_t now) {
        // UpdateFrame is true only when new pixels were written, so a layer whose frame did not
        // change is not prepared again.
        if (m_video->UpdateFrame(now)) {
            if (std::shared_ptr<ILayer> image = m_image.lock())
                image->AddDirty(kDirtyAppearance);
        }
    }

private:
    std::unique_ptr<IVideoLayer> m_video;
    COrvinta& m_engine;
    std::weak_ptr<ILayer> m_image;
};

namespace {

// The full-window movie's layer: the movie is stepped by the engine's frame, the layer only counts as changed
// while it plays.
class CMovieFrames final : public ILayerVideo {
public:
    // A reference, not ownership: the CVideo stays in m_movie, and EndMovie clears the movie
    // layers before it resets the movie.
    explicit CMovieFrames(const CVideo& movie) : m_movie(movie) {}
    // Nothing to step here, since Update steps the movie itself.
    void RenderFrame() override {}
    bool IsPlaying() const override { return m_movie.IsPlaying(); }

private:
    const CVideo& m_movie;
};

} // namespace

CVideoTags::CVideoTags(CLayerTags& layers, int gameWidth, int gameHeight)
    : m_layers(layers), m_gameWidth(gameWidth), m_gameHeight(gameHeight) {}

CVideoTags::~CVideoTags() {
    // Ending the movie takes its layers out of the scene before the members go.
    EndMovie();
}

void CVideoTags::Announce(const std::string& id) {
    // Finishing happens inside a draw or a frame step: the event runs from the engine's posted callbacks.
    m_layers.GetEngine().Post([this, id, alive = std::weak_ptr<bool>(m_alive)] {
        if (alive.expired())
            return;
        if (const auto it = m_finishBlocks.find(id); it != m_finishBlocks.end()) {
            const CScriptBlock block = it->second; // the handler may replace its own registration
            m_layers.GetEngine().OnLayerEvent(0, true, block);
        }
        // The finish sink gets the layer id, or an empty id for the full-window movie (see
        // StartMovie).
        if (m_finishSink)
            m_finishSink(id);
    });
}

void CVideoTags::SetMovieVolume(int volume) {
    // For example, 1500 becomes 1000 and -5 becomes 0.
    m_movieVolume = std::clamp(volume, 0, 1000);
    if (m_movie)
        m_movie->SetVolume(m_movieVolume);
}

bool CVideoTags::IsVideoFinished(const std::string& id) const {
    // An id never started counts as finished, as does a player that is gone or no longer playing.
    const auto it = m_videos.find(id);
    if (it == m_videos.end())
        return true;
    const std::shared_ptr<ILayerVideo> video = it->second.lock();
    if (!video || !video->IsPlaying())
        return true;
    // The layer must still be the one showing this video (not deleted or replaced).
    std::shared_ptr<ILayer> layer = m_layers.GetRoot()->Find(id);
    auto* own = dynamic_cast<COrvintaLayer*>(layer.get());
    // A layer of another kind, or one now holding a different player, counts as finished: its
    // video was replaced or deleted.
    return !own || own->GetVideo() != video;
}

bool CVideoTags::IsMoviePlaying() const {
    return m_movie && m_movie->IsPlaying();
}

void CVideoTags::SetFinishBlock(const std::string& id, CScriptBlock block) {
    // A block with an empty name, as `delonvideofinish` passes, removes the registration instead
    // of storing it.
    if (block.GetName().empty())
        m_finishBlocks.erase(id);
    else
        m_finishBlocks[id] = std::move(block);
}

void CVideoTags::Update(uint32_t now) {
    // Step the layer videos; forget those whose layer is gone.
    for (auto it = m_videos.begin(); it != m_videos.end();) {
        if (std::shared_ptr<CLayerVideoPlayer> player = it->second.lock()) {
            if (player->IsPlaying())
                player->Step(now);
            ++it;
        } else {
            it = m_videos.erase(it);
        }
    }
    if (m_movie) {
        // The volume is read from `s.videovol` every frame, so a change in the variable reaches
        // the playing movie.
        const int volume = m_layers.GetEngine().GetVariables().GetInt("s.videovol");
        if (volume != m_movieVolume)
            SetMovieVolume(volume);
        if (m_movie->UpdateFrame(now) && m_moviePicture)
            m_moviePicture->AddDirty(kDirtyAppearance); // new pixels in the same surface: draw them again
        // The finish callback only sets m_movieEnded; the movie is torn down here, after
        // UpdateFrame has returned.
        if (m_movieEnded)
            EndMovie();
    }
}

void CVideoTags::EndMovie() {
    // It also runs with no movie; resetting m_movieEnded keeps a later movie from ending on an old
    // flag.
    if (CScene* scene = m_layers.GetScene()) {
        for (const std::shared_ptr<IDisplayObject>& object : m_movieLayers)
            scene->RemoveObject(CScene::kTopLevel, object.get());
    }
    m_movieLayers.clear();
    m_moviePicture.reset();
    m_movie.reset();
    m_movieEnded = false;
}

bool CVideoTags::SkipMovie(bool decide, bool cancel) {
    // Returns true only when it ended the movie; with skip 2, a click alone (decide true, cancel
    // false) leaves it playing.
    if (!IsMoviePlaying())
        return false;
    // skip 1: a click (or skipping) ends the movie; 2: a right click does.
    if (!((m_movieSkip == 1 && decide) || (m_movieSkip == 2 && cancel)))
        return false;
    m_movie->Stop();
    EndMovie();
    return true;
}

void CVideoTags::StartLayerVideo(const CScriptBlock& block, bool raw) {
    COrvinta& engine = m_layers.GetEngine();
    const std::string& id = block.GetParameter("id");
    const std::string& name = block.GetParameter("file");
    // The name is tried as given, then with `.mja`, then with `.ogv`; the first file that opens is
    // used.
    std::shared_ptr<CFile> file = OpenGameFile(name);
    if (!file)
        file = OpenGameFile(name + ".mja");
    if (!file)
        file = OpenGameFile(name + ".ogv");
    if (!file) {
        engine.LogBlock(1, block, kMsgVideoNotFound);
        return;
    }
    const bool loop = block.HasParameter("loop") && block.GetParameter("loop") != "0";
    std::shared_ptr<IGraphicsRenderer> renderer = m_layers.GetRenderer();
    const IVideoLayer::TSurfaceFactory factory = [renderer] { return renderer->CreateSurface(); };
    std::unique_ptr<IVideoLayer> video;
    // The decoder does not follow the extension: CMja is tried first and CTheora only when CMja
    // fails to open; zero from Open means success.
    if (auto mja = std::make_unique<CMja>(); !mja->Open(factory, file, loop)) {
        video = std::move(mja);
    } else {
        auto theora = std::make_unique<CTheora>();
        // Theora opens any further files it needs through the same game-file lookup.
        theora->SetFileOpener([](const std::string& path) { return OpenGameFile(path); });
        if (!theora->Open(factory, file, loop))
            video = std::move(theora);
    }
    if (!video) {
        engine.LogBlock(1, block, kMsgVideoUnsupported);
        return;
    }
    // Without `delaymargin` the decoder keeps its own margin.
    if (block.HasParameter("delaymargin"))
        video->SetDelayMargin(ParamInt(block, "delaymargin"));
    std::shared_ptr<ILayer> image = renderer->CreateLayer();
    if (!image) {
        engine.LogBlock(1, block, kMsgVideoUnsupported);
        return;
    }
    // The anchor is the centre of the video frame.
    image->SetAnchorX(float(video->GetWidth()) * 0.5f);
    image->SetAnchorY(float(video->GetHeight()) * 0.5f);
    image->SetSurface(video->GetSurface());
    // The callback captures this; the weak guard in Announce covers the posted event if the tags
    // are gone by then.
    video->SetFinishCallback([this, id] { Announce(id); });
    auto player = std::make_shared<CLayerVideoPlayer>(std::move(video), engine, image);
    auto layer = std::make_shared<COrvintaLayer>(renderer, GetTextMode(), m_layers.GetServices());
    layer->SetLayerContent(image);
    layer->SetVideo(player);
    const std::shared_ptr<COrvintaLayer>& root = m_layers.GetRoot();
    // An existing layer under this id is removed first, so the new video layer replaces it.
    if (root->Find(id))
        (void)root->SetChild(id, nullptr);
    if (!root->SetChild(id, layer)) {
        engine.LogBlock(1, block, kMsgLayerNotFound);
        return;
    }
    // Only a weak reference is kept; the layer owns the player through SetVideo.
    m_videos[id] = player;
    if (!raw) {
        // The records for this id become just this tag, so a restored save replays the video.
        m_layers.EraseRecords(id);
        m_layers.GetRecords()[id] = {block};
    }
}

void CVideoTags::StartMovie(const CScriptBlock& block) {
    COrvinta& engine = m_layers.GetEngine();
    // Any movie already playing is ended before the new one is looked up.
    EndMovie();
    const std::string& name = block.GetParameter("file");
    std::shared_ptr<CFile> file = OpenGameFile(name);
    // Extensions are tried in this order, and the loop stops at the first file that opens.
    for (const char* extension : {".mpg", ".mp4", ".wmv", ".avi", ".ogv", ".webm", ".mkv"}) {
        if (file)
            break;
        file = OpenGameFile(name + extension);
    }
    if (!file) {
        engine.LogBlock(1, block, kMsgVideoNotFound);
        return;
    }
    std::shared_ptr<IGraphicsRenderer> renderer = m_layers.GetRenderer();
    m_movieVolume = std::clamp(engine.GetVariables().GetInt("s.videovol"), 0, 1000);
    auto movie = std::make_unique<CVideo>();
    std::string error;
    // A nonzero result is a failure; the decoder's error text is logged at level 2.
    if (movie->Open(file, [renderer] { return renderer->CreateSurface(); }, m_device, m_movieVolume, error)) {
        engine.LogBlock(1, block, kMsgVideoUnsupported);
        engine.Log(2, "video: %s", error.c_str());
        return;
    }
    // Without `skip` the movie uses 1, so a click ends it.
    m_movieSkip = block.HasParameter("skip") ? ParamInt(block, "skip") : 1;
    movie->SetFinishCallback([this] {
        m_movieEnded = true;
        Announce("");
    });

    // A black screen with the movie fitted into it, centred, over everything else.
    auto layer = std::make_shared<COrvintaLayer>(renderer, GetTextMode(), m_layers.GetServices());
    std::shared_ptr<ISurface> black = renderer->CreateSurface();
    std::shared_ptr<ILayer> background = renderer->CreateLayer();
    std::shared_ptr<ILayer> picture = renderer->CreateLayer();
    // Create also reports failure as nonzero; on any failure the local movie is destroyed and
    // m_movie stays empty.
    if (!black || !background || !picture || black->Create(m_gameWidth, m_gameHeight, kFormatBgrx, 0)) {
        engine.LogBlock(1, block, kMsgVideoUnsupported);
        return;
    }
    black->Fill(0xFF000000u);
    background->SetSurface(black);
    layer->SetLayerContent(background);
    // Fit by the smaller ratio: a 640x480 movie in a 1280x720 game gets min(2, 1.5) = 1.5, so
    // 960x720 at left 160, top 0.
    const float scale = std::min(float(m_gameWidth) / float(movie->GetWidth()),
                                 float(m_gameHeight) / float(movie->GetHeight()));
    picture->SetSurface(movie->GetSurface());
    picture->SetXScale(scale);
    picture->SetYScale(scale);
    picture->SetLeft((float(m_gameWidth) - float(movie->GetWidth()) * scale) * 0.5f);
    picture->SetTop((float(m_gameHeight) - float(movie->GetHeight()) * scale) * 0.5f);
    auto pictureSet = std::make_shared<COrvintaLayer>(renderer, GetTextMode(), m_layers.GetServices());
    pictureSet->SetLayerContent(picture);
    // CMovieFrames refers to *movie; moving the unique_ptr into m_movie keeps the object's
    // address, so the reference stays valid.
    pictureSet->SetVideo(std::make_shared<CMovieFrames>(*movie));
    m_movie = std::move(movie);
    m_movieLayers = {layer, pictureSet};
    m_moviePicture = picture;
    if (CScene* scene = m_layers.GetScene()) {
        for (const std::shared_ptr<IDisplayObject>& object : m_movieLayers)
            scene->AddObject(CScene::kTopLevel, object);
    }
    m_movie->UpdateFrame(engine.GetNow()); // the first picture is on screen in this frame
    // The scenario waits in VideoWait; SkipMovie can end the movie early.
    engine.SetStatus(EStatus::VideoWait);
}

void TagVideo(CVideoTags& tags, const CScriptBlock& block, bool raw) {
    // An `id` selects a layer video; the full-window movie is never started when the tag is
    // replayed raw.
    if (block.HasParameter("id"))
        tags.StartLayerVideo(block, raw);
    else if (!raw)
        tags.StartMovie(block);
}

void TagSetOnVideoFinish(CVideoTags& tags, const CScriptBlock& block, bool) {
    CScriptBlock handler = block;
    // A `label` without `file` is bound to the current script, so the handler jumps within the
    // file that set it.
    if (handler.HasParameter("label") && !handler.HasParameter("file"))
        handler.SetParameter("file", tags.GetLayers().GetEngine().GetCurrentFile());
    tags.SetFinishBlock(block.GetParameter("id"), std::move(handler));
}

void TagDelOnVideoFinish(CVideoTags& tags, const CScriptBlock& block, bool) {
    // An empty block removes the handler for this id.
    tags.SetFinishBlock(block.GetParameter("id"), CScriptBlock());
}

void RegisterVideoTags(CTagTable& table, CVideoTags& tags) {
    table.Add("video", &TagVideo, tags);
    table.Add("setonvideofinish", &TagSetOnVideoFinish, tags);
    table.Add("delonvideofinish", &TagDelOnVideoFinish, tags);
}

} // namespace orvinta
