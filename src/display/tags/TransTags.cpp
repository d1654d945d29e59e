// The `trans` tag and the wiring of the scene's transition to the engine's waits.
#include "display/tags/TransTags.h"
#include "display/DisplayMessages.h"

#include "display/tree/CScene.h"
#include "display/tween/CTweenRegistry.h"
#include "display/tags/LayerTags.h"
#include "engine/COrvinta.h"
#include "engine/CTagTable.h"
#include "engine/TagParams.h"
#include "render/ISurface.h"

namespace orvinta {

namespace {

// The wait a `trans` enters: a click or skip can cut TransWait short, Waiting runs to the end. With input 2 the
// transition can be cut short only while the engine is skipping (as `wait` with input 2 is skipped only then).
EStatus WaitStateOf(COrvinta& engine, const CScriptBlock& block) {
    if (!block.HasParameter("input"))
        return EStatus::TransWait;
    const std::string& input = block.GetParameter("input");
    if (input == "0")
        return EStatus::Waiting;
    if (input == "2")
        return engine.IsSkipping() ? EStatus::TransWait : EStatus::Waiting;
    return EStatus::TransWait;
}

} // namespace

CTransTags::CTransTags(COrvinta& engine, CLayerTags& layers, std::shared_ptr<CTweenRegistry> tweens, int width,
                       int height)
    : m_engine(engine), m_waits(engine), m_layers(layers) {
    m_transition =
        std::make_shared<CTransition>(layers.GetRenderer(), width, height, layers.GetScene(), std::move(tweens));
    m_loader = [this](const std::string& name) { return LoadLayerImage(m_layers, name); };
}

CTransTags::~CTransTags() {
    m_waits.ReleaseWait(*this);
    if (m_layers.GetScene() && m_layers.GetScene()->GetTransition() == m_transition)
        m_layers.GetScene()->SetTransition(nullptr);
}

std::shared_ptr<const ISurface> CTransTags::LoadRule(const std::string& name) const {
    return name.empty() || !m_loader ? nullptr : m_loader(name);
}

void CTransTags::OnEnded(bool completed) {
    if (completed)
        m_layers.GetRoot()->Commit();
    m_waits.EndWait(*this);
}

void CTransTags::CutShort() {
    m_transition->Finish();
}

void TagTrans(CTransTags& tags, const CScriptBlock& block, bool) {
    COrvinta& engine = tags.GetEngine();
    if (engine.GetDebugSkipTarget() != 0)
        return;
    const std::shared_ptr<CTransition>& transition = tags.GetTransition();
    const int32_t type = ParamInt(block, "type");
    const int32_t time = ParamInt(block, "time");
    auto done = [&tags](bool completed) { tags.OnEnded(completed); };
    CTransition::EStartError error = CTransition::EStartError::None;
    if (type == 0) {
        // As `flip`: a running transition stops, the back page shows at once. The wait ends in the next frame,
        // after the committed page has been drawn.
        if (CScene* scene = tags.GetLayers().GetScene())
            scene->SetTransition(nullptr);
        transition->Stop();
        tags.GetLayers().GetRoot()->Commit();
        engine.WaitForNextFrame();
        return;
    }
    if (type == 1) {
        error = transition->StartCrossfade(time, done);
    } else if (type == 2) {
        std::shared_ptr<const ISurface> rule = tags.LoadRule(block.GetParameter("rule"));
        if (!rule) {
            engine.LogBlock(1, block, kMsgRuleNotLoaded);
            return;
        }
        error = transition->StartRule(rule, ParamInt(block, "vague"), time, done);
        if (error == CTransition::EStartError::RuleNotGrey) {
            engine.LogBlock(1, block, kMsgRuleNotGrey);
            return;
        }
    } else {
        return;
    }
    if (error != CTransition::EStartError::None) {
        // No surface for the transition layer: the change shows at once instead.
        tags.GetLayers().GetRoot()->Commit();
        return;
    }
    // A transition with no time (or no tween registry) may have completed already.
    if (transition->GetState() == CTransition::kNone)
        return;
    tags.WaitForTransition(WaitStateOf(engine, block));
}

void RegisterTransTags(CTagTable& table, CTransTags& tags) {
    table.Add("trans", &TagTrans, tags);
}

} // namespace orvinta
