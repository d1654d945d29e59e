// The engine's own tags: control flow, macros, waits and the utility tags. One registration line per tag.
#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "encoding/TextMode.h"
#include "engine/COrvinta.h"
#include "engine/COrvintaVariables.h"
#include "engine/EngineMessages.h"
#include "engine/TagParams.h"
#include "platform/CNativeModules.h"

namespace orvinta {

namespace {

// Called after Call reports failure. When the call stack already holds s_maxCallDepth or more
// frames, the failure is reported as too deep a nesting; otherwise the target is reported as not
// found.
void ReportNotFound(COrvinta& engine, const CScriptBlock& block) {
    if (engine.GetCallStack().size() >= COrvinta::s_maxCallDepth)
        engine.LogBlock(1, block, kMsgCallTooDeep);
    else
        engine.LogBlock(1, block, kMsgNotFound);
}

// Sets the caret index from the block's index parameter. Blocks of an if or loop that was never closed carry no
// index: their false branch then runs off the end of the file instead of restarting it at block 0.
void GotoIndexOf(COrvinta& engine, const CScriptBlock& block) {
    CCaret& caret = engine.GetCaret();
    if (block.HasParameter(CScriptBlock::s_indexName)) {
        caret.SetIndex(ParamInt(block, CScriptBlock::s_indexName));
        return;
    }
    // If the current file is not loaded, the caret keeps its index. For a file of 40 blocks the
    // index becomes 40, one past the last block.
    if (const COrvinta::CScript* script = engine.FindScript(caret.GetFile()))
        caret.SetIndex(static_cast<int32_t>(script->m_blocks.size()));
}

// Splits `data` at commas; a backslash takes the next character literally; multi-byte characters stay whole.
std::vector<std::string> SplitTagData(const std::string& data) {
    // Starts with one empty piece, so empty data or a leading comma still gives a piece 0. Each
    // comma opens a new piece. For example, "ch,text,a\,b" gives "ch", "text" and "a,b".
    std::vector<std::string> pieces(1);
    ETextMode mode = GetTextMode();
    for (size_t i = 0; i < data.size();) {
        char c = data[i];
        if (c == '\\' && i + 1 < data.size()) {
            ++i;
        } else if (c == '\\') {
            ++i;
            continue;
        } else if (c == ',') {
            pieces.emplace_back();
            ++i;
            continue;
        }
        // Only the first byte of each character is tested for a backslash or comma. A trail byte
        // of a multi-byte character that equals one of them is copied with its character, not
        // taken as a separator.
        const size_t n = CharLengthAt(mode, data, i);
        pieces.back().append(data, i, n);
        i += n;
    }
    return pieces;
}

} // namespace

// ---- control flow ----

void TagGoto(COrvinta& engine, const CScriptBlock& block, bool) {
    GotoIndexOf(engine, block);
}

// if, elseif and loop: a zero condition continues at the block's index parameter.
void TagIf(COrvinta& engine, const CScriptBlock& block, bool) {
    // Any non-zero "estimate" falls through to the next block; only zero takes the jump.
    if (ParamInt(block, "estimate") == 0)
        GotoIndexOf(engine, block);
}

void TagJump(COrvinta& engine, const CScriptBlock& block, bool) {
    if (engine.Jump(block.GetParameter("label"), block.GetParameter("file")))
        engine.LogBlock(1, block, kMsgNotFound);
}

void TagCall(COrvinta& engine, const CScriptBlock& block, bool) {
    if (engine.Call(block.GetParameter("file"), block.GetParameter("label"), false))
        ReportNotFound(engine, block);
}

void TagReturn(COrvinta& engine, const CScriptBlock&, bool) {
    // A true result from Return ends the scenario with the Exit status.
    if (engine.Return())
        engine.SetStatus(EStatus::Exit);
}

void TagExit(COrvinta& engine, const CScriptBlock&, bool) {
    engine.SetStatus(EStatus::Exit);
}

void TagTag(COrvinta& engine, const CScriptBlock& block, bool raw) {
    // Pieces are a tag name followed by name/value pairs, so a valid count is odd. For
    // "ch,text,Hello" that builds tag ch with text=Hello, while "ch,text" has two pieces and is
    // rejected. Empty data still splits into one piece, so it needs its own check.
    const std::string& data = block.GetParameter("data");
    std::vector<std::string> pieces = SplitTagData(data);
    if (data.empty() || pieces.size() % 2 == 0) {
        engine.LogBlock(1, block, kMsgBadParameter);
        return;
    }
    // The built block takes the original's line and file, so its own messages point at the `tag`
    // line. The raw flag is passed on unchanged.
    CScriptBlock built(pieces[0], {}, block.GetLine(), block.GetFile());
    for (size_t i = 1; i + 1 < pieces.size(); i += 2)
        built.SetParameter(pieces[i], pieces[i + 1]);
    engine.ExecuteTag(raw, built);
}

void TagMacroAdd(COrvinta& engine, const CScriptBlock& block, bool) {
    const std::string& file = block.GetParameter("file");
    std::vector<std::string>& files = engine.GetMacroFiles();
    // A file already in the list is not added again, and the list keeps the order of first
    // addition.
    if (std::find(files.begin(), files.end(), file) == files.end())
        files.push_back(file);
}

void TagMacroDel(COrvinta& engine, const CScriptBlock& block, bool) {
    std::vector<std::string>& files = engine.GetMacroFiles();
    // Only the first matching entry is removed; an unknown file changes nothing.
    auto it = std::find(files.begin(), files.end(), block.GetParameter("file"));
    if (it != files.end())
        files.erase(it);
}

// ---- waits and stops ----

void TagWait(COrvinta& engine, const CScriptBlock& block, bool) {
    int32_t input = ParamInt(block, "input");
    // With input=2 the whole wait is skipped while skipping, and the status is left as it is.
    if (input == 2 && engine.IsSkipping())
        return;
    CCaret& caret = engine.GetCaret();
    if (block.HasParameter("se")) {
        auto channel = engine.GetSound().FindChannel(block.GetParameter("se"));
        // An unknown sound channel means there is nothing to wait for, so the status stays
        // unchanged.
        if (!channel)
            return;
        if (block.HasParameter("time")) {
            // The time is counted from the channel's start time, so a start time of 0 gives no
            // wait at all. A sound started at 5000 with time=300 waits until 5300.
            if (channel->m_startTime == 0)
                return;
            caret.StartTimedWait(channel->m_startTime + static_cast<uint32_t>(ParamInt(block, "time")));
        } else {
            // Without a time, the wait lasts until the sound identified by channel name and id
            // ends.
            caret.StartSoundWait(block.GetParameter("se"), channel->m_id);
        }
    } else if (block.HasParameter("video")) {
        caret.StartVideoWait(block.GetParameter("video"));
    } else {
        int32_t scenario = ParamInt(block, "scenario");
        if (scenario == 1) {
            // scenario=1 waits for the text to finish typing, and that typing is never skipped.
            // scenario=2 waits for the text's out transition.
            caret.StartTextWait();
            engine.GetScene().StartTyping(false);
        } else if (scenario == 2) {
            caret.StartOutTextWait();
        } else {
            // The plain timed wait is counted from now, and typing is skipped when the engine is
            // skipping.
            caret.StartTimedWait(engine.GetNow() + static_cast<uint32_t>(ParamInt(block, "time")));
            engine.GetScene().StartTyping(engine.IsSkipping());
        }
    }
    // Only input=1 makes the wait end in a click wait; every other value uses Waiting.
    engine.SetStatus(input == 1 ? EStatus::ClickWait : EStatus::Waiting);
}

void TagStop(COrvinta& engine, const CScriptBlock&, bool) {
    engine.GetScene().StartTyping(engine.IsSkipping());
    CCaret& caret = engine.GetCaret();
    // A halted caret stays halted and no save is made, but typing still starts and automode may
    // still end.
    if (caret.GetStatus() != EStatus::Halted) {
        // Entered directly: `stop` has none of SetStatus's click-wait side effects, only its autosave.
        caret.EnterStatus(EStatus::Stopped);
        if (!engine.IsSkipping()) {
            // Autosave mode 2 writes the full state to autosave.dat. Any other mode writes the
            // persistent data only if a global variable changed. Nothing is saved while skipping.
            if (engine.GetAutosaveMode() == 2)
                engine.GetSaveData().SaveState("autosave.dat");
            else
                engine.GetSaveData().SavePersistent(true);
        }
    }
    if (engine.GetStopEndsAutomode())
        engine.SetAutomode(false, false);
}

// ---- utilities ----

void TagIgnored(COrvinta&, const CScriptBlock&, bool) {}

// The click wait without message layers: start typing (nothing to type yet) and wait for the advance role.
void TagClickWait(COrvinta& engine, const CScriptBlock&, bool) {
    engine.GetScene().StartTyping(engine.IsSkipping());
    engine.SetStatus(EStatus::ClickWait);
}

void TagDebug(COrvinta& engine, const CScriptBlock& block, bool) {
    if (block.HasParameter("mode")) {
        engine.SetDebugMode(ParamInt(block, "mode"));
        // Only debug mode 2 opens the debugger channel, and only when it is not open yet.
        if (engine.GetDebugMode() == 2 && !engine.GetDebugChannel().IsOpen())
            engine.GetDebugChannel().Open();
    }
    if (block.HasParameter("level"))
        engine.SetDebugLevel(ParamInt(block, "level"));
    if (block.HasParameter("server")) {
        int32_t port = ParamInt(block, "server");
        // Ports outside 1024 to 49151 are ignored without any message.
        if (port >= 1024 && port <= 49151)
            engine.GetDebugServer().Start(port, block.GetParameter("server_root"));
    }
}

void TagDebugPrint(COrvinta& engine, const CScriptBlock& block, bool) {
    // Logs at the given level, e.g. "main.txt(12): text", using the current file and the tag's
    // line.
    engine.Log(ParamInt(block, "level"), "%s(%d): %s", engine.GetCurrentFile().c_str(), block.GetLine(),
               block.GetParameter("data").c_str());
}

void TagDebugReload(COrvinta& engine, const CScriptBlock& block, bool) {
    // Only the value "0" turns the reload dialog off.
    engine.DebugReload(block.GetParameter("dialog") != "0");
}

void TagCaption(COrvinta& engine, const CScriptBlock& block, bool) {
    engine.GetWindow().SetCaption(block.GetParameter("data"));
}

// Only web and mail addresses are handed to the desktop: other schemes (local files, desktop entries) could
// start programs.
void TagOpenBrowser(COrvinta& engine, const CScriptBlock& block, bool) {
    const std::string& url = block.GetParameter("url");
    auto startsWith = [&](const char* prefix) {
        std::string p(prefix);
        if (url.size() < p.size())
            return false;
        for (size_t i = 0; i < p.size(); ++i)
            if (std::tolower(static_cast<unsigned char>(url[i])) != p[i])
                return false;
        return true;
    };
    if (!(startsWith("http://") || startsWith("https://") || startsWith("mailto:"))) {
        engine.LogBlock(1, block, kMsgBadParameter);
        return;
    }
    engine.GetWindow().OpenUrl(url);
}

void TagMouse(COrvinta& engine, const CScriptBlock& block, bool) {
    // Any value other than "0" hides the cursor.
    if (block.HasParameter("hide"))
        engine.SetCursorHidden(block.GetParameter("hide") != "0");
    if (block.HasParameter("autohide")) {
        int32_t delay = ParamInt(block, "autohide");
        // A zero or negative delay becomes 0.
        engine.SetCursorAutoHide(delay > 0 ? static_cast<uint32_t>(delay) : 0);
    }
}

void TagAutosave(COrvinta& engine, const CScriptBlock& block, bool) {
    const std::string& allow = block.GetParameter("allow");
    // Only the exact strings "0", "1" and "2" are accepted, and allow[0] - '0' turns them into 0
    // to 2. Any other value leaves the mode unchanged.
    if (allow == "0" || allow == "1" || allow == "2")
        engine.SetAutosaveMode(allow[0] - '0');
}

void TagReset(COrvinta& engine, const CScriptBlock& block, bool) {
    // Persistent data is written unconditionally before the reset. Transient variables are cleared
    // only after Reset has run, whatever its result.
    engine.GetSaveData().SavePersistent(false);
    if (engine.Reset(true))
        engine.LogBlock(1, block, kMsgNotFound); // the boot script is gone: the scenario ends at its first step
    engine.GetVariables().ClearTransient();
}

void TagExec(COrvinta& engine, const CScriptBlock& block, bool) {
    const std::string& command = block.GetParameter("command");
    // The wait handling of the next frame serves the request.
    auto requestWait = [&](COrvinta::ERequest request) {
        engine.Request(request);
        engine.WaitForNextFrame();
    };
    if (command == "rclick") {
        requestWait(COrvinta::ERequest::RightClick);
    } else if (command == "hide") {
        requestWait(COrvinta::ERequest::Hide);
    } else if (command == "backlog") {
        requestWait(COrvinta::ERequest::Backlog);
    } else if (command == "automode") {
        // Without a mode parameter, automode is switched on; mode "0" switches it off.
        engine.SetAutomode(!block.HasParameter("mode") || block.GetParameter("mode") != "0", true);
    } else if (command == "skip") {
        // Without a mode parameter, command skip is toggled from its current state.
        bool on = block.HasParameter("mode") ? block.GetParameter("mode") != "0" : !engine.IsCommandSkip();
        engine.SetCommandSkip(on, true);
    } else if (command == "fullscreen") {
        engine.GetWindow().ToggleFullScreen();
    } else if (command == "minimize") {
        // Unknown commands do nothing.
        engine.GetWindow().ToggleMinimize();
    }
}

void TagCallNative(COrvinta& engine, const CScriptBlock& block, bool) {
    std::string error;
    std::string result = engine.GetNativeModules().Call(block.GetParameter("module"), block.GetParameter("method"),
                                                        block.GetParameter("param"), &error);
    // A failure logs the catalogue message at level 1 and the module's own error text at level 2.
    if (!error.empty()) {
        engine.LogBlock(1, block, kMsgNativeFailed);
        engine.Log(2, "%s(%d): callnative: %s", engine.GetCurrentFile().c_str(), block.GetLine(), error.c_str());
    }
    // The result variable is written even after a failure, with whatever text Call returned.
    if (block.HasParameter("result"))
        engine.GetVariables().SetString(block.GetParameter("result"), result);
}

// Tags whose subsystem is not built yet: accepted with a notice so scenarios keep running.
void TagNotAvailable(COrvinta& engine, const CScriptBlock& block, bool) {
    // Level 2, so the scenario goes on after the notice.
    engine.LogBlock(2, block, kMsgNotAvailable);
}

void RegisterEngineTags(CTagTable& table, COrvinta& engine) {
    // Names are keys of the table. if, elseif and loop share one handler and differ only in the
    // index that the script gives them.
    table.Add(CScriptBlock::s_gotoName, &TagGoto, engine);
    table.Add("tag", &TagTag, engine);
    table.Add("stop", &TagStop, engine);
    table.Add("jump", &TagJump, engine);
    table.Add("call", &TagCall, engine);
    table.Add("return", &TagReturn, engine);
    table.Add("exit", &TagExit, engine);
    table.Add("lua", &TagIgnored, engine); // its script ran when the file was loaded
    table.Add("calllua", &TagNotAvailable, engine);
    table.Add("callnative", &TagCallNative, engine);
    table.Add("debug", &TagDebug, engine);
    table.Add("debugprint", &TagDebugPrint, engine);
    table.Add("debugreload", &TagDebugReload, engine);
    table.Add("dialog", &TagNotAvailable, engine);
    table.Add("caption", &TagCaption, engine);
    table.Add("statusbar", &TagIgnored, engine);
    table.Add("openbrowser", &TagOpenBrowser, engine);
    table.Add("mouse", &TagMouse, engine);
    table.Add("autosave", &TagAutosave, engine);
    table.Add("reset", &TagReset, engine);
    table.Add("wait", &TagWait, engine);
    table.Add("exec", &TagExec, engine);
    table.Add("vibrate", &TagIgnored, engine);
    table.Add("trophy", &TagIgnored, engine);
    table.Add("if", &TagIf, engine);
    table.Add("elseif", &TagIf, engine);
    table.Add("loop", &TagIf, engine);
    table.Add("macroadd", &TagMacroAdd, engine);
    table.Add("macrodel", &TagMacroDel, engine);
    table.Add("@", &TagClickWait, engine); // replaced by the text layers' handler
}

} // namespace orvinta
