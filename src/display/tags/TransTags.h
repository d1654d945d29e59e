#pragma once
// The `trans` tag: shows the changes collected on the back page of the layer tree as a screen transition
// (immediate, crossfade or rule image), then commits the back page and lets the scenario go on. Its state, the
// one CTransition of the scene, lives in CTransTags, which the application creates next to the layer tags.
#include <functional>
#include <memory>
#include <string>

#include "display/transition/CTransition.h"
#include "engine/IWaitHost.h"
#include "script/CScriptBlock.h"

namespace orvinta {

class COrvinta;
class CLayerTags;
class CTagTable;
class CTweenRegistry;
class ISurface;

class CTransTags final : public IWaitOwner {
public:
    // Loads a rule image by scenario name; empty when it does not load.
    using TImageLoader = std::function<std::shared_ptr<const ISurface>(const std::string& name)>;

    // width x height is the game size. Rule images load through the layer tags' surface manager; the
    // transition tweens run in tweens, which the application steps once per frame. The engine is also the host of
    // the scenario's transition waits.
    CTransTags(COrvinta& engine, CLayerTags& layers, std::shared_ptr<CTweenRegistry> tweens, int width, int height);
    ~CTransTags() override;
    CTransTags(const CTransTags&) = delete;
    CTransTags& operator=(const CTransTags&) = delete;

    COrvinta& GetEngine() { return m_engine; }
    CLayerTags& GetLayers() { return m_layers; }
    const std::shared_ptr<CTransition>& GetTransition() const { return m_transition; }
    std::shared_ptr<const ISurface> LoadRule(const std::string& name) const;
    void SetImageLoader(TImageLoader loader) { m_loader = std::move(loader); }

    // The end of a started transition: commits the root's back page when it completed, and lets a scenario
    // that waits for the transition go on.
    void OnEnded(bool completed);
    // Makes the scenario wait for the running transition in `status` (TransWait: a click or skip cuts it short).
    void WaitForTransition(EStatus status) { m_waits.BeginWait(status, *this); }
    // A click or skip during the transition wait ends the transition at once.
    void CutShort() override;

private:
    COrvinta& m_engine;
    IWaitHost& m_waits;
    CLayerTags& m_layers;
    std::shared_ptr<CTransition> m_transition;
    TImageLoader m_loader;
};

void TagTrans(CTransTags& tags, const CScriptBlock& block, bool raw);

// Registers `trans` over the engine's placeholder.
void RegisterTransTags(CTagTable& table, CTransTags& tags);

} // namespace orvinta
