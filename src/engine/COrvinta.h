#pragma once
// The scenario interpreter: loads and caches script files, keeps the execution position and the call stack, runs
// blocks through the tag table once per frame until a tag makes the scenario wait, and owns the engine-wide modes
// and the subsystems a scenario drives (each behind its interface, with a null one until the subsystem exists).
#include <cstdarg>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "encoding/MessageText.h"
#include "engine/CCaret.h"
#include "engine/CTagTable.h"
#include "engine/IBacklog.h"
#include "engine/IDebugLink.h"
#include "engine/IHttpRequest.h"
#include "engine/IInputQuery.h"
#include "engine/ILuaHost.h"
#include "engine/ISaveData.h"
#include "engine/IScene.h"
#include "engine/ISoundChannels.h"
#include "engine/IWaitHost.h"
#include "engine/IWindowHost.h"
#include "engine/events/CEventTable.h"
#include "script/CScriptBlock.h"

namespace orvinta {

class COrvintaVariables;
class CNativeModules;

class COrvinta final : public IWaitHost {
public:
    // One loaded script file: its blocks in execution order and its labels (label -> index of the next block).
    struct CScript {
        std::vector<CScriptBlock> m_blocks;
        std::unordered_map<std::string, int32_t> m_labels;
    };

    // The subsystems the engine owns. Absent ones are replaced by their null implementations.
    struct CSubsystems {
        std::shared_ptr<IScene> m_scene;
        std::shared_ptr<ISoundChannels> m_sound;
        std::shared_ptr<IBacklog> m_backlog;
        std::shared_ptr<ISaveData> m_saveData;
        std::shared_ptr<ILuaHost> m_lua;
        std::shared_ptr<IInputQuery> m_input;
        std::shared_ptr<ITouchInput> m_touch;
        std::shared_ptr<IHttpRequest> m_http;
        std::shared_ptr<IDebugServer> m_debugServer;
        std::shared_ptr<IDebugChannel> m_debugChannel;
        std::shared_ptr<IWindowHost> m_window;
    };

    // Sink of finished log lines (debug mode 1). The default writes to the terminal's stderr as UTF-8.
    using TLogSink = std::function<void(std::string_view line)>;

    // Script loader: returns the whole content of a game file, or false when it cannot be opened. The default
    // reads through the game's virtual file system.
    using TFileReader = std::function<bool(const std::string& name, std::string& content)>;

    static constexpr size_t s_maxCallDepth = 10000;
    // A frame that has run this many blocks without a wait ends and the scenario continues in the next frame, so
    // an endless loop without a wait cannot freeze the program.
    static constexpr uint64_t s_maxBlocksPerFrame = 50'000'000;
    // Log lines are indented two spaces per call-stack entry up to this depth; deeper ones show the depth.
    static constexpr size_t s_maxIndentLevels = 64;

    explicit COrvinta(CSubsystems subsystems = {});
    ~COrvinta();
    COrvinta(const COrvinta&) = delete;
    COrvinta& operator=(const COrvinta&) = delete;

    // ---- frame and lifecycle ----
    void Step(uint32_t now);
    // (Re)initialises the engine and loads the boot script. Returns true on failure, as the engine's script and
    // position operations do.
    [[nodiscard]] bool Reset(bool keepPersistent);

    // ---- scripts and positions ----
    // Makes sure `name` is cached, trying `name` then `name` + ".iet"; rewrites `name` to what was found.
    // Returns true on failure.
    [[nodiscard]] bool LoadScript(std::string& name);
    // The cached script or null.
    const CScript* FindScript(const std::string& name) const;
    // Returns true on failure (the caret is then unchanged).
    [[nodiscard]] bool Jump(const std::string& label, const std::string& file);
    // Returns true on failure (nothing stays pushed unless allowEmpty kept it).
    [[nodiscard]] bool Call(const std::string& file, const std::string& label, bool allowEmpty);
    // Returns true when the call stack was empty (nothing to return to).
    [[nodiscard]] bool Return();
    void ExecuteTag(bool raw, const CScriptBlock& block);
    // Runs an event block (file/label/call/handler). Returns true when nothing happened.
    bool DispatchEvent(const CScriptBlock& block);
    // Destroys every cached script and loads the files of the call stack and the current file again.
    void DebugReload(bool dialog);
    // The window offers its buttons here before acting: 0 close, 1 maximise (and Alt+Enter), 2 minimise. True
    // means the scenario took the press and the window must not act. The hook decides (no hook: not taken);
    // the window-button event blocks install it.
    // The window-button blocks registered by `setonwindowbutton` decide; without one the hook does (no hook: not
    // taken).
    using TWindowButtonHook = std::function<bool(int button)>;
    bool OnWindowButton(int button);
    void SetWindowButtonHook(TWindowButtonHook hook) { m_windowButtonHook = std::move(hook); }
    // A registered layer, video or sound event fired (kind 0-5 pointer events, -1 completions).
    void OnLayerEvent(int kind, bool penetration, const CScriptBlock& block) {
        m_events.OnLayerEvent(*this, kind, penetration, block);
    }
    // Key bindings, window-button blocks, hiding, automode's channels and avoid (the event tags fill it).
    CEventTable& GetEvents() { return m_events; }

