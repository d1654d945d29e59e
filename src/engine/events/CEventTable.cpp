/*
 * Key bindings and window-button blocks are stored as script blocks and handed to the engine's
 * DispatchEvent when input or the window asks. Hide, show and avoid change engine status, sound
 * and scene together, and sound-finish blocks are looked up by channel when a sound ends. m_scene
 * is never null: the constructor and SetScene fall back to a null scene that does nothing.
 * Per-frame flags let OnLayerEvent take one non-penetrating click and one rollover until NewFrame
 * clears them, and Reset calls NewFrame too.
 */
#include "engine/events/CEventTable.h"

#include "engine/COrvinta.h"
#include "engine/COrvintaVariables.h"
#include "engine/IInputQuery.h"

namespace orvinta {

CEventTable::CEventTable() : m_scene(std::make_shared<CNullEventScene>()) {}

void CEventTable::Reset() {
    m_pushed.clear();
    m_repeat.clear();
    m_windowButtons.clear();
    m_defaultWindowButton = CScriptBlock();
    m_directionChange = CScriptBlock();
    m_hideAllowed = false;
    m_windowLayers.clear();
    m_syncChannels.clear();
    m_soundFinish.clear();
    m_avoidImage.clear();
    m_avoidPolicy = 0;
    // The scene is asked to remove the image only when the avoid screen is up; the sound pause and
    // s.status.avoid are not touched here.
    if (m_avoid) {
        m_avoid = false;
        m_scene->ShowAvoidImage(std::string());
    }
    NewFrame();
}

void CEventTable::SetScene(std::shared_ptr<IEventScene> scene) {
    // A null pointer installs a fresh null scene, so GetScene and every call in this file always
    // have a target.
    m_scene = scene ? std::move(scene) : std::make_shared<CNullEventScene>();
}

void CEventTable::BindKey(int32_t code, bool repeat, CScriptBlock block) {
    // One binding per key: the newer replaces the older, whichever map it was in.
    m_pushed.erase(code);
    m_repeat.erase(code);
    (repeat ? m_repeat : m_pushed)[code] = std::move(block);
}

void CEventTable::UnbindKey(int32_t code) {
    m_pushed.erase(code);
    m_repeat.erase(code);
}

// Push bindings are checked before repeat ones, each in ascending key code. A dispatch that
// returns true lets the scan go on, so several bindings may fire in one call; the result is true
// only when a DispatchEvent returned false.
bool CEventTable::DispatchKeyBindings(COrvinta& engine, IInputQuery& input) {
    // Copies: a dispatched block may rebind keys.
    for (auto& [code, block] : m_pushed) {
        if (input.IsDecide(code)) {
            const CScriptBlock copy = block;
            if (!engine.DispatchEvent(copy))
                return true;
        }
    }
    for (auto& [code, block] : m_repeat) {
        if (input.IsPush(code)) {
            const CScriptBlock copy = block;
            if (!engine.DispatchEvent(copy))
                return true;
        }
    }
    return false;
}

void CEventTable::SetWindowButtonBlock(std::optional<int32_t> button, CScriptBlock block) {
    // Without a button number the default block is replaced, and an empty block clears it. A
    // numbered button with an empty block (no name) is erased from the map instead.
    if (!button)
        m_defaultWindowButton = std::move(block);
    else if (block.GetName().empty())
        m_windowButtons.erase(*button);
    else
        m_windowButtons[*button] = std::move(block);
}

bool CEventTable::OnWindowButton(COrvinta& engine, int button) {
    auto it = m_windowButtons.find(button);
    const bool own = it != m_windowButtons.end();
    // Example: button 1 with only a default block set still takes the press and dispatches the
    // default, with s.status.windowbutton set to 1.
    if (!own && m_defaultWindowButton.GetName().empty())
        return false;
    // While the avoid screen is up, policy 0 swallows the press, policy 1 lets the window act, and
    // any other value takes the avoid screen down and then handles the press as usual.
    if (m_avoid) {
        if (m_avoidPolicy == 0)
            return true; // swallowed
        if (m_avoidPolicy == 1)
            return false;
        SetAvoid(engine, false);
    }
    // The press ends what the player is doing in a temporary status.
    switch (engine.GetStatus()) {
    case EStatus::Hidden:
        Show(engine);
        break;
    case EStatus::Backlog:
    case EStatus::VideoWait:
    case EStatus::HttpWait:
        engine.RestoreStatus();
        break;
    default:
        break;
    }
    engine.GetVariables().SetInt("s.status.windowbutton", button);
    // Copied, so the handler may replace or remove registrations; the press counts as taken when
    // DispatchEvent returns false.
    const CScriptBlock block = own ? it->second : m_defaultWindowButton;
    return !engine.DispatchEvent(block);
}

bool CEventTable::ServeHide(COrvinta& engine, IInputQuery& input) {
    const bool requested = engine.IsRequested(COrvinta::ERequest::Hide);
    // Either a pending hide request or, when hiding is allowed, input role 3 hides; the request is
    // cleared in both cases.
    if (!requested && !(m_hideAllowed && input.IsTriggered(3)))
        return false;
    engine.ClearRequest(COrvinta::ERequest::Hide);
    engine.SetStatus(EStatus::Hidden);
    m_scene->SuspendDragging(true);
    for (const std::string& layer : m_windowLayers)
        m_scene->FadeLayer(layer, false);
    engine.HideClickWaitGlyph();
    return true;
}

bool CEventTable::ServeShow(COrvinta& engine, IInputQuery& input) {
    if (!input.IsTriggered(4))
        return false;
    Show(engine);
    return true;
}

void CEventTable::Show(COrvinta& engine) {
    engine.RestoreStatus();
    m_scene->SuspendDragging(false);
    for (const std::string& layer : m_windowLayers)
        m_scene->FadeLayer(layer, true);
}

bool CEventTable::IsSyncChannelPlaying(COrvinta& engine) const {
    for (const std::string& name : m_syncChannels) {
        std::optional<ISoundChannels::CChannelInfo> channel = engine.GetSound().FindChannel(name);
        // Channels are looked up by name on each call; a name with no channel is skipped.
        if (channel && engine.GetSound().IsPlaying(channel->m_id))
            return true;
    }
    return false;
}

void CEventTable::SetAvoid(COrvinta& engine, bool on) {
    // Repeating the current state does nothing, so the sound pause and the variable change only on
    // a transition.
    if (on == m_avoid)
        return;
    m_avoid = on;
    m_scene->ShowAvoidImage(on ? m_avoidImage : std::string());
    engine.GetSound().SetPaused(on);
    engine.GetVariables().SetInt("s.status.avoid", on ? 1 : 0);
}

bool CEventTable::ServeAvoidKeys(COrvinta& engine, IInputQuery& input) {
    // Without an avoid image the avoid keys are ignored; role 15 turns avoid on and role 16 turns
    // it off.
    if (m_avoidImage.empty())
        return false;
    if (!m_avoid && input.IsTriggered(15)) {
        SetAvoid(engine, true);
        return true;
    }
    if (m_avoid && input.IsTriggered(16)) {
        SetAvoid(engine, false);
        return true;
    }
    return false;
}

void CEventTable::SetSoundFinishBlock(COrvinta& engine, const std::string& channel, CScriptBlock block) {
    // Removing leaves the finish handler installed; it finds no entry for that channel and does
    // nothing.
    if (block.GetName().empty()) {
        m_soundFinish.erase(channel);
        return;
    }
    m_soundFinish[channel] = std::move(block);
    if (!m_soundHandlerSet) {
        // The channel table calls on the engine thread; the block is looked up when the sound ends, so a later
        // `setonsoundfinish` or `delonsoundfinish` of the channel counts.
        m_soundHandlerSet = true;
        // The handler captures this table and the engine by reference, so both must outlive the
        // sound table's handler. Completions are passed as kind -1 with penetration, so no
        // per-frame limit applies.
        engine.GetSound().SetFinishHandler([this, &engine](const std::string& name) {
            auto it = m_soundFinish.find(name);
            if (it != m_soundFinish.end()) {
                const CScriptBlock copy = it->second;
                OnLayerEvent(engine, -1, true, copy);
            }
        });
    }
}

void CEventTable::OnLayerEvent(COrvinta& engine, int kind, bool penetration, const CScriptBlock& block) {
    // While the avoid screen is up every layer event is dropped, not deferred.
    if (m_avoid)
        return;
    // Example: two non-penetrating click handlers in one frame; the first sets m_clickTaken and
    // runs, the second returns here until NewFrame clears the flag. Other kinds are never limited.
    if (!penetration) {
        if (kind == 0) {
            if (m_clickTaken)
                return;
            m_clickTaken = true;
        } else if (kind == 1) {
            if (m_rolloverTaken)
                return;
            m_rolloverTaken = true;
        }
    }
    switch (engine.GetStatus()) {
    case EStatus::Running:
    case EStatus::ClickWait:
    case EStatus::Stopped:
    case EStatus::Waiting:
        static_cast<void>(engine.DispatchEvent(block)); // a handler that does nothing is no error
        break;
    default:
        // In any other status, such as Hidden or Backlog, the block goes to DeferUntilRestore
        // instead of running now.
        engine.DeferUntilRestore(block);
        break;
    }
}

} // namespace orvinta
