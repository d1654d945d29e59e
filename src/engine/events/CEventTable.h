#pragma once
// The event handlers scenarios register and the play-mode state that goes with them: key bindings, window-button
// blocks, the direction-change block, the window layers hidden with the message window, the sound channels
// automode waits for, the avoid screen, and the per-frame limit of layer pointer events. The engine asks it at
// the points of its wait handling; the event tags fill it.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/events/IEventScene.h"
#include "script/CScriptBlock.h"

namespace orvinta {

class COrvinta;
class IInputQuery;

class CEventTable {
public:
    CEventTable();

    // Clears every binding, block, list and mode kept here (engine reset); the scene stays.
    void Reset();
    void SetScene(std::shared_ptr<IEventScene> scene);
    IEventScene& GetScene() { return *m_scene; }

    // ---- key bindings ----
    // Without repeat the key is asked for its decision; with repeat for its push, which also answers while the
    // key repeats.
    void BindKey(int32_t code, bool repeat, CScriptBlock block);
    void UnbindKey(int32_t code);
    // Dispatches the first binding whose key answers; true when one did.
    bool DispatchKeyBindings(COrvinta& engine, IInputQuery& input);
    size_t GetKeyBindingCount() const { return m_pushed.size() + m_repeat.size(); }

    // ---- window buttons (0 close, 1 maximise, 2 minimise) ----
    // No button: the default block. An empty block removes.
    void SetWindowButtonBlock(std::optional<int32_t> button, CScriptBlock block);
    // True when the scenario took the press (the window must not act).
    bool OnWindowButton(COrvinta& engine, int button);
    bool HasWindowButtonBlock() const { return !m_windowButtons.empty() || !m_defaultWindowButton.GetName().empty(); }

    // ---- screen direction ----
    void SetDirectionChangeBlock(CScriptBlock block) { m_directionChange = std::move(block); }
    const CScriptBlock& GetDirectionChangeBlock() const { return m_directionChange; }

    // ---- hiding the message window ----
    bool IsHideAllowed() const { return m_hideAllowed; }
    void SetHideAllowed(bool on) { m_hideAllowed = on; }
    void SetWindowLayers(std::set<std::string> layers) { m_windowLayers = std::move(layers); }
    const std::set<std::string>& GetWindowLayers() const { return m_windowLayers; }
    // The hide role (when allowed) or a hide request: the engine goes Hidden, dragging stops and the window layers
    // fade out. True when it hid (the frame ends).
    bool ServeHide(COrvinta& engine, IInputQuery& input);
    // In Hidden: the show role brings the window back. True when it did.
    bool ServeShow(COrvinta& engine, IInputQuery& input);
    // Ends Hidden as the player does: restores the status, resumes dragging, fades the window layers in.
    void Show(COrvinta& engine);

    // ---- automode ----
    void SetSyncChannels(std::vector<std::string> names) { m_syncChannels = std::move(names); }
    const std::vector<std::string>& GetSyncChannels() const { return m_syncChannels; }
    // True while any synchronised sound channel plays (automode's deadline then waits).
    bool IsSyncChannelPlaying(COrvinta& engine) const;

    // ---- avoid (privacy screen) ----
    void SetAvoidImage(std::string file) { m_avoidImage = std::move(file); }
    const std::string& GetAvoidImage() const { return m_avoidImage; }
    void SetAvoidPolicy(int32_t policy) { m_avoidPolicy = policy; }
    int32_t GetAvoidPolicy() const { return m_avoidPolicy; }
    bool IsAvoid() const { return m_avoid; }
    void SetAvoid(COrvinta& engine, bool on);
    // The avoid keys of the mode-key check; true when one acted (the frame ends).
    bool ServeAvoidKeys(COrvinta& engine, IInputQuery& input);

    // ---- sound events ----
    // `setonsoundfinish`: the block runs when the effect channel's sound has played to its end (empty: removes).
    void SetSoundFinishBlock(COrvinta& engine, const std::string& channel, CScriptBlock block);

    // ---- layer events ----
    // A registered event fired (kind 0-5 pointer events, -1 completions of tweens, videos and sounds). Without
    // penetration only the first click and the first rollover of a frame are taken.
    void OnLayerEvent(COrvinta& engine, int kind, bool penetration, const CScriptBlock& block);
    // The per-frame limits start anew.
    void NewFrame() {
        m_clickTaken = false;
        m_rolloverTaken = false;
        m_rclickLeft = false;
    }

    // ---- right-click subroutine ----
    // The press that left the subroutine does not start it again when the leave path returns to a click wait in
    // the same frame (the right button is bound to both roles).
    void MarkRightClickLeft() { m_rclickLeft = true; }
    bool WasRightClickLeft() const { return m_rclickLeft; }

private:
    std::shared_ptr<IEventScene> m_scene;
    std::map<int32_t, CScriptBlock> m_pushed;
    std::map<int32_t, CScriptBlock> m_repeat;
    std::map<int32_t, CScriptBlock> m_windowButtons;
    CScriptBlock m_defaultWindowButton;
    CScriptBlock m_directionChange;
    bool m_hideAllowed = false;
    std::set<std::string> m_windowLayers;
    std::vector<std::string> m_syncChannels;
    std::map<std::string, CScriptBlock> m_soundFinish;
    bool m_soundHandlerSet = false;
    std::string m_avoidImage;
    int32_t m_avoidPolicy = 0;
    bool m_avoid = false;
    bool m_clickTaken = false;
    bool m_rolloverTaken = false;
    bool m_rclickLeft = false;
};

} // namespace orvinta