    // ---- waits of other subsystems (IWaitHost) ----
    void BeginWait(EStatus status, IWaitOwner& owner) override;
    void EndWait(const IWaitOwner& owner) override;
    void ReleaseWait(const IWaitOwner& owner) override;
    void WaitForNextFrame() override;

    // ---- statuses and modes ----
    void SetStatus(EStatus status);
    void RestoreStatus();
    EStatus GetStatus() const { return m_caret.GetStatus(); }
    bool IsSkipping() const override;
    void SetAutomode(bool on, bool force);
    void SetSkipAllowed(bool on);
    void SetCommandSkip(bool on, bool force);
    void SetControlSkip(bool on);
    void HideClickWaitGlyph();
    void ShowClickWaitGlyph();

    // ---- reporting ----
    // Writes nothing unless the debug mode is on and the debug level is at least `level`. Formats are ASCII (a
    // catalogue message goes in as an argument through ToEngineText); arguments are byte strings in the game's
    // encoding.
    void Log(int level, const char* format, ...) __attribute__((format(printf, 3, 4)));
    // The block's position and tag form, then a catalogue message in the game's encoding followed by `detail`
    // (game text, as it is, separator included).
    void LogBlock(int level, const CScriptBlock& block, SMessageText message, std::string_view detail = {});
    // As above for a message held as Shift_JIS bytes (subsystems without a UTF-8 catalogue yet).
    void LogBlock(int level, const CScriptBlock& block, const char* sjisMessage);
    void WriteLog(std::string_view text);
    bool IsLogged(int level) const { return m_debugMode != 0 && m_debugLevel >= level; }
    void SetLogSink(TLogSink sink) { m_logSink = std::move(sink); }
    void SetFileReader(TFileReader reader) { m_fileReader = std::move(reader); }
    // Tag form of a block for log lines, with secret parameter values masked.
    static std::string LogText(const CScriptBlock& block);
    // True for parameter names whose values are never logged in the clear.
    static bool IsSecretParameter(const CScriptBlock& block, std::string_view name);

    // ---- posted callbacks (any thread) ----
    void Post(std::function<void()> callback);

    // ---- accessors used by tag handlers and other subsystems ----
    CTagTable& GetTagTable() { return m_tags; }
    COrvintaVariables& GetVariables() { return *m_variables; }
    CCaret& GetCaret() { return m_caret; }
    const CCaret& GetCaret() const { return m_caret; }
    std::deque<CCaret>& GetCallStack() { return m_callStack; }
    std::vector<std::string>& GetMacroFiles() { return m_macroFiles; }
    uint32_t GetNow() const override { return m_now; }
    // Name for parameters of the current position: the caret's file.
    const std::string& GetCurrentFile() const { return m_caret.GetFile(); }
    CSubsystems& GetSubsystems() { return m_sub; }
    IScene& GetScene() { return *m_sub.m_scene; }
    ILuaHost& GetLua() { return *m_sub.m_lua; }
    ISaveData& GetSaveData() { return *m_sub.m_saveData; }
    ISoundChannels& GetSound() { return *m_sub.m_sound; }
    IWindowHost& GetWindow() { return *m_sub.m_window; }
    IDebugChannel& GetDebugChannel() { return *m_sub.m_debugChannel; }
    IDebugServer& GetDebugServer() { return *m_sub.m_debugServer; }
    CNativeModules& GetNativeModules() { return *m_native; }
    // Read sets: per file the sorted indices of blocks executed at least once (persistent data).
    std::map<std::string, std::set<int32_t>> GetReadSets() const;
    void SetReadSets(const std::map<std::string, std::set<int32_t>>& sets);

    int GetDebugMode() const { return m_debugMode; }
    int GetDebugLevel() const { return m_debugLevel; }
    void SetDebugMode(int mode) { m_debugMode = mode; }
    void SetDebugLevel(int level) { m_debugLevel = level; }
    int GetAutosaveMode() const { return m_autosaveMode; }
    void SetAutosaveMode(int mode) { m_autosaveMode = mode; }
    bool IsAutomode() const { return m_automode; }
    bool IsCommandSkip() const { return m_commandSkip; }
    bool IsAlreadyReadTracking() const { return m_alreadyReadTracking; }
    void SetAlreadyReadTracking(bool on) { m_alreadyReadTracking = on; }
    bool GetStopEndsAutomode() const { return m_stopEndsAutomode; }
    void SetDebugSkipTarget(int target) { m_debugSkipTarget = target; }
    int GetDebugSkipTarget() const { return m_debugSkipTarget; }

