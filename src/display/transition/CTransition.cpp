#include "display/transition/CTransition.h"

#include <algorithm>

#include "display/tween/CTweenRegistry.h"
#include "display/tree/ILayer.h"
#include "display/tween/TTween.h"
#include "render/CSurface.h"
#include "render/IGraphicsRenderer.h"

namespace orvinta {

CTransition::CTransition(std::shared_ptr<IGraphicsRenderer> renderer, int width, int height, CScene* scene,
                         std::shared_ptr<CTweenRegistry> tweens)
    : m_renderer(std::move(renderer)), m_width(width), m_height(height), m_scene(scene), m_tweens(std::move(tweens)) {}

CTransition::~CTransition() {
    // The registry may outlive the transition; its tween must not run on.
    if (m_tweens && m_tweenId >= 0)
        m_tweens->StopTween(m_tweenId);
}

bool CTransition::EnsureSurfaces() {
    if (m_layer && m_capture)
        return true;
    if (!m_renderer || m_width <= 0 || m_height <= 0)
        return false;
    std::shared_ptr<ILayer> layer = m_renderer->CreateLayer();
    std::shared_ptr<ISurface> capture = m_renderer->CreateSurface();
    if (!layer || !capture || capture->Create(m_width, m_height, kFormatBgrx, 0))
        return false;
    capture->Clear();
    layer->SetSurface(capture);
    m_layer = std::move(layer);
    m_capture = std::move(capture);
    return true;
}

CTransition::EStartError CTransition::StartCrossfade(int time, TCompletion done) {
    if (!EnsureSurfaces())
        return EStartError::NoSurface;
    Stop();
    m_layer->SetAlpha(0.0f);
    Begin(kCrossfade, 0.0, 1.0, time, std::move(done));
    return EStartError::None;
}

CTransition::EStartError CTransition::StartRule(const std::shared_ptr<const ISurface>& rule, int vague, int time,
                                                TCompletion done) {
    if (!rule || !rule->HasPixels())
        return EStartError::RuleNotLoaded;
    if (rule->GetFormat() != kFormatGrey8)
        return EStartError::RuleNotGrey;
    if (!EnsureSurfaces())
        return EStartError::NoSurface;
    std::shared_ptr<const ISurface> screenRule = rule;
    if (rule->GetWidth() != m_width || rule->GetHeight() != m_height) {
        // Smaller rules repeat, larger ones are cropped; never scaled. The tiles go into the transition's own
        // surface: the rule image is the surface cache's, shared with every layer and transition showing it.
        if (!m_tiledRule) {
            std::shared_ptr<ISurface> tiled = m_renderer->CreateSurface();
            if (!tiled || tiled->Create(m_width, m_height, kFormatGrey8, 0))
                return EStartError::NoSurface;
            m_tiledRule = std::move(tiled);
        }
        if (!TileInto(*m_tiledRule, *rule))
            return EStartError::RuleNotGrey;
        screenRule = m_tiledRule;
    }
    Stop();
    m_rule = std::move(screenRule);
    // A negative soft edge would switch the mask off and show the new page at once.
    m_vague = std::max(vague, 0);
    m_step = -m_vague;
    m_layer->SetAlpha(1.0f);
    Begin(kRule, -double(m_vague), double(m_vague) + 255.0, time, std::move(done));
    return EStartError::None;
}

void CTransition::Begin(int state, double from, double to, int time, TCompletion done) {
    m_state = state;
    m_done = std::move(done);
    m_recaptured = false;
    std::weak_ptr<CTransition> self = weak_from_this();
    TTweenParams params;
    params.from = from;
    params.to = to;
    params.duration = time;
    params.ease = static_cast<int>(EEase::Linear);
    auto completion = [self]() {
        if (std::shared_ptr<CTransition> t = self.lock())
            t->End(true);
    };
    std::unique_ptr<ITween> tween;
    if (state == kCrossfade) {
        tween = std::make_unique<TTween<float>>(
            params,
            [self](float alpha) {
                if (std::shared_ptr<CTransition> t = self.lock())
                    t->m_layer->SetAlpha(alpha);
            },
            std::move(completion));
    } else {
        tween = std::make_unique<TTween<int>>(
            params,
            [self](int step) {
                if (std::shared_ptr<CTransition> t = self.lock())
                    t->m_step = step;
            },
            std::move(completion));
    }
    if (m_scene)
        m_scene->SetTransition(shared_from_this());
    if (m_tweens) {
        m_tweenId = m_tweens->RegisterTween(std::move(tween));
    } else {
        // Nothing would ever move the tween: end at once.
        tween->Finish();
    }
}

void CTransition::Finish() {
    if (m_state != kNone && m_tweens && m_tweenId >= 0)
        m_tweens->FinishTween(m_tweenId);
}

void CTransition::Stop() {
    End(false);
}

void CTransition::End(bool completed) {
    if (m_state == kNone)
        return;
    m_state = kNone;
    // A finished tween is destroyed by the registry's next pass; a stopped one must not complete later.
    if (!completed && m_tweens && m_tweenId >= 0)
        m_tweens->StopTween(m_tweenId);
    m_tweenId = -1;
    if (m_layer) {
        m_layer->SetMask(nullptr);
        m_layer->SetMaskTransition(-1, 0);
    }
    TCompletion done = std::move(m_done);
    m_done = nullptr;
    // The scene no longer draws it; its Stop comes back here and finds the state none.
    if (m_scene && m_scene->GetTransition().get() == this)
        m_scene->SetTransition(nullptr);
    if (done)
        done(completed);
}

std::shared_ptr<ISurface> CTransition::GetCaptureSurface() {
    if (m_state == kNone || !EnsureSurfaces())
        return nullptr;
    m_recaptured = true;
    return m_capture;
}

void CTransition::DrawOver(const CMatrix2D& screenMatrix) {
    if (m_state == kNone || !m_layer)
        return;
    if (m_recaptured) {
        // Same surface, new pixels.
        m_layer->AddDirty(kDirtyAppearance);
        m_recaptured = false;
    }
    if (m_state == kRule) {
        if (m_layer->GetMask() != m_rule)
            m_layer->SetMask(m_rule);
        m_layer->SetMaskTransition(m_vague, m_step);
    }
    m_layer->Draw(screenMatrix, 1.0f);
    m_layer->CommitDirty();
}

} // namespace orvinta
