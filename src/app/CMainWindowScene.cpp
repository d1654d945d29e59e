/*
 * Builds everything a game window draws. One software renderer and one pointer state are shared by
 * the root layer, the scene and every tag group, and the constructor registers each group in the
 * engine's tag table. Resize fits the game area to the back buffer, and Frame steps the tweens and
 * then runs the scene's passes. WriteShot and ParseShots serve PNG frame captures. The destructor
 * replaces the engine's scene subsystem, which points into the video tags owned here.
 */
#include "app/CMainWindowScene.h"


#include "config/CDynamicVariables.h"
#include "display/tags/EditTags.h"
#include "display/tags/TransTags.h"
#include "display/tags/TweenTags.h"
#include "display/tags/VideoTags.h"
#include "app/CEngineScene.h"
#include "encoding/TextMode.h"
#include "engine/COrvinta.h"
#include "media/CPng.h"
#include "text/FontTags.h"
#include "text/TextPreview.h"
#include "sound/CSoundChannels.h"
#include "sound/CSoundOutput.h"

namespace orvinta {

CMainWindowScene::CMainWindowScene(COrvinta& engine, IRenderWindow& window, int gameWidth, int gameHeight,
                                   bool sideCut)
    : m_engine(engine), m_window(window), m_gameWidth(gameWidth), m_gameHeight(gameHeight), m_sideCut(sideCut) {
    m_renderer = std::make_shared<CSoftwareRenderer>();
    m_pointer = std::make_shared<CPointerState>();
    // Installed on the renderer before the root layer and the tag groups are built from that
    // renderer.
    CScene::InstallLayerFactory(*m_renderer, m_pointer);
    auto services = std::make_shared<TLayerServices>();
    services->pointer = m_pointer;
    // The layer services, tween tags and transition tags all hold this one registry, so the single
    // CTweenTags::Step in Frame advances tweens started by any of them.
    auto tweens = std::make_shared<CTweenRegistry>(); // one registry for the whole game
    services->tweens = tweens;
    m_root = std::make_shared<COrvintaLayer>(m_renderer, GetTextMode(), services);
    m_scene = std::make_unique<CScene>(m_renderer, m_root);
    m_tags = std::make_unique<CLayerTags>(engine, m_renderer, m_root, m_scene.get(), services);
    // A missing ini.SurfaceCacheSize reads as 0, the empty value of GetInt.
    m_surfaces = MakeLayerSurfaceManager(m_renderer, CDynamicVariables::Instance().GetInt("ini.SurfaceCacheSize"));
    m_tags->SetSurfaceManager(m_surfaces);
    RegisterLayerTags(engine.GetTagTable(), *m_tags);
    RegisterEditTags(engine.GetTagTable(), *m_tags);
    m_tweenTags = std::make_unique<CTweenTags>(engine, *m_tags, tweens);
    RegisterTweenTags(engine.GetTagTable(), *m_tweenTags);
    m_transTags = std::make_unique<CTransTags>(engine, *m_tags, tweens, gameWidth, gameHeight);
    RegisterTransTags(engine.GetTagTable(), *m_transTags);
    m_fontTags = std::make_unique<CFontTags>(engine);
    RegisterFontTags(engine.GetTagTable(), *m_fontTags);
    auto fontRenderer = std::make_shared<CFontRenderer>(
        CFontRenderer::MakeLayerFonts(GetTextMode(), std::make_shared<COrvintaPackFileFactory>(), nullptr),
        CGlyphCache::GetDefault(), GetTextMode());
    m_textPreview = std::make_unique<CTextPreview>(*m_fontTags, *m_tags, std::move(fontRenderer));
    RegisterTextPreview(engine.GetTagTable(), *m_textPreview);
    m_videoTags = std::make_unique<CVideoTags>(*m_tags, gameWidth, gameHeight);
    RegisterVideoTags(engine.GetTagTable(), *m_videoTags);
    // The engine reaches the video tags through this subsystem; the destructor swaps it out.
    engine.GetSubsystems().m_scene = std::make_shared<CEngineScene>(*m_videoTags);
    // Movies play their sound through the game's mixer (a device, or the lockstep output of the headless runner).
    if (auto sound = std::dynamic_pointer_cast<CSoundChannels>(engine.GetSubsystems().m_sound))
        m_videoTags->SetSoundDevice(sound->GetOutput().GetMixer());
    // A missing or empty ini.SidePicture leaves no picture, so Apply shows no side layers.
    m_sidePicture.Load(CDynamicVariables::Instance().GetString("ini.SidePicture"));
}

CMainWindowScene::~CMainWindowScene() {
    // The engine may outlive the scene: it must not ask the video tags any more.
    m_engine.GetSubsystems().m_scene = std::make_shared<CNullScene>();
}

bool CMainWindowScene::Resize() {
    // Initialize reports failure as true; the fit, screen matrix and side layers then keep their
    // previous values.
    if (m_renderer->Initialize(&m_window))
        return true;
    // The fit uses the back buffer's real size. The side picture is laid out again after every
    // fit, and Invalidate forces a full redraw because every game pixel may have moved.
    m_fit = FitScreen(m_renderer->GetWidth(), m_renderer->GetHeight(), m_gameWidth, m_gameHeight, m_sideCut);
    m_scene->SetScreenMatrix(m_fit.matrix);
    m_sidePicture.Apply(*m_scene, *m_renderer, m_fit);
    m_scene->Invalidate();
    return false;
}

bool CMainWindowScene::Frame(bool draw) {
    m_tweenTags->Step(); // tweens move before the update pass
    // Before a successful Resize there is no back buffer; the update pass still runs, but nothing
    // is drawn.
    return m_scene->Frame(draw && m_renderer->GetBackBuffer() != nullptr);
}

bool CMainWindowScene::WriteShot(const std::string& hostPath) const {
    std::shared_ptr<ISurface> frame = m_renderer->GetBackBuffer();
    // A missing back buffer, or one without pixels, counts as a failure before any save is tried;
    // otherwise the result comes from SavePng.
    return !frame || !frame->HasPixels() || CPng::SavePng(*frame, hostPath, Utf8);
}

std::vector<CMainWindowScene::TShot> CMainWindowScene::ParseShots(const std::string& text, std::string& error) {
    std::vector<TShot> shots;
    size_t start = 0;
    // The `<=` runs one more pass after a trailing comma, so "1:a.png," fails on its empty last
    // item, and so does an empty text.
    while (start <= text.size()) {
        size_t end = text.find(',', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string item = text.substr(start, end - start);
        const size_t colon = item.find(':');
        int64_t frame = 0;
        // A colon at index 12 or less limits the frame to twelve digits, well inside int64_t. The
        // file name runs from the first colon and must not be empty; it may contain further
        // colons.
        bool valid = colon != std::string::npos && colon > 0 && colon <= 12 && colon + 1 < item.size();
        for (size_t i = 0; valid && i < colon; ++i) {
            if (item[i] < '0' || item[i] > '9')
                valid = false;
            else
                frame = frame * 10 + (item[i] - '0');
        }
        // Zero is refused because frames count from 1. Leading zeros pass ("007:x.png" is frame
        // 7). One bad item discards every item parsed before it.
        if (!valid || frame == 0) {
            error = "-shot takes FRAME:FILE items separated by commas (frames from 1), not '" + item + "'";
            return {};
        }
        // "5:a.png,12:b.png" gives (5, "a.png") and then (12, "b.png"); the items keep their
        // written order, and duplicates are kept.
        shots.emplace_back(frame, item.substr(colon + 1));
        start = end + 1;
    }
    return shots;
}

} // namespace orvinta