    // ---- Lua handlers ----
    // Names of global Lua functions the engine calls at its points (empty = none). Reset empties them; the save
    // data stores them. InputEvent is kept and saved but no engine event calls it.
    enum class ELuaHandler { EnterFrame, ClickWaitIn, ClickWaitOut, Save, Load, InputEvent, DebugSkipOut, Count };
    void SetLuaHandler(ELuaHandler which, std::string name) { m_luaHandlers[size_t(which)] = std::move(name); }
    const std::string& GetLuaHandler(ELuaHandler which) const { return m_luaHandlers[size_t(which)]; }
    // Calls the handler's function when one is set (onSave and onLoad get `file` in their parameters). A failure
    // is logged as "[Lua] <what> <name>: <error>" and clears the name, so a broken handler reports once.
    void CallLuaHandler(ELuaHandler which, const CScriptBlock::TParameters& parameters = {});

    // ---- play modes ----
    bool IsAutomodeAllowed() const { return m_automodeAllowed; }
    void SetAutomodeAllowed(bool on) { m_automodeAllowed = on; }
    bool IsSkipAllowed() const { return m_skipAllowed; }
    bool IsControlSkip() const { return m_controlSkip; }
    // Skipping goes on over unread text (off: the first unread block ends the command skip).
    bool IsSkipUnread() const { return m_skipUnread; }
    void SetSkipUnread(bool on) { m_skipUnread = on; }
    // Which role ends automode: true role 10 (automode stops by click), false role 11.
    bool IsAutomodeStopByClick() const { return m_automodeStopByClick; }
    void SetAutomodeStopByClick(bool on) { m_automodeStopByClick = on; }
    void SetStopEndsAutomode(bool on) { m_stopEndsAutomode = on; }

    // Event blocks of the play modes (an empty block = none), in the order of their save ids 40-49.
    enum class EModeEvent {
        AutomodeIn,
        AutomodeOut,
        CommandSkipIn,
        CommandSkipOut,
        ControlSkipIn,
        ControlSkipOut,
        HideIn,
        HideOut,
        BacklogIn,
        BacklogOut,
        Count
    };
    const CScriptBlock& GetModeEvent(EModeEvent which) const { return m_modeEvents[size_t(which)]; }
    void SetModeEvent(EModeEvent which, CScriptBlock block) { m_modeEvents[size_t(which)] = std::move(block); }
    // Queues a block dispatched when the current temporary status ends (RestoreStatus).
    void DeferUntilRestore(CScriptBlock block) { m_deferred.push_back(std::move(block)); }

    // ---- user commands requested by `exec`, served by the wait handling ----
    enum class ERequest { RightClick, Hide, Backlog, Count };
    void Request(ERequest which) { m_requests[size_t(which)] = true; }
    bool IsRequested(ERequest which) const { return m_requests[size_t(which)]; }
    void ClearRequest(ERequest which) { m_requests[size_t(which)] = false; }

    // ---- right-click subroutine ----
    bool IsRightClickAllowed() const { return m_rclickAllowed; }
    void SetRightClickAllowed(bool on) { m_rclickAllowed = on; }
    const std::string& GetRightClickFile() const { return m_rclickFile; }
    void SetRightClickFile(std::string file) { m_rclickFile = std::move(file); }
    bool IsRightClickActive() const { return m_rclickActive; }
    // Calls deeper than the subroutine itself, undone by its leave path.
    int GetRightClickDepth() const { return m_rclickDepth; }

    // ---- mouse cursor ----
    // `mouse hide`: the scenario's own hidden flag.
    void SetCursorHidden(bool hidden) { m_cursorHidden = hidden; }
    bool IsCursorHiddenByScenario() const { return m_cursorHidden; }
    // `mouse autohide`: a non-zero delay starts timing from now; zero turns auto-hide off and shows the cursor.
    void SetCursorAutoHide(uint32_t delay);
    uint32_t GetCursorAutoHideDelay() const { return m_cursorHideDelay; }
    // The window reports each mouse move: with auto-hide on and the scenario's flag off, an auto-hidden cursor
    // shows again and the delay starts anew.
    void OnMouseMove(uint32_t now);
    // Whether the window shows the system cursor (neither the scenario nor auto-hide hides it).
    bool IsCursorVisible() const { return !m_cursorHidden && !m_cursorAutoHidden; }

private:
    struct CReadSet {
        std::vector<uint8_t> m_read;
    };

