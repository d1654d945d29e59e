/*
 * Runs the scenario. Step is called once per frame: it updates the subsystems, runs posted
 * callbacks and the Lua frame handler and serves the mode keys. It then executes blocks at the
 * caret, pending blocks first, then the current script's block at the index, until the status
 * leaves Running. HandleWait and HandleTemporaryStatus resolve waits, and SetStatus and
 * RestoreStatus add the side effects of status changes. Scripts load on demand into m_scripts,
 * Call and Return push and pop carets with a variable frame, and log lines pass through Output's
 * Lua filter to WriteLog.
 */
#include "engine/COrvinta.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>

#include "config/CDynamicVariables.h"
#include "encoding/TextMode.h"
#include "engine/COrvintaVariables.h"
#include "engine/CPrecompiledScript.h"
#include "engine/EngineMessages.h"
#include "engine/EngineText.h"
#include "engine/ScriptSource.h"
#include "platform/CNativeModules.h"

namespace orvinta {

namespace {

// Size of the buffer Log formats into; LogBlockText cuts its lines to the same length.
constexpr size_t s_formatBufferSize = 10240;
const std::string s_emptyString;

// The build time stamp in the form "Thu May 27 23:30:35 2021", from the compiler's __DATE__ and __TIME__.
std::string BuildDate() {
    static const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    static const char* days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    // __DATE__ pads a one-digit day with a space, which atoi at offset 4 skips; an unmatched month
    // leaves 0 and prints as Jan.
    const char* date = __DATE__; // "Mmm dd yyyy"
    int month = 0;
    for (int i = 0; i < 12; ++i)
        if (std::strncmp(date, months[i], 3) == 0)
            month = i + 1;
    int day = std::atoi(date + 4);
    int year = std::atoi(date + 7);
    // Days since 1970-01-01 of the civil date (proleptic Gregorian).
    int y = year - (month <= 2 ? 1 : 0);
    // The year counts from March so the leap day falls at its end. Example: 1970-01-01 gives y
    // 1969, era 4, yoe 369, doy 306, doe 135080, and 4 * 146097 + 135080 - 719468 = 0; the weekday
    // is (0 + 11) % 7 = 4, Thu. The +11 keeps the index positive for dates before 1970, whose % 7
    // is negative.
    int era = (y >= 0 ? y : y - 399) / 400;
    int yoe = y - era * 400;
    int doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    long daysSinceEpoch = long(era) * 146097 + doe - 719468;
    int weekday = static_cast<int>(((daysSinceEpoch % 7) + 11) % 7); // 1970-01-01 was a Thursday
    char out[64];
    std::snprintf(out, sizeof out, "%s %s %2d %s %d", days[weekday], months[month > 0 ? month - 1 : 0], day, __TIME__,
                  year);
    return out;
}

void DefaultSink(std::string_view line) {
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

} // namespace

// Every missing subsystem is replaced by a null object, so the rest of the engine calls through
// m_sub without checking for null.
COrvinta::COrvinta(CSubsystems subsystems) : m_sub(std::move(subsystems)) {
    if (!m_sub.m_scene)
        m_sub.m_scene = std::make_shared<CNullScene>();
    if (!m_sub.m_sound)
        m_sub.m_sound = std::make_shared<CNullSoundChannels>();
    if (!m_sub.m_backlog)
        m_sub.m_backlog = std::make_shared<CNullBacklog>();
    if (!m_sub.m_saveData)
        m_sub.m_saveData = std::make_shared<CNullSaveData>();
    if (!m_sub.m_lua)
        m_sub.m_lua = std::make_shared<CNullLuaHost>();
    if (!m_sub.m_input)
        m_sub.m_input = std::make_shared<CNullInput>();
    if (!m_sub.m_touch)
        m_sub.m_touch = std::make_shared<CNullTouchInput>();
    if (!m_sub.m_http)
        m_sub.m_http = std::make_shared<CNullHttpRequest>();
    if (!m_sub.m_debugServer)
        m_sub.m_debugServer = std::make_shared<CNullDebugServer>();
    if (!m_sub.m_debugChannel)
        m_sub.m_debugChannel = std::make_shared<CNullDebugChannel>();
    if (!m_sub.m_window)
        m_sub.m_window = std::make_shared<CNullWindowHost>();
    m_variables = std::make_unique<COrvintaVariables>();
    m_logSink = DefaultSink;
    m_fileReader = ReadGameFile;
    m_macroFiles = {"macro.iet"};
    m_native = std::make_unique<CNativeModules>();
    RegisterEngineTags(m_tags, *this);
    RegisterVariableTags(m_tags, *this);
    RegisterPendingTags(m_tags, *this);
    RegisterEventTags(m_tags, *this);
    RegisterFileTags(m_tags, *this);
}

COrvinta::~COrvinta() {
    if (m_sub.m_debugChannel->IsOpen())
        m_sub.m_debugChannel->Send("EXIT");
}

// ---------------------------------------------------------------------------------------------------------------
// Scripts

bool COrvinta::LoadScript(std::string& name) {
    // Returns true on failure; name is in and out and on success holds the key the script is
    // stored under. A script cached as name or name + ".iet" is not read again; otherwise the
    // reader tries name, then name + ".iet". Example: "foo" with only foo.iet readable is stored
    // as "foo.iet" and name becomes that.
    if (m_scripts.count(name))
        return false;
    std::string withExtension = name + ".iet";
    if (m_scripts.count(withExtension)) {
        name = withExtension;
        return false;
    }
    std::string content;
    if (!m_fileReader(name, content)) {
        if (!m_fileReader(withExtension, content))
            return true;
        name = withExtension;
    }
    auto script = std::make_shared<CScript>();
    if (ParseScript(name, content, *script))
        return true;
    m_scripts[name] = std::move(script);
    return false;
}

bool COrvinta::ParseScript(const std::string& name, const std::string& content, CScript& script) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(content.data());
    std::vector<std::string> messages;
    if (CPrecompiledScript::IsPrecompiled(bytes, content.size())) {
        CPrecompiledScript::CResult result = CPrecompiledScript::Read(bytes, content.size());
        script.m_blocks = std::move(result.m_blocks);
        script.m_labels = std::move(result.m_labels);
        // An incomplete precompiled file keeps whatever blocks and labels were read and only logs.
        if (!result.m_complete)
            Log(1, "%s: %s", name.c_str(), ToEngineText(kMsgBrokenPrecompiled).c_str());
    } else {
        ParseScenarioText(content, script.m_blocks, script.m_labels, messages);
    }
    // Lua blocks run when their file is loaded, never when they are reached.
    for (CScriptBlock& block : script.m_blocks) {
        if (block.GetName() != "lua" || !block.HasParameter("script"))
            continue;
        // The script starts on the tag's line: leading line feeds give Lua's messages the file's line numbers.
        std::string chunk(static_cast<size_t>(std::max(block.GetLine() - 1, 0)), '\n');
        chunk += block.GetParameter("script");
        if (auto error = m_sub.m_lua->RunChunk(chunk, name))
            Log(1, "%s(%d): [Lua] %s", name.c_str(), block.GetLine(), error->c_str());
        // Emptying the parameter leaves the block without its chunk when it is reached later.
        block.SetParameter("script", std::string());
    }
    for (const std::string& message : messages)
        Log(1, "%s%s", name.c_str(), message.c_str());
    return false;
}

// Exact name only, without the ".iet" fallback of LoadScript.
const COrvinta::CScript* COrvinta::FindScript(const std::string& name) const {
    auto it = m_scripts.find(name);
    return it == m_scripts.end() ? nullptr : it->second.get();
}

// Caches the script and its read set for the caret's file name and looks them up again when the
// name changes. A script missing from m_scripts is loaded on demand, but it counts only if found
// under exactly the caret's name: a caret saying "foo" when only "foo.iet" exists gets null.
// DebugReload and SetReadSets clear this cache.
COrvinta::CScript* COrvinta::CurrentScript() {
    const std::string& file = m_caret.GetFile();
    if (m_currentScript && m_currentName == file)
        return m_currentScript;
    m_currentScript = nullptr;
    m_currentRead = nullptr;
    if (file.empty())
        return nullptr;
    auto it = m_scripts.find(file);
    if (it == m_scripts.end()) {
        std::string name = file;
        if (LoadScript(name) || name != file)
            return nullptr;
        it = m_scripts.find(name);
    }
    m_currentName = file;
    m_currentScript = it->second.get();
    m_currentRead = &m_readSets[m_currentName];
    return m_currentScript;
}

// Old scripts move to m_retired instead of being destroyed: a tag handler may call this while Step
// runs a block by reference into the current script, and m_retired is emptied only at the start of
// the next Step. Each caret takes the resolved name so CurrentScript finds its script again;
// indices stay as they are.
void COrvinta::DebugReload(bool dialog) {
    for (auto& [name, script] : m_scripts)
        m_retired.push_back(std::move(script));
    m_scripts.clear();
    m_currentScript = nullptr;
    m_currentRead = nullptr;
    // A file that cannot be read any more is reported; the caret then runs off its end when it gets there.
    auto reload = [this](CCaret& caret) {
        if (caret.GetFile().empty())
            return;
        std::string name = caret.GetFile();
        if (LoadScript(name)) {
            Log(1, "%s: %s", name.c_str(), ToEngineText(kMsgNotFound).c_str());
            return;
        }
        caret.SetFile(std::move(name));
    };
    for (CCaret& caret : m_callStack)
        reload(caret);
    reload(m_caret);
    if (dialog)
        m_sub.m_window->ShowMessage(ToEngineText(kMsgDebugTitle), ToEngineText(kMsgReloaded));
}

// Turns each file's per-block byte flags into the set of read indices; a file with none read
// yields an empty set.
std::map<std::string, std::set<int32_t>> COrvinta::GetReadSets() const {
    std::map<std::string, std::set<int32_t>> out;
    for (const auto& [name, set] : m_readSets) {
        auto& indices = out[name];
        for (size_t i = 0; i < set.m_read.size(); ++i)
            if (set.m_read[i])
                indices.insert(static_cast<int32_t>(i));
    }
    return out;
}

// The cache is cleared because m_currentRead points into the read sets being replaced. Indices
// above 1 << 24 are skipped, which bounds each vector at about 16 million bytes. Example: {5}
// yields a vector of six bytes with only byte 5 set.
void COrvinta::SetReadSets(const std::map<std::string, std::set<int32_t>>& sets) {
    m_readSets.clear();
    m_currentScript = nullptr;
    m_currentRead = nullptr;
    for (const auto& [name, indices] : sets) {
        CReadSet& set = m_readSets[name];
        for (int32_t i : indices) {
            // Indices come from save data: ignore values no script can have.
            if (i < 0 || i > 1 << 24)
                continue;
            if (set.m_read.size() <= size_t(i))
                set.m_read.resize(size_t(i) + 1);
            set.m_read[size_t(i)] = 1;
        }
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Positions

bool COrvinta::Jump(const std::string& label, const std::string& file) {
    // Returns true and leaves the caret alone when the file cannot be loaded or the label is not
    // in it. An empty file means the current one, an empty label the first block. The new caret
    // takes the resolved name, drops pending blocks and wait flags, and starts Running without
    // SetStatus, so no status side effects run.
    std::string name = file.empty() ? m_caret.GetFile() : file;
    if (name.empty() || LoadScript(name))
        return true;
    int32_t index = 0;
    if (!label.empty()) {
        const CScript* script = FindScript(name);
        auto it = script->m_labels.find(label);
        if (it == script->m_labels.end())
            return true;
        index = it->second;
    }
    m_caret = CCaret(std::move(name), index);
    m_waitOwner = nullptr; // the wait, if any, was the old position's
    HideClickWaitGlyph();
    return false;
}

// Pushes a copy of the current caret as the return position, plus a variable frame that Return
// pops. With allowEmpty and neither file nor label, the caret stays put, so Return comes back to
// this same position; with allowEmpty a failed jump also keeps the push. m_rclickDepth counts
// calls made inside the right-click subroutine, which LeaveRightClick unwinds.
bool COrvinta::Call(const std::string& file, const std::string& label, bool allowEmpty) {
    if (m_callStack.size() >= s_maxCallDepth)
        return true;
    m_callStack.push_back(m_caret);
    if (file.empty() && label.empty() && allowEmpty) {
        HideClickWaitGlyph();
    } else if (Jump(label, file) && !allowEmpty) {
        m_callStack.pop_back();
        return true;
    }
    if (m_rclickActive)
        ++m_rclickDepth;
    m_variables->PushFrame();
    return false;
}

// Restores the whole saved caret, its status and waits included. A return at depth 0 inside the
// right-click subroutine ends the subroutine itself and saves the persistent data; deeper returns
// only count down.
bool COrvinta::Return() {
    if (m_callStack.empty())
        return true;
    m_caret = std::move(m_callStack.back());
    m_callStack.pop_back();
    m_sub.m_touch->SetClickWait(m_automodeAllowed && m_caret.GetStatus() == EStatus::ClickWait);
    if (m_rclickActive) {
        if (m_rclickDepth != 0) {
            --m_rclickDepth;
        } else {
            m_rclickActive = false;
            m_sub.m_saveData->SavePersistent(true);
        }
    }
    m_variables->PopFrame();
    return false;
}

// ---------------------------------------------------------------------------------------------------------------
// Tag execution

bool COrvinta::IsSecretParameter(const CScriptBlock& block, std::string_view name) {
    // The save-synchronisation password, and the key of the scenario's HMAC signing function.
    if (name == "pass")
        return true;
    return name == "key" && block.GetName() == "var" && block.GetParameter("system") == "hmac_sha1_base64";
}

// Rebuilds the tag as [name key="value" ...] for error lines, with secrets masked; unlike LogTag
// it keeps internal parameters and shows values unexpanded.
std::string COrvinta::LogText(const CScriptBlock& block) {
    std::string text = "[" + block.GetName();
    for (const auto& [key, value] : block.GetParameters()) {
        text += ' ';
        text += key;
        text += "=\"";
        text += IsSecretParameter(block, key) ? std::string("****") : value;
        text += '"';
    }
    text += ']';
    return text;
}

// Each leading '$' is one evaluation round applied to the previous round's text. Example: with a
// holding the text b and b holding 7, "$$a" evaluates "a" to b, then "b" to 7. A malformed round
// yields the empty string, and unknown names are created with 0.
void COrvinta::ExpandParameter(std::string& value) {
    size_t n = 0;
    while (n < value.size() && value[n] == '$')
        ++n;
    std::string expression = value.substr(n);
    for (size_t i = 0; i < n; ++i)
        expression = m_variables->EvaluateToString(expression);
    value = std::move(expression);
}

// Logs each parameter as written and, for a '$' value, its expanded value in parentheses. A
// positive line belongs to the caret's file, a negative one to the block's own file (line -12 in
// macro.iet prints macro.iet(12)), and 0 prints no position.
void COrvinta::LogTag(const CScriptBlock& block, const CScriptBlock* expanded) {
    std::string params;
    // Secrets are recognised by the function the tag really runs, so `system="$..."` masks the key too.
    const CScriptBlock& evaluated = expanded ? *expanded : block;
    for (const auto& [key, value] : block.GetParameters()) {
        if (!key.empty() && key[0] == CScriptBlock::s_internalLead)
            continue;
        bool secret = IsSecretParameter(evaluated, key);
        params += ' ';
        params += key;
        params += "=\"";
        params += secret ? "****" : value;
        params += '"';
        if (expanded && !value.empty() && value[0] == '$') {
            params += '(';
            params += secret ? "****" : expanded->GetParameter(key);
            params += ')';
        }
    }
    int32_t line = block.GetLine();
    if (line > 0)
        Log(3, "%s(%d): [%s%s]", m_caret.GetFile().c_str(), line, block.GetName().c_str(), params.c_str());
    else if (line < 0)
        Log(3, "%s(%d): [%s%s]", block.GetFile().c_str(), -line, block.GetName().c_str(), params.c_str());
    else
        Log(3, "[%s%s]", block.GetName().c_str(), params.c_str());
}

// raw skips the log line and the Lua tag filter, and blocks with a negative line skip the filter
// too. A registered handler is tried first. Otherwise each macro file is tried, newest first, as a
// call to the label named after the tag; in the first one that succeeds, the tag's parameters
// become string variables of the new frame. Only when every file fails is the tag reported, as too
// deep when the call stack is full.
void COrvinta::ExecuteTag(bool raw, const CScriptBlock& block) {
    const std::string& name = block.GetName();
    if (name.empty())
        return;
    // Parameter values starting with '$' are expressions; blocks without one run by reference, uncopied.
    const CScriptBlock* run = &block;
    CScriptBlock expanded;
    for (const auto& [key, value] : block.GetParameters()) {
        if (!value.empty() && value[0] == '$') {
            expanded = block;
            for (auto& [k, v] : expanded.GetParameters())
                if (!v.empty() && v[0] == '$')
                    ExpandParameter(v);
            run = &expanded;
            break;
        }
    }
    if (!raw && name[0] != CScriptBlock::s_internalLead && IsLogged(3))
        LogTag(block, run == &block ? nullptr : run);
    if (block.GetLine() >= 0 && !raw && m_sub.m_lua->HasTagFilter()) {
        ILuaHost::CFilterResult result = m_sub.m_lua->TagFilter(*run);
        if (result.m_error)
            Log(1, "[Lua] TagFilter %s: %s", name.c_str(), result.m_error->c_str());
        else if (result.m_consumed)
            return;
    }
    if (const CTagTable::THandler* handler = m_tags.Find(name)) {
        // A handler reports its own failures; an exception escaping one is reported here with its block, and the
        // scenario goes on with the next block.
        try {
            (*handler)(*run, raw);
        } catch (const std::exception& error) {
            ReportHandlerFailure(*run, error.what());
        } catch (...) {
            ReportHandlerFailure(*run, "");
        }
        return;
    }
    // Macros: the most recently added macro file first.
    for (size_t i = m_macroFiles.size(); i-- > 0;) {
        std::string file = m_macroFiles[i];
        // Call fails when the label is missing from that file or the stack is full, and the next
        // file is tried.
        if (Call(file, name, false))
            continue;
        if (COrvintaVariables* frame = m_variables->GetTopFrame())
            for (const auto& [key, value] : run->GetParameters())
                frame->SetString(key, value);
        return;
    }
    if (m_callStack.size() >= s_maxCallDepth)
        LogBlock(1, *run, kMsgCallTooDeep);
    else
        LogBlock(1, *run, kMsgUnknownTag);
}

// An exception without a message adds no detail; any other message follows the text after a space.
void COrvinta::ReportHandlerFailure(const CScriptBlock& block, const char* what) {
    LogBlock(1, block, kMsgTagFailed, *what ? " " + std::string(what) : std::string());
}

// A scenario block for the window button wins over the hook; with neither, the press counts as not
// handled.
bool COrvinta::OnWindowButton(int button) {
    if (m_events.HasWindowButtonBlock())
        return m_events.OnWindowButton(*this, button);
    return m_windowButtonHook && m_windowButtonHook(button);
}

// Returns true when the event did nothing or failed: an empty block, a Lua decision of 2, or a
// failed call or jump. Any nonzero Lua decision ends the dispatch before a jump. With neither file
// nor label and no handler, nothing happens and false is returned.
bool COrvinta::DispatchEvent(const CScriptBlock& block) {
    if (block.GetName().empty())
        return true;
    if (m_sub.m_lua->HasEventFilter()) {
        ILuaHost::CFilterResult result = m_sub.m_lua->EventFilter(block);
        if (result.m_error)
            Log(1, "[Lua] EventFilter %s: %s", block.GetName().c_str(), result.m_error->c_str());
        else if (result.m_decision != 0)
            return result.m_decision == 2;
    }
    const std::string& file = block.GetParameter("file");
    const std::string& label = block.GetParameter("label");
    bool hasHandler = block.HasParameter("handler");
    if (!block.HasParameter("file") && !block.HasParameter("label")) {
        // Pushes the current position for the handler's return; only a full call stack refuses.
        if (hasHandler && Call(std::string(), std::string(), true))
            return true;
    } else {
        // The caret calls when call is present and not "0", and jumps otherwise.
        bool call = block.HasParameter("call") && block.GetParameter("call") != "0";
        if (call ? Call(file, label, false) : Jump(label, file))
            return true;
    }
    if (hasHandler) {
        // The handler block carries all of the event's parameters and becomes pending on the
        // resulting caret, so it runs before the next block at the new position.
        CScriptBlock handler(block.GetParameter("handler"), block.GetParameters(), block.GetLine(), block.GetFile());
        m_caret.PushPending(std::move(handler));
    }
    return false;
}

// ---------------------------------------------------------------------------------------------------------------
// Statuses and modes

void COrvinta::CallLuaHandler(ELuaHandler which, const CScriptBlock::TParameters& parameters) {
    // what is indexed by the same ELuaHandler value as m_luaHandlers, so its order must follow
    // that enumeration. Without parameters the handler is called bare, otherwise as a function
    // given them.
    static const char* const what[] = {"onEnterFrame", "onClickWaitIn", "onClickWaitOut", "onSave",
                                       "onLoad",       "onInputEvent",  "luaOnDebugSkipOut"};
    std::string& handler = m_luaHandlers[size_t(which)];
    if (handler.empty())
        return;
    // The function may set another handler name while it runs; a failure clears only the name that failed.
    std::string name = handler;
    if (auto error = parameters.empty() ? m_sub.m_lua->CallHandler(name) : m_sub.m_lua->CallFunction(name, parameters)) {
        Log(1, "[Lua] %s %s: %s", what[size_t(which)], name.c_str(), error->c_str());
        if (handler == name)
            handler.clear();
    }
}

// Halted is final: once reached, no status replaces it. Touch input hears of a click wait only
// while automode is allowed. Entering Running drops the wait owner, flags and deadline, hides the
// glyph and runs the click-wait-out handler when leaving ClickWait. ClickWait runs its Lua handler
// and falls into Stopped's save, which is skipped while skipping: autosave mode 2 writes the full
// state to autosave.dat, any other mode the persistent data.
void COrvinta::SetStatus(EStatus status) {
    if (m_caret.GetStatus() == EStatus::Halted)
        return;
    m_caret.EnterStatus(status);
    m_sub.m_touch->SetClickWait(m_automodeAllowed && status == EStatus::ClickWait);
    switch (status) {
    case EStatus::Running:
        m_waitOwner = nullptr; // whatever the scenario waited for, it waits no more
        if (m_caret.GetPreviousStatus() == EStatus::ClickWait)
            CallLuaHandler(ELuaHandler::ClickWaitOut);
        m_caret.ClearWait();
        HideClickWaitGlyph();
        break;
    case EStatus::ClickWait:
        CallLuaHandler(ELuaHandler::ClickWaitIn);
        [[fallthrough]];
    case EStatus::Stopped:
        if (!IsSkipping()) {
            if (m_autosaveMode == 2)
                m_sub.m_saveData->SaveState("autosave.dat");
            else
                m_sub.m_saveData->SavePersistent(true);
        }
        break;
    case EStatus::Hidden:
        DispatchModeEvent(EModeEvent::HideIn);
        break;
    case EStatus::Backlog:
        DispatchModeEvent(EModeEvent::BacklogIn);
        break;
    case EStatus::Exit:
        m_sub.m_saveData->SavePersistent(false);
        break;
    default:
        break;
    }
}

// Ends a temporary status without SetStatus's side effects. Deferred events are dispatched from
// the back of the queue to the front. The queue is swapped out first, so an event deferred during
// dispatch lands in a fresh queue. The matching out event fires last.
void COrvinta::RestoreStatus() {
    EStatus ended = m_caret.GetStatus();
    m_caret.ReturnToPreviousStatus();
    m_sub.m_touch->SetClickWait(m_automodeAllowed && m_caret.GetStatus() == EStatus::ClickWait);
    std::deque<CScriptBlock> deferred;
    deferred.swap(m_deferred);
    for (auto it = deferred.rbegin(); it != deferred.rend(); ++it)
        DispatchEvent(*it);
    if (ended == EStatus::Hidden)
        DispatchModeEvent(EModeEvent::HideOut);
    else if (ended == EStatus::Backlog)
        DispatchModeEvent(EModeEvent::BacklogOut);
}

// An empty block in the slot, as Reset leaves it, makes DispatchEvent return at once, so an unset
// mode event does nothing.
void COrvinta::DispatchModeEvent(EModeEvent which) {
    // Whether anything happened matters only to the key bindings and the direction change, not to mode changes.
    if (DispatchEvent(m_modeEvents[size_t(which)]))
        return;
}

// ---------------------------------------------------------------------------------------------------------------
// Waits of other subsystems

void COrvinta::BeginWait(EStatus status, IWaitOwner& owner) {
    // Only one owner is kept: a new BeginWait replaces it, and EndWait from the old one is then
    // ignored.
    SetStatus(status);
    m_waitOwner = &owner;
}

// Ignored unless owner holds the current wait; the owner is forgotten before the status changes.
void COrvinta::EndWait(const IWaitOwner& owner) {
    if (m_waitOwner != &owner)
        return;
    m_waitOwner = nullptr;
    const EStatus status = m_caret.GetStatus();
    if (status == EStatus::TransWait) {
        RestoreStatus();
    } else if (status == EStatus::Waiting) {
        // Only the owner's own wait ends here, not a timed or flagged one that replaced it.
        if (!m_caret.HasWaitFlag() && m_caret.GetDeadline() == 0)
            SetStatus(EStatus::Running);
    } else if (IsTemporaryStatus(status) && (m_caret.GetPreviousStatus() == EStatus::TransWait ||
                                             m_caret.GetPreviousStatus() == EStatus::Waiting)) {
        // A temporary status (hidden window, backlog, ...) came over the wait: it returns to running, not to a
        // wait nothing would end any more.
        m_caret.SetPreviousStatus(EStatus::Running);
    }
}

// Forgets the owner without touching the status, which must then end some other way; a later
// EndWait from it does nothing.
void COrvinta::ReleaseWait(const IWaitOwner& owner) {
    if (m_waitOwner == &owner)
        m_waitOwner = nullptr;
}

// The deadline is the current instant, and HandleWait passes a deadline only strictly after it, so
// the wait ends at the first later frame.
void COrvinta::WaitForNextFrame() {
    SetStatus(EStatus::Waiting);
    m_caret.SetDeadline(m_now);
}

// A debug skip counts as skipping even when skipping is not allowed.
bool COrvinta::IsSkipping() const {
    return (m_skipAllowed && (m_commandSkip || m_controlSkip)) || m_debugSkipTarget != 0;
}

// force lets automode start while not allowed, and a call that changes nothing is ignored. Turning
// it off drops the automode deadline but keeps a timed wait's, since StartTimedWait also sets a
// wait flag.
void COrvinta::SetAutomode(bool on, bool force) {
    if ((on && !force && !m_automodeAllowed) || on == m_automode)
        return;
    m_automode = on;
    m_variables->SetInt("s.status.automode", on ? 1 : 0);
    if (!on && !m_caret.HasWaitFlag())
        m_caret.SetDeadline(0);
    DispatchModeEvent(on ? EModeEvent::AutomodeIn : EModeEvent::AutomodeOut);
}

// Both skips are ended before the flag changes, so any that was on fires its out event.
void COrvinta::SetSkipAllowed(bool on) {
    if (!on) {
        SetCommandSkip(false, false);
        SetControlSkip(false);
    }
    m_skipAllowed = on;
}

// force bypasses only the allowed check for turning on; events fire only on an actual change.
void COrvinta::SetCommandSkip(bool on, bool force) {
    if (on && !force && !m_skipAllowed)
        return;
    if (on == m_commandSkip)
        return;
    m_commandSkip = on;
    m_variables->SetInt("s.status.commandskip", on ? 1 : 0);
    DispatchModeEvent(on ? EModeEvent::CommandSkipIn : EModeEvent::CommandSkipOut);
}

void COrvinta::SetControlSkip(bool on) {
    if ((on && !m_skipAllowed) || on == m_controlSkip)
        return;
    m_controlSkip = on;
    m_variables->SetInt("s.status.controlskip", on ? 1 : 0);
    DispatchModeEvent(on ? EModeEvent::ControlSkipIn : EModeEvent::ControlSkipOut);
}

void COrvinta::HideClickWaitGlyph() {
    m_sub.m_scene->HideClickWaitGlyph();
}

// The index already points past the waiting tag: a wait at block 5 leaves index 6, and the page
// glyph shows when block 6 is "rp".
void COrvinta::ShowClickWaitGlyph() {
    bool page = false;
    if (CScript* script = CurrentScript()) {
        size_t index = static_cast<size_t>(m_caret.GetIndex());
        page = index < script->m_blocks.size() && script->m_blocks[index].GetName() == "rp";
    }
    m_sub.m_scene->ShowClickWaitGlyph(page);
}

// m_lastMouseMove of 0 means not timing, so an instant of 0 is stored as 1.
void COrvinta::SetCursorAutoHide(uint32_t delay) {
    m_cursorHideDelay = delay;
    if (delay != 0) {
        m_lastMouseMove = m_now != 0 ? m_now : 1;
    } else {
        // Turning auto-hide off shows the cursor, whoever hid it.
        m_lastMouseMove = 0;
        m_cursorAutoHidden = false;
        m_cursorHidden = false;
    }
}

// Otherwise the move cancels auto-hiding and restarts the timer.
void COrvinta::OnMouseMove(uint32_t now) {
    if (m_cursorHideDelay == 0 || m_cursorHidden)
        return;
    m_cursorAutoHidden = false;
    m_lastMouseMove = now != 0 ? now : 1; // 0 means "not timing"
}

// ---------------------------------------------------------------------------------------------------------------
// The frame

void COrvinta::Post(std::function<void()> callback) {
    // The lock lets other threads post; callbacks run in posting order during the next Step.
    std::lock_guard<std::mutex> lock(m_postedLock);
    m_posted.push_back(std::move(callback));
}

// Needs m_currentScript and m_currentRead set, as CurrentScript leaves them just before in Step.
// The vector grows to the script's block count at once. A first visit stops command skip unless
// m_skipUnread is set and makes s.status.alreadyread 0; a repeat visit makes it 1. The variable is
// written only when the value changes.
void COrvinta::MarkAlreadyRead(int32_t index) {
    std::vector<uint8_t>& read = m_currentRead->m_read;
    size_t i = static_cast<size_t>(index);
    if (i >= read.size())
        read.resize(std::max(i + 1, m_currentScript->m_blocks.size()));
    if (!read[i]) {
        if (!m_skipUnread)
            SetCommandSkip(false, false);
        read[i] = 1;
        if (m_currentAlreadyRead) {
            m_currentAlreadyRead = false;
            m_variables->SetInt("s.status.alreadyread", 0);
        }
    } else if (!m_currentAlreadyRead) {
        m_currentAlreadyRead = true;
        m_variables->SetInt("s.status.alreadyread", 1);
    }
}

void COrvinta::Step(uint32_t now) {
    // Scripts retired by DebugReload are destroyed here, before any block runs from them.
    m_retired.clear();
    m_now = now;
    // During DialogWait the touch and input state is not updated.
    if (m_caret.GetStatus() != EStatus::DialogWait) {
        m_sub.m_touch->Update(now);
        m_sub.m_input->Update(now);
    }
    m_sub.m_scene->Update(now);
    m_sub.m_sound->Update(now);
    m_frameFlags[0] = m_frameFlags[1] = 0;
    m_events.NewFrame();

    // Log lines buffered by WriteLog since the last frame go out before the channels are polled.
    if (m_debugMode == 2) {
        if (!m_logBuffer.empty()) {
            m_sub.m_debugChannel->Send(m_logBuffer);
            m_logBuffer.clear();
        }
        m_sub.m_debugChannel->Poll();
        m_sub.m_debugServer->Poll();
    }

    // Callbacks are taken out under the lock and run outside it, so one can post again without
    // deadlock; those run next frame.
    std::vector<std::function<void()>> posted;
    {
        std::lock_guard<std::mutex> lock(m_postedLock);
        posted.swap(m_posted);
    }
    for (auto& callback : posted)
        callback();

    CallLuaHandler(ELuaHandler::EnterFrame);

    // Unsigned subtraction keeps the delay right across clock wrap: a last move at 4294967000 and
    // now 300 are 596 apart.
    if (m_cursorHideDelay != 0 && m_lastMouseMove != 0 && now - m_lastMouseMove >= m_cursorHideDelay) {
        m_cursorAutoHidden = true;
        m_lastMouseMove = 0;
    }

    // Mode keys.
    IInputQuery& input = *m_sub.m_input;
    // A mode key ends the frame without running any block.
    if (m_automode && input.IsTriggered(m_automodeStopByClick ? 10 : 11)) {
        SetAutomode(false, false);
        return;
    }
    if (m_commandSkip && input.IsTriggered(13)) {
        SetCommandSkip(false, false);
        return;
    }
    SetControlSkip(input.IsControlSkipHeld());
    if (m_events.ServeAvoidKeys(*this, input))
        return;

    bool stop = false;
    uint64_t blocks = 0;
    // During a debug skip the loop goes on past stops, so waits keep passing until HandleWait ends
    // the skip.
    while (!stop || m_debugSkipTarget != 0) {
        switch (m_caret.GetStatus()) {
        case EStatus::Running: {
            // s_maxBlocksPerFrame bounds a frame that never leaves Running.
            if (++blocks > s_maxBlocksPerFrame)
                return;
            if (m_caret.HasPending()) {
                CScriptBlock block = m_caret.TakePending();
                ExecuteTag(false, block);
            } else if (CScript* script = CurrentScript();
                       script && m_caret.GetIndex() >= 0 && size_t(m_caret.GetIndex()) < script->m_blocks.size()) {
                int32_t index = m_caret.GetIndex();
                const CScriptBlock& block = script->m_blocks[size_t(index)];
                if (m_alreadyReadTracking && block.GetName() != "alreadyread")
                    MarkAlreadyRead(index);
                // The index moves past the block before it runs, so a tag that jumps sets its own
                // index and a call saves the position after the tag.
                m_caret.SetIndex(index + 1);
                ExecuteTag(false, block);
            } else if (Return()) {
                // Past the script's end, or with no script, Return takes the caller's position;
                // only an empty call stack gets here.
                SetStatus(EStatus::Exit);
                return;
            }
            if (m_caret.GetStatus() == EStatus::Exit)
                return;
            if (m_caret.GetStatus() != EStatus::Running)
                stop = true;
            break;
        }
        case EStatus::ClickWait:
        case EStatus::Stopped:
        case EStatus::Waiting:
            if (HandleWait())
                SetStatus(EStatus::Running);
            else
                stop = true;
            break;
        case EStatus::TransWait:
        case EStatus::Hidden:
        case EStatus::Backlog:
        case EStatus::VideoWait:
        case EStatus::HttpWait:
            HandleTemporaryStatus();
            stop = true;
            if (m_debugSkipTarget != 0 && m_caret.GetStatus() == m_caret.GetPreviousStatus())
                return; // the temporary status did not end: nothing more can happen in this frame
            break;
        case EStatus::Exit:
            return;
        default:
            // DialogWait, the Lua-only statuses and Halted end the frame, also during a debug skip.
            return;
        }
    }
}

// Returns true when the wait is over, and Step then sets Running. During a debug skip, a Stopped
// caret or one at or past the target index ends the skip, and a Waiting caret always passes.
bool COrvinta::HandleWait() {
    IInputQuery& input = *m_sub.m_input;
    EStatus status = m_caret.GetStatus();
    if (m_debugSkipTarget != 0) {
        if (m_caret.GetIndex() >= m_debugSkipTarget || status == EStatus::Stopped) {
            EndDebugSkip();
            return false;
        }
        if (status == EStatus::Waiting)
            return true;
    }
    // Only ClickWait and Stopped serve input here: key bindings, the right-click subroutine,
    // hiding, and the automode and skip keys.
    if (status != EStatus::Waiting) {
        if (m_events.DispatchKeyBindings(*this, input))
            return false;
        // Right-click subroutine and the requests set by `exec`.
        bool& request = m_requests[size_t(ERequest::RightClick)];
        if (m_rclickActive) {
            if (input.IsTriggered(2) || request) {
                request = false;
                LeaveRightClick();
                m_events.MarkRightClickLeft();
                return true;
            }
        } else if ((m_rclickAllowed && !m_events.WasRightClickLeft() && input.IsTriggered(1)) || request) {
            request = false;
            // Entering calls the right-click file from its start unless the caret is already in
            // it; depth starts at 0 for LeaveRightClick.
            if (m_caret.GetFile() != m_rclickFile && !Call(m_rclickFile, std::string(), false)) {
                m_rclickActive = true;
                m_rclickDepth = 0;
                return true;
            }
        }
        if (!m_rclickActive && m_events.ServeHide(*this, input))
            return false;
        if (input.IsTriggered(9)) {
            SetAutomode(true, false);
            return false;
        }
        if (input.IsTriggered(12)) {
            SetCommandSkip(true, false);
            return false;
        }
        if (status == EStatus::ClickWait) {
            IScene& scene = *m_sub.m_scene;
            // A click while the text still tweens in only finishes the tweens; the next one passes
            // the wait. s.clickskip records a wait cut short this way.
            if (input.IsTriggered(0) || IsSkipping()) {
                if (scene.IsInTweenDone()) {
                    if (m_caret.HasWaitFlag())
                        m_variables->SetInt("s.clickskip", 1);
                    return true;
                }
                scene.FinishInTweens();
                m_variables->SetInt("s.clickskip", 1);
            }
            // The glyph and the automode deadline wait for the text to finish. Example: at now
            // 5000 with s.automodewait 1000 the deadline is 6000.
            if (!m_caret.HasWaitFlag() && scene.IsInTweenDone()) {
                ShowClickWaitGlyph();
                if (m_automode && m_caret.GetDeadline() == 0)
                    m_caret.SetDeadline(m_now + static_cast<uint32_t>(m_variables->GetInt("s.automodewait")));
            }
        }
    }
    // A deadline passes strictly after its instant (signed difference, so the 32-bit clock may wrap).
    const uint32_t deadline = m_caret.GetDeadline();
    // Example: deadline 10 against now 4294967290 differs by 16, so it is still ahead after wrap.
    // Automode also holds while the sync channel plays.
    if (deadline != 0 && static_cast<int32_t>(deadline - m_now) < 0 &&
        !(m_automode && m_events.IsSyncChannelPlaying(*this)))
        return true;
    // Any one finished flagged condition ends the wait.
    if (m_caret.IsTextWait() && m_sub.m_scene->IsInTweenDone())
        return true;
    if (m_caret.IsOutTextWait() && m_sub.m_scene->IsOutTweenDone())
        return true;
    if (m_caret.IsSoundWait() && !m_sub.m_sound->IsPlaying(m_caret.GetSoundChannelId()))
        return true;
    if (m_caret.IsVideoWait() && m_sub.m_scene->IsVideoFinished(m_caret.GetVideoLayer().c_str()))
        return true;
    return false;
}

void COrvinta::LeaveRightClick() {
    // Calls made inside the subroutine are undone, so the caret is back in the subroutine's own frame; its leave
    // path then ends with `return`, which takes the caller's position back and ends the subroutine.
    for (int depth = m_rclickDepth; depth > 0; --depth) {
        if (Return())
            break;
    }
    // A missing leave label is logged as if a jump tag had failed.
    if (Jump("leave", m_rclickFile))
        LogBlock(1, CScriptBlock("jump", {{"file", m_rclickFile}, {"label", "leave"}}), kMsgNotFound);
}

// Each temporary status ends on its own condition through RestoreStatus.
void COrvinta::HandleTemporaryStatus() {
    switch (m_caret.GetStatus()) {
    case EStatus::HttpWait:
        if (m_sub.m_http->Poll())
            RestoreStatus();
        break;
    case EStatus::VideoWait:
        // The status is restored when the movie has stopped or SkipMovie reports it cut short.
        if (!m_sub.m_scene->IsMoviePlaying()) {
            RestoreStatus();
        } else if (m_sub.m_scene->SkipMovie(m_sub.m_input->IsTriggered(0) || IsSkipping(),
                                            m_sub.m_input->IsTriggered(1))) {
            RestoreStatus();
            m_variables->SetInt("s.clickskip", 1);
        }
        break;
    case EStatus::Hidden:
        m_events.ServeShow(*this, *m_sub.m_input);
        break;
    case EStatus::Backlog:
        if (m_sub.m_input->IsTriggered(6))
            RestoreStatus();
        break;
    case EStatus::TransWait:
        // A click or skipping cuts the transition short; one that completes by itself restores the status.
        if (m_sub.m_input->IsTriggered(0) || IsSkipping()) {
            // CutShort may end the wait itself through EndWait, so the status is restored here
            // only if it is still TransWait.
            if (m_waitOwner)
                m_waitOwner->CutShort();
            if (m_caret.GetStatus() == EStatus::TransWait) {
                m_waitOwner = nullptr;
                RestoreStatus();
            }
            m_variables->SetInt("s.clickskip", 1);
        }
        break;
    default:
        break;
    }
}

void COrvinta::EndDebugSkip() {
    m_debugSkipTarget = 0;
    CallLuaHandler(ELuaHandler::DebugSkipOut);
}

// ---------------------------------------------------------------------------------------------------------------
// Reset

bool COrvinta::Reset(bool keepPersistent) {
    // Returns true when the boot script cannot be loaded. The caret first holds the configured
    // boot name and takes the resolved one only when loading succeeds.
    CDynamicVariables& config = CDynamicVariables::Instance();
    m_bootScript = config.GetString("ini.Boot");
    if (m_bootScript.empty())
        m_bootScript = "main.iet";
    HideClickWaitGlyph();
    m_automode = false;
    m_automodeAllowed = false;
    m_sub.m_touch->SetClickWait(false);
    m_skipAllowed = true;
    m_commandSkip = false;
    m_controlSkip = false;
    m_skipUnread = false;
    m_sub.m_input->ResetState();
    {
        std::lock_guard<std::mutex> lock(m_postedLock);
        m_posted.clear();
    }
    m_macroFiles = {"macro.iet"};
    m_alreadyReadTracking = true;

    m_caret = CCaret(m_bootScript, 0);
    m_waitOwner = nullptr;
    m_callStack.clear();
    m_deferred.clear();
    m_rclickFile = "rclick.iet";
    m_rclickAllowed = m_rclickActive = false;
    m_rclickDepth = 0;
    for (bool& request : m_requests)
        request = false;
    m_autosaveMode = 0;
    m_debugSkipTarget = 0;
    for (std::string& handler : m_luaHandlers)
        handler.clear();

    m_debugMode = config.GetInt("ini.DebugMode");
    m_debugLevel = config.GetInt("ini.DebugLevel");
    m_automodeStopByClick = true;
    m_stopEndsAutomode = true;

    // Empty blocks make every mode event a no-op until the scenario sets them.
    for (CScriptBlock& block : m_modeEvents)
        block = CScriptBlock();
    m_sub.m_saveData->ResetGameState();
    m_events.Reset();

    // The defaults come before LoadPersistent and the system variables after it, so values it
    // stores under those names replace the defaults, and the system values win.
    if (!keepPersistent) {
        for (const char* name : {"s.bgmvol", "s.sevol", "s.videovol", "s.automodewait"})
            m_variables->SetInt(name, 1000);
        m_sub.m_saveData->LoadPersistent();
        SetSystemVariables();
    }
    std::string boot = m_bootScript;
    bool failed = LoadScript(boot);
    if (!failed)
        m_caret.SetFile(std::move(boot));
    return failed;
}

void COrvinta::SetSystemVariables() {
    CDynamicVariables& config = CDynamicVariables::Instance();
    COrvintaVariables& v = *m_variables;
    v.SetInt("s.engineversion", 2879);
    v.SetString("s.builddate", BuildDate());
    v.SetInt("s.minimumsupportversion", 1103);
    v.SetInt("s.savedataversion", 1003);
    v.SetString("s.datapath", config.GetString("GameDataPath"));
    v.SetString("s.savepath", config.GetString("SaveDataPath"));
    v.SetString("s.copyright", "Orvinta engine. Copyright the Orvinta developers.");
    for (const char* name : {"s.status.automode", "s.status.commandskip", "s.status.controlskip",
                             "s.status.alreadyread", "s.status.avoid", "s.status.windowbutton"})
        v.SetInt(name, 0);
    v.SetString("s.windowsversion", OsVersionText());
    v.SetInt("s.windowstouch", 0);
}

// ---------------------------------------------------------------------------------------------------------------
// Reporting

std::string COrvinta::Indent() const {
    // Two spaces per call-stack entry up to s_maxIndentLevels; deeper lines show the depth as a number instead,
    // so runaway recursion cannot turn every line into kilobytes of spaces.
    const size_t depth = m_callStack.size();
    // Example: depth 3 gives six spaces.
    if (depth <= s_maxIndentLevels)
        return std::string(depth * 2, ' ');
    std::string indent(s_maxIndentLevels * 2, ' ');
    indent += '[';
    indent += std::to_string(depth);
    indent += "] ";
    return indent;
}

// The level is checked before any formatting; the format passes through ToEngineText first, and
// vsnprintf cuts the result to s_formatBufferSize - 1 bytes.
void COrvinta::Log(int level, const char* format, ...) {
    if (!IsLogged(level))
        return;
    std::string fmt = ToEngineText(format);
    char buffer[s_formatBufferSize];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, fmt.c_str(), args);
    va_end(args);
    Output(Indent() + buffer);
}

void COrvinta::LogBlock(int level, const CScriptBlock& block, SMessageText message, std::string_view detail) {
    if (!IsLogged(level))
        return;
    std::string text = ToEngineText(message);
    text += detail;
    LogBlockText(block, text);
}

void COrvinta::LogBlock(int level, const CScriptBlock& block, const char* sjisMessage) {
    if (IsLogged(level))
        LogBlockText(block, ToEngineText(std::string_view(sjisMessage)));
}

// Same position rule as LogTag, except that a negative line with no file prints no position.
void COrvinta::LogBlockText(const CScriptBlock& block, std::string_view message) {
    std::string text = Indent();
    int32_t line = block.GetLine();
    char position[64];
    if (line > 0) {
        std::snprintf(position, sizeof position, "(%d): ", line);
        text += m_caret.GetFile() + position;
    } else if (line < 0 && !block.GetFile().empty()) {
        std::snprintf(position, sizeof position, "(%d): ", -line);
        text += block.GetFile() + position;
    }
    text += LogText(block);
    text += ' ';
    text += message;
    if (text.size() > s_formatBufferSize)
        text.resize(s_formatBufferSize);
    Output(std::move(text));
}

// After a failing filter's report, the original text is still written.
void COrvinta::Output(std::string text) {
    if (m_sub.m_lua->HasLogFilter()) {
        ILuaHost::CFilterResult result = m_sub.m_lua->LogFilter(text);
        if (result.m_error) {
            // The filter failed: report it without offering the report to the filter again.
            std::string report = Indent() + "[Lua] LogFilter: " + *result.m_error + "\n";
            if (IsLogged(1))
                WriteLog(report);
        } else if (result.m_consumed) {
            return;
        }
    }
    text += '\n';
    WriteLog(text);
}

// Mode 1 writes straight to the sink, mode 2 buffers for Step to send over the debug channel, and
// any other mode drops the text.
void COrvinta::WriteLog(std::string_view text) {
    if (m_debugMode == 1) {
        // The terminal shows UTF-8; Shift_JIS games are converted at this edge.
        if (GetTextMode() == Utf8)
            m_logSink(text);
        else
            m_logSink(TerminalText(text));
    } else if (m_debugMode == 2) {
        m_logBuffer.append(text);
    }
}

} // namespace orvinta