    bool ParseScript(const std::string& name, const std::string& content, CScript& script);
    // The cached script of the caret's file, loading it when needed; null when it cannot be loaded.
    CScript* CurrentScript();
    void MarkAlreadyRead(int32_t index);
    void ExpandParameter(std::string& value);
    void LogTag(const CScriptBlock& block, const CScriptBlock* expanded);
    // LogBlock's line around a message already in the game's encoding.
    void LogBlockText(const CScriptBlock& block, std::string_view message);
    void Output(std::string text);
    std::string Indent() const;
    // Wait handling of ClickWait, Stopped and Waiting: returns true to go on running blocks in this frame.
    bool HandleWait();
    void HandleTemporaryStatus();
    // Role 2 or `exec command=rclick` inside the right-click subroutine: undo the calls made inside it, then jump
    // to its `leave` label.
    void LeaveRightClick();
    void DispatchModeEvent(EModeEvent which);
    void ReportHandlerFailure(const CScriptBlock& block, const char* what);
    void SetSystemVariables();
    void EndDebugSkip();

    CSubsystems m_sub;
    CTagTable m_tags;
    std::unique_ptr<COrvintaVariables> m_variables;
    std::unique_ptr<CNativeModules> m_native; // modules loaded by `callnative`, unloaded with the engine
    uint32_t m_now = 0;
    uint8_t m_frameFlags[2] = {0, 0};

    bool m_automode = false;
    bool m_commandSkip = false;
    bool m_stopEndsAutomode = true;

    std::mutex m_postedLock;
    std::vector<std::function<void()>> m_posted;

    std::map<std::string, std::shared_ptr<CScript>> m_scripts;
    std::vector<std::shared_ptr<CScript>> m_retired; // destroyed at the start of the next frame
    std::map<std::string, CReadSet> m_readSets;
    std::string m_currentName; // cache of CurrentScript()
    CScript* m_currentScript = nullptr;
    CReadSet* m_currentRead = nullptr;
    std::vector<std::string> m_macroFiles;
    bool m_alreadyReadTracking = true;
    bool m_currentAlreadyRead = false;

    CCaret m_caret;
    std::deque<CCaret> m_callStack;
    // Blocks dispatched when a temporary status ends.
    std::deque<CScriptBlock> m_deferred;
    // The owner of the current wait begun through BeginWait; null when no such wait runs.
    IWaitOwner* m_waitOwner = nullptr;
    bool m_requests[size_t(ERequest::Count)] = {};
    std::string m_rclickFile = "rclick.iet";
    bool m_rclickAllowed = false;
    bool m_rclickActive = false;
    int m_rclickDepth = 0;
    bool m_automodeAllowed = false;
    bool m_skipAllowed = true;
    bool m_controlSkip = false;
    bool m_skipUnread = false;
    bool m_automodeStopByClick = true;
    uint32_t m_cursorHideDelay = 0;
    uint32_t m_lastMouseMove = 0; // 0 = none: the delay is not timing
    bool m_cursorHidden = false;     // by the `mouse` tag
    bool m_cursorAutoHidden = false; // by the auto-hide delay
    CScriptBlock m_modeEvents[size_t(EModeEvent::Count)];
    int m_autosaveMode = 0;
    int m_debugSkipTarget = 0;
    int m_debugMode = 0;
    int m_debugLevel = 0;
    std::string m_logBuffer;
    TLogSink m_logSink;
    TFileReader m_fileReader;
    std::string m_bootScript;
    TWindowButtonHook m_windowButtonHook;
    CEventTable m_events;
    std::string m_luaHandlers[size_t(ELuaHandler::Count)];
};

// Registration of the tags that live in the engine library, called by the constructor in the order of the tag
// list: the engine's own tags, `var`, placeholders for the subsystems that are not built yet, and `file`. A
// subsystem built later registers its tags after construction (for example
// `RegisterLayerTags(engine.GetTagTable(), ...)`); its entries replace the placeholders.
void RegisterEngineTags(CTagTable& table, COrvinta& engine);
void RegisterVariableTags(CTagTable& table, COrvinta& engine);
void RegisterPendingTags(CTagTable& table, COrvinta& engine);
void RegisterEventTags(CTagTable& table, COrvinta& engine);
void RegisterFileTags(CTagTable& table, COrvinta& engine);
// Placeholder handler: reports at level 2 that the tag's subsystem is not available yet.
void TagNotAvailable(COrvinta& engine, const CScriptBlock& block, bool raw);

} // namespace orvinta
