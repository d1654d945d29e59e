// The engine object offered to Lua code: a userdata whose metatable's __index is the class table CLua. Each method
// reads its arguments, calls one engine operation and pushes the result. Argument errors are logged as the
// method's name followed by "の引数が不正です" and the method returns nothing.
//
// Methods run inside Thunk: the C++ body may hold strings, blocks and other objects with destructors, and it never
// raises a Lua error itself (only the raw table accessors and pushes are used on values the body does not own);
// Lua code it runs again (tags, filters, include) runs in protected mode.
#include <cctype>
#include <cmath>
#include <iterator>
#include <map>
#include <optional>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "encoding/Encoding.h"
#include "encoding/TextMode.h"
#include "engine/COrvinta.h"
#include "engine/COrvintaVariables.h"
#include "engine/IScriptInput.h"
#include "engine/ScriptSource.h"
#include "engine/VarFunctions.h"
#include "fs/COrvintaPackFile.h"
#include "fs/FileHelpers.h"
#include "fs/HostPath.h"
#include "lua/CLua.h"
#include "lua/CaretAccess.h"
#include "lua/LuaHeaders.h"
#include "media/CPng.h"
#include "platform/ShellLaunch.h"
#include "render/CSurfaceManager.h"

namespace orvinta {

namespace {

using TMethod = int (*)(CLua& lua, lua_State* state, const char* name);

// Logs "<name>の引数が不正です" and returns no results.
int BadArgument(CLua& lua, const char* name) {
    // The method name comes first, unconverted, and only the suffix goes through MessageText;
    // level 1 means the line appears once the debug level is 1 or more, and the raw flag is off,
    // so the calling Lua code's position is written too.
    lua.LuaLog(1, name + CLua::MessageText("の引数が不正です"), false);
    return 0;
}

// Thunk is the single lua_CFunction behind every method. The two upvalues set by OpenEngineObject
// are the host and the method's registered name; the name string stays valid because the closure
// keeps it alive.
template <TMethod F> int Thunk(lua_State* state) {
    auto* lua = static_cast<CLua*>(lua_touserdata(state, lua_upvalueindex(1)));
    const char* name = lua_tostring(state, lua_upvalueindex(2));
    // A result of -1 is the sentinel for "raise a Lua error after cleanup". The bodies themselves
    // return 0 or more.
    int results = -1;
    // Swaps in the calling thread, which may be a coroutine, so that any Lua the engine runs
    // during the method, such as filters and handlers, runs on it. The previous thread is restored
    // on every path below, including when an exception is caught.
    lua_State* previous = lua->EnterMethod(state);
    try {
        // Argument 1 must be the engine object itself, so methods work only when called with a
        // colon (`obj:var("x")`). A dot call such as `obj.var("x")` puts the string in slot 1 and
        // is logged as a bad argument.
        if (!lua->GetEngine())
            results = 0; // a state without an engine (tools, tests of the modules alone)
        else if (!lua->IsSelf(state, 1))
            results = BadArgument(*lua, name);
        else
            results = F(*lua, state, name);
    } catch (...) {
        // Any C++ exception from the body, for example a failed allocation in std::string, becomes
        // the sentinel. No exception ever propagates through Lua's C frames.
        results = -1;
    }
    // Must happen before lua_error, because lua_error longjmps and would skip this restore.
    lua->LeaveMethod(previous);
    // Every C++ object of the body is gone here, so raising the error skips nothing.
    if (results < 0) {
        // The message is built only now, after the try block's objects are destroyed, so the
        // longjmp from lua_error skips no destructors.
        lua_pushfstring(state, "%s: the engine could not complete the call", name);
        return lua_error(state);
    }
    return results;
}

// ---- argument readers (raw access only: no metamethod can run and raise) ----

bool IsText(lua_State* state, int index) {
    // Numbers count as text because lua_tolstring converts them, so `obj:var(5)` reads the
    // expression "5".
    int type = lua_type(state, index);
    return type == LUA_TSTRING || type == LUA_TNUMBER;
}

std::string ToText(lua_State* state, int index) {
    size_t length = 0;
    // For a number, lua_tolstring replaces the stack value with its string. Callers use it only on
    // slots where that change does no harm.
    const char* text = lua_tolstring(state, index, &length);
    return text ? std::string(text, length) : std::string();
}

// A field of the table at `index` (absolute) pushed onto the stack, without metamethods.
void RawField(lua_State* state, int index, const char* key) {
    // lua_rawget requires `index` to be absolute or positive, because the pushed key shifts
    // negative indices. Every caller passes 2.
    lua_pushstring(state, key);
    lua_rawget(state, index);
}

std::optional<std::string> TextField(lua_State* state, int index, const char* key) {
    // Yields nullopt when the field is absent or is neither a string nor a number; booleans and
    // tables count as missing.
    RawField(state, index, key);
    std::optional<std::string> out;
    if (IsText(state, -1))
        out = ToText(state, -1);
    // Pops the field so the stack height is unchanged for the caller.
    lua_pop(state, 1);
    return out;
}

std::optional<lua_Number> NumberField(lua_State* state, int index, const char* key) {
    RawField(state, index, key);
    std::optional<lua_Number> out;
    // Only real numbers count; a numeric string such as "3" is not accepted as a number here.
    if (lua_type(state, -1) == LUA_TNUMBER)
        out = lua_tonumber(state, -1);
    lua_pop(state, 1);
    return out;
}

// A Lua number as an engine integer: rounded down, saturated to 32 bits, NaN as 0.
int32_t ToInt(lua_Number value) {
    // NaN must be handled first: floor keeps NaN, and both comparisons are false for it, which
    // would leave an undefined cast.
    if (std::isnan(value))
        return 0;
    // Rounding down, not toward zero: 3.7 gives 3 and -0.5 gives -1.
    value = std::floor(value);
    // Saturates before casting, so 3e9 gives INT32_MAX instead of an out-of-range conversion.
    if (value >= 2147483647.0)
        return INT32_MAX;
    if (value <= -2147483648.0)
        return INT32_MIN;
    return static_cast<int32_t>(value);
}

// A number as the decimal text of its value rounded down.
std::string NumberText(lua_Number value) {
    value = std::floor(value);
    // 9.0e18 lies below 2^63 (about 9.22e18), so the long long cast is in range. For example, 12.9
    // gives "12" and -1.5 gives "-2".
    if (std::fabs(value) < 9.0e18)
        return std::to_string(static_cast<long long>(value));
    // Larger magnitudes, infinities and NaN take the printf path. 400 bytes hold the longest
    // finite double printed with no decimals, about 309 digits.
    char buffer[400];
    std::snprintf(buffer, sizeof buffer, "%.0f", value);
    return buffer;
}

// A string on the stack as a view (valid while the value stays on the stack).
std::string_view ToView(lua_State* state, int index) {
    size_t length = 0;
    const char* text = lua_tolstring(state, index, &length);
    // The view points into Lua's string, so it is valid only while that value stays on the stack.
    // InternTagName and SetParameter are expected to copy what they keep.
    return text ? std::string_view(text, length) : std::string_view();
}

void PushText(lua_State* state, const std::string& text) {
    lua_pushlstring(state, text.data(), text.size());
}

void PushBlockTable(lua_State* state, const CScriptBlock& block) {
    // Builds {command=name, line=n, parameter={key=value, ...}}, leaving one table on the stack.
    lua_createtable(state, 0, 3);
    PushText(state, block.GetName());
    lua_setfield(state, -2, "command");
    lua_pushinteger(state, block.GetLine());
    lua_setfield(state, -2, "line");
    lua_createtable(state, 0, static_cast<int>(block.GetParameters().size()));
    for (const auto& [key, value] : block.GetParameters()) {
        PushText(state, key);
        PushText(state, value);
        // Raw set with the parameter table at -3 below the key and value. Both are pushed as
        // strings, so every parameter value reaches Lua as text.
        lua_rawset(state, -3);
    }
    lua_setfield(state, -2, "parameter");
}

// The tag description of `tag` and `enqueueTag`: a tag name, or a table with the name at [1] and parameters under
// string keys (numbers become their decimal text, rounded down). The block's line is -1, or in debug mode the
// negated line of the calling Lua code with that code's source as the block's file.
bool ReadTagDescription(CLua& lua, lua_State* state, int index, CScriptBlock& block) {
    // The string form gives a tag with no parameters. A number is not accepted as a tag name,
    // unlike elsewhere where IsText allows numbers.
    if (lua_type(state, index) == LUA_TSTRING) {
        block.SetName(lua.InternTagName(ToView(state, index)));
    } else if (lua_istable(state, index)) {
        // The name must be a string at [1]. For example, {"wait", time=100} names the tag "wait"
        // with parameter time="100".
        lua_rawgeti(state, index, 1);
        bool named = lua_type(state, -1) == LUA_TSTRING;
        if (named)
            block.SetName(lua.InternTagName(ToView(state, -1)));
        lua_pop(state, 1);
        if (!named)
            return false;
        // Walks every pair. Integer keys such as [1] are skipped by the string-key test, and
        // values that are neither numbers nor strings are ignored.
        lua_pushnil(state);
        while (lua_next(state, index) != 0) {
            // Keys are tested by type and never converted, because converting a key in place would
            // break lua_next. Number values are read with lua_tonumber, so the value slot also
            // stays unchanged.
            if (lua_type(state, -2) == LUA_TSTRING) {
                int type = lua_type(state, -1);
                if (type == LUA_TNUMBER)
                    block.SetParameter(ToView(state, -2), NumberText(lua_tonumber(state, -1)));
                else if (type == LUA_TSTRING)
                    block.SetParameter(ToView(state, -2), ToText(state, -1));
            }
            // Pops the value and keeps the key for the next lua_next step.
            lua_pop(state, 1);
        }
    } else {
        return false;
    }
    // -1 marks a block that comes from Lua, not from a script line; debug mode replaces it below
    // when the caller is Lua code.
    block.SetLine(-1);
    if (lua.GetEngine()->GetDebugMode() != 0) {
        lua_Debug info{};
        // Stack level 0 is this C method, and level 1 is the Lua code that called it. currentline
        // is -1 for C callers, so those keep line -1.
        if (lua_getstack(state, 1, &info) && lua_getinfo(state, "Sl", &info) && info.currentline > 0) {
            const char* source = info.source;
            // Lua prefixes chunk names with '@' for files and '=' for literal names; the marker is
            // stripped so the block's file is the bare name. For example, "@main.lua" gives
            // "main.lua".
            if (*source == '@' || *source == '=')
                ++source;
            block.SetLine(-info.currentline);
            block.SetFile(source);
        }
    }
    return true;
}

// Game text (the game's encoding) as UTF-8 for the desktop.
std::string ToUtf8(const std::string& text) {
    // In UTF-8 text mode the game text is passed through unchanged; otherwise it is converted from
    // Shift-JIS.
    return GetTextMode() == Utf8 ? text : SjisToUtf8(text);
}

bool IsUrl(const std::string& text) {
    size_t colon = text.find(':');
    if (colon == std::string::npos || colon < 2)
        return false;
    for (size_t i = 0; i < colon; ++i)
        if (!std::isalnum(static_cast<unsigned char>(text[i])) && text[i] != '+' && text[i] != '-' && text[i] != '.')
            return false;
    // Only the scheme characters are checked; nothing after the colon is examined.
    return true;
}

// ---- the methods ----

int Var(CLua& lua, lua_State* state, const char* name) {
    if (!IsText(state, 2))
        return BadArgument(lua, name);
    // The argument is an expression for the engine's variable evaluator, and its result always
    // comes back as a string.
    PushText(state, lua.GetEngine()->GetVariables().EvaluateToString(ToText(state, 2)));
    return 1;
}

int Tag(CLua& lua, lua_State* state, const char* name) {
    // The block's storage is reused from call to call: a tag run from Lua allocates no more than one from a file.
    struct SRelease {
        // The guard is declared before AcquireTagBlock so the nesting level is given back on every
        // exit, including the bad-argument return and exceptions thrown by ExecuteTag.
        CLua& lua;
        ~SRelease() { lua.ReleaseTagBlock(); }
    } release{lua};
    // The reference stays valid while nested Lua acquires deeper blocks, because the vector holds
    // unique_ptr and growth moves only the pointers.
    CScriptBlock& block = lua.AcquireTagBlock();
    if (!ReadTagDescription(lua, state, 2, block))
        return BadArgument(lua, name);
    // Runs the tag immediately and synchronously. If the tag runs Lua that calls tag again, that
    // call takes the next nesting level's block.
    lua.GetEngine()->ExecuteTag(false, block);
    return 0;
}

int EnqueueTag(CLua& lua, lua_State* state, const char* name) {
    // A fresh block each time, because this one is moved into the caret's pending queue and
    // outlives the call.
    CScriptBlock block;
    if (!ReadTagDescription(lua, state, 2, block))
        return BadArgument(lua, name);
    // Queued at the back of the current caret's reserved commands. It runs when the engine drains
    // that queue, not during this call.
    caret::PushPending(lua.GetEngine()->GetCaret(), std::move(block));
    return 0;
}

int Debug(CLua& lua, lua_State* state, const char* name) {
    // Outside debug mode the arguments are not even checked, so any argument is silently accepted.
    if (lua.GetEngine()->GetDebugMode() == 0)
        return 0;
    if (lua_type(state, 2) == LUA_TSTRING) {
        // The plain string form logs at level 0, which is shown whenever debug mode is on.
        lua.LuaLog(0, ToText(state, 2), false);
        return 0;
    }
    if (!lua_istable(state, 2))
        return BadArgument(lua, name);
    // A missing or non-number level counts as 0, and a fractional level is rounded down by ToInt.
    int level = ToInt(NumberField(state, 2, "level").value_or(0));
    std::string data = TextField(state, 2, "data").value_or(std::string());
    RawField(state, 2, "raw");
    // Any Lua truthy value, including 0 and "", turns raw on; only nil and false leave it off.
    bool raw = lua_toboolean(state, -1) != 0;
    lua_pop(state, 1);
    lua.LuaLog(level, data, raw);
    return 0;
}

int DebugSkip(CLua& lua, lua_State* state, const char* name) {
    if (!lua_istable(state, 2))
        return BadArgument(lua, name);
    COrvinta& engine = *lua.GetEngine();
    std::optional<int32_t> target;
    // The line and label lookups search the script at the current caret's file; without that
    // script, neither can find a target.
    const COrvinta::CScript* script = engine.FindScript(caret::File(engine.GetCaret()));
    // The precedence is index, then line, then label. An index is used as given, with no bounds
    // check against the script.
    if (auto index = NumberField(state, 2, "index")) {
        target = ToInt(*index);
    } else if (auto line = NumberField(state, 2, "line")) {
        int32_t wanted = ToInt(*line);
        // Takes the first block whose line equals the wanted one, because the loop stops once
        // target is set.
        if (script)
            for (size_t i = 0; i < script->m_blocks.size() && !target; ++i)
                if (script->m_blocks[i].GetLine() == wanted)
                    target = static_cast<int32_t>(i);
    } else if (auto label = TextField(state, 2, "label")) {
        if (script)
            if (auto it = script->m_labels.find(*label); it != script->m_labels.end())
                target = it->second;
    }
    if (!target) {
        lua.LuaLog(1,
                   CLua::MessageText("debugSkipのターゲットを見つけられませんでした。lineパラメータまたはlabelパラメータを"
                                     "確認してください"),
                   false);
        return 0;
    }
    // Only records the target; the engine performs the skip later.
    engine.SetDebugSkipTarget(*target);
    return 0;
}

int Include(CLua& lua, lua_State* state, const char* name) {
    if (!IsText(state, 2))
        return BadArgument(lua, name);
    std::string file = ToText(state, 2);
    std::string content;
    bool found = false;
    // A file on the host file system wins over the game's pack. The name is mapped to a host path
    // in the current text mode first.
    if (auto host = ResolveHostPath(ToHostPath(file, GetTextMode()))) {
        std::ifstream in(*host, std::ios::binary);
        if (in) {
            std::stringstream buffer;
            buffer << in.rdbuf();
            content = buffer.str();
            found = true;
        }
    }
    // Falls back to the game's file reader when no host file could be opened.
    if (!found)
        found = ReadGameFile(file, content);
    if (!found) {
        lua.LuaLog(1, CLua::MessageText("includeで対象のファイルが見つかりません"), false);
        return 0;
    }
    // The '@' prefix makes Lua report errors as "file:line:", and it lets ReadTagDescription strip
    // the name back to the file.
    std::string chunkName = "@" + file;
    // Both the load and the run happen on the calling thread. The chunk gets no arguments, and its
    // results are discarded.
    int failed = luaL_loadbuffer(state, content.data(), content.size(), chunkName.c_str());
    if (failed == 0)
        failed = lua_pcall(state, 0, 0, 0);
    if (failed != 0) {
        // Either failure leaves exactly one error value on the stack, which is read and then
        // popped so the method returns with a balanced stack.
        std::string error = ToText(state, -1);
        lua_pop(state, 1);
        lua.LuaLog(1, error, false);
    }
    return 0;
}

int File(CLua& lua, lua_State* state, const char* name) {
    if (!IsText(state, 2))
        return BadArgument(lua, name);
    std::string content;
    // Reads only through the game's file reader, unlike include, which tries the host file system
    // first.
    if (!ReadGameFile(ToText(state, 2), content)) {
        lua.LuaLog(1, CLua::MessageText("指定されたファイルが見つかりません"), false);
        return 0;
    }
    // The content is returned as a byte string exactly as read, with no encoding conversion.
    PushText(state, content);
    return 1;
}

int IsFileExists(CLua& lua, lua_State* state, const char* name) {
    if (!IsText(state, 2))
        return BadArgument(lua, name);
    lua_pushboolean(state, GameFileExists(ToText(state, 2)));
    return 1;
}

int SetMagicPath(CLua& lua, lua_State* state, const char* name) {
    if (!lua_istable(state, 2))
        return BadArgument(lua, name);
    std::vector<std::pair<std::string, std::string>> aliases;
    lua_pushnil(state);
    // Slot 2 is positive, so lua_next can use it while other values are pushed above it.
    while (lua_next(state, 2) != 0) {
        if (lua_type(state, -2) == LUA_TSTRING && IsText(state, -1)) {
            lua_pushvalue(state, -1); // converting a copy keeps a number value intact for lua_next
            // Relative to the copy, -3 is the key. The key is a string, so converting it changes
            // nothing.
            aliases.emplace_back(ToText(state, -3), ToText(state, -1));
            lua_pop(state, 1);
        }
        lua_pop(state, 1);
    }
    // All entries are collected before clearing, so the new table replaces every previous alias.
    // An empty table, or one with no string-keyed text entries, leaves no aliases at all.
    COrvintaPackFile::ClearMagicPaths();
    for (const auto& [alias, folder] : aliases)
        COrvintaPackFile::SetMagicPath(alias, folder);
    return 0;
}

int ConvertEncoding(CLua& lua, lua_State* state, const char* name) {
    if (!lua_istable(state, 2))
        return BadArgument(lua, name);
    std::optional<std::string> to = TextField(state, 2, "to");
    std::optional<std::string> from = TextField(state, 2, "from");
    std::optional<std::string> source = TextField(state, 2, "source");
    // `to` and `source` are required, while `from` is optional and passed as an empty string when
    // absent.
    if (!to) {
        lua.LuaLog(1, CLua::MessageText("変換先文字コード(to)の指定がありません。"), false);
        return 0;
    }
    if (!source) {
        lua.LuaLog(1, CLua::MessageText("変換元(source)の指定がありません。"), false);
        return 0;
    }
    std::optional<std::string> out = ConvertEncodingByName(*source, from.value_or(std::string()), *to);
    // Every conversion failure from ConvertEncodingByName is reported with the message about `to`.
    if (!out) {
        lua.LuaLog(1, CLua::MessageText("変換先文字コード(to)の指定が不正です。"), false);
        return 0;
    }
    PushText(state, *out);
    return 1;
}

int Now(CLua& lua, lua_State* state, const char*) {
    // Keeps the low 31 bits so the value is never negative. For example, 0x80000005 gives 5.
    lua_pushnumber(state, static_cast<lua_Number>(lua.GetEngine()->GetNow() & 0x7FFFFFFFu));
    return 1;
}

int Random(CLua&, lua_State* state, const char*) {
    lua_pushnumber(state, static_cast<lua_Number>(NextEngineRandom()));
    return 1;
}

int SetHttpResponse(CLua& lua, lua_State* state, const char* name) {
    if (!IsText(state, 2))
        return BadArgument(lua, name);
    // Stored as the host's result text, which GetError returns to the engine after the call.
    lua.SetResultText(ToText(state, 2));
    return 0;
}

template <CLua::EFilter Which, int Type> int SetFilter(CLua& lua, lua_State* state, const char* name) {
    // Tag filters take a table and event and log filters take a function; nil is accepted by each
    // and removes the filter.
    if (lua_type(state, 2) != Type && !lua_isnil(state, 2))
        return BadArgument(lua, name);
    lua.SetFilter(state, Which, 2);
    return 0;
}

int SetScriptStatus(CLua& lua, lua_State* state, const char* name) {
    if (lua_type(state, 2) != LUA_TNUMBER)
        return BadArgument(lua, name);
    // No SetStatus side effects: no callbacks, no autosave, no glyph.
    caret::EnterStatus(lua.GetEngine()->GetCaret(), static_cast<EStatus>(ToInt(lua_tonumber(state, 2))));
    return 0;
}

int GetScriptStatus(CLua& lua, lua_State* state, const char*) {
    lua_pushinteger(state, static_cast<lua_Integer>(caret::Status(lua.GetEngine()->GetCaret())));
    return 1;
}

int GetScriptWaitReason(CLua& lua, lua_State* state, const char*) {
    const caret::SWait wait = caret::Wait(lua.GetEngine()->GetCaret());
    // Only the active waits become fields, so a caret that is not waiting yields an empty table.
    lua_createtable(state, 0, 5);
    if (wait.timed) {
        // The deadline value from the caret, not a remaining duration.
        lua_pushnumber(state, static_cast<lua_Number>(wait.deadline));
        lua_setfield(state, -2, "time");
    }
    if (wait.text) {
        lua_pushboolean(state, 1);
        lua_setfield(state, -2, "textTween");
    }
    if (wait.outText) {
        lua_pushboolean(state, 1);
        // The caret's second text wait is reported under this name.
        lua_setfield(state, -2, "textClearTween");
    }
    if (wait.sound) {
        PushText(state, wait.channel);
        lua_setfield(state, -2, "sound");
    }
    if (wait.video) {
        PushText(state, wait.layer);
        lua_setfield(state, -2, "video");
    }
    return 1;
}

void PushCaret(lua_State* state, const CCaret& position) {
    // Builds {file=, index=, reservedCommands={...}}, with the pending blocks in queue order from
    // 1.
    lua_createtable(state, 0, 3);
    PushText(state, caret::File(position));
    lua_setfield(state, -2, "file");
    lua_pushinteger(state, caret::Index(position));
    lua_setfield(state, -2, "index");
    const std::deque<CScriptBlock>& pending = caret::Pending(position);
    lua_createtable(state, static_cast<int>(pending.size()), 0);
    int n = 0;
    for (const CScriptBlock& block : pending) {
        PushBlockTable(state, block);
        lua_rawseti(state, -2, ++n);
    }
    lua_setfield(state, -2, "reservedCommands");
}

int GetScriptStack(CLua& lua, lua_State* state, const char*) {
    COrvinta& engine = *lua.GetEngine();
    // Saved positions come first in container order, and the current caret is always the last
    // entry. With two saved positions, entries 1 and 2 are saved and entry 3 is current.
    const auto& stack = engine.GetCallStack();
    lua_createtable(state, static_cast<int>(stack.size() + 1), 0);
    int n = 0;
    for (const CCaret& position : stack) {
        PushCaret(state, position);
        lua_rawseti(state, -2, ++n);
    }
    PushCaret(state, engine.GetCaret());
    lua_rawseti(state, -2, ++n);
    return 1;
}

int SetScriptStack(CLua& lua, lua_State* state, const char* name) {
    if (!lua_istable(state, 2))
        return BadArgument(lua, name);
    // Only the current caret changes, not the saved positions from getScriptStack. Absent fields
    // leave the caret's value as it was.
    CCaret& position = lua.GetEngine()->GetCaret();
    if (auto file = TextField(state, 2, "file"))
        caret::SetFile(position, *file);
    if (auto index = NumberField(state, 2, "index"))
        caret::SetIndex(position, ToInt(*index));
    return 0;
}

int GetScriptBlock(CLua& lua, lua_State* state, const char* name) {
    if (!lua_istable(state, 2))
        return BadArgument(lua, name);
    std::optional<std::string> file = TextField(state, 2, "file");
    std::optional<lua_Number> index = NumberField(state, 2, "index");
    const COrvinta::CScript* script = file ? lua.GetEngine()->FindScript(*file) : nullptr;
    // The bounds check is done on the float. An index of 1.5 passes and the cast below truncates
    // it to block 1, while -0.5 is rejected.
    if (!script || !index || *index < 0 || *index >= static_cast<lua_Number>(script->m_blocks.size())) {
        lua.LuaLog(1, CLua::MessageText("getScriptBlockの引数が不正です。指定されたブロックは見つかりません"), false);
        return 0;
    }
    PushBlockTable(state, script->m_blocks[static_cast<size_t>(*index)]);
    return 1;
}

int SetEventHandler(CLua& lua, lua_State* state, const char* name) {
    using H = COrvinta::ELuaHandler;
    // Both onClickWait and onClickWaitIn set ClickWaitIn. When both are given, onClickWait, which
    // comes later, wins.
    static const std::pair<const char*, H> keys[] = {
        {"onEnterFrame", H::EnterFrame}, {"onClickWaitIn", H::ClickWaitIn}, {"onClickWait", H::ClickWaitIn},
        {"onClickWaitOut", H::ClickWaitOut}, {"onSave", H::Save}, {"onLoad", H::Load},
        {"onInputEvent", H::InputEvent}, {"onDebugSkipOut", H::DebugSkipOut},
    };
    if (!lua_istable(state, 2))
        return BadArgument(lua, name);
    // Each handler is the name of a Lua function given as text. Keys that are absent or not text
    // leave their handler unchanged, so nothing is removed here.
    for (const auto& [key, which] : keys)
        if (auto function = TextField(state, 2, key))
            lua.GetEngine()->SetLuaHandler(which, *function);
    return 0;
}

int RestoreFontCache(CLua& lua, lua_State* state, const char*) {
    // Argument errors here are logged under the name loadFontCache, not under the registered
    // method name.
    if (!IsText(state, 2))
        return BadArgument(lua, "loadFontCache");
    if (lua.GetServices().m_restoreFontCache)
        (void)lua.GetServices().m_restoreFontCache(ToText(state, 2)); // the font subsystem reports its own failures
    return 0;
}

template <int Kind> int SurfaceBinding(CLua& lua, lua_State* state, const char* name) {
    if (!IsText(state, 2))
        return BadArgument(lua, name);
    CSurfaceManager* surfaces = lua.GetServices().m_surfaces;
    if (!surfaces)
        return 0;
    std::string file = ToText(state, 2);
    // Kind comes from the method table: 0 binds synchronously, 1 asynchronously, and 2 unbinds.
    if (Kind == 2)
        surfaces->Unbind(file);
    else
        surfaces->Acquire(file, Kind == 1); // the use is kept until unbindSurface
    return 0;
}

int ClearSurfaceLoadQueue(CLua& lua, lua_State*, const char*) {
    if (CSurfaceManager* surfaces = lua.GetServices().m_surfaces)
        surfaces->ClearRequests();
    return 0;
}

int IsLoadingSurface(CLua& lua, lua_State* state, const char* name) {
    CSurfaceManager* surfaces = lua.GetServices().m_surfaces;
    bool loading = false;
    // With no argument it reports whether any load request is pending, and with a file name
    // whether that file is requested. Without a surface manager both forms answer false.
    if (lua_isnoneornil(state, 2))
        loading = surfaces && surfaces->HasRequests();
    else if (IsText(state, 2))
        loading = surfaces && surfaces->IsRequested(ToText(state, 2));
    else
        return BadArgument(lua, name);
    lua_pushboolean(state, loading);
    return 1;
}

int LoadPngComments(CLua& lua, lua_State* state, const char* name) {
    if (!IsText(state, 2))
        return BadArgument(lua, name);
    COrvintaPackFile file;
    // A true return from Open is treated as failure, as with the failure-returns-true services in
    // CLua.h.
    if (file.Open(ToText(state, 2))) {
        lua.LuaLog(1, CLua::MessageText("loadPngCommentsで対象のファイルが見つかりません"), false);
        return 0;
    }
    CPng::Comments comments;
    // Same convention: true from ReadTextChunks means the comments could not be read.
    if (CPng::ReadTextChunks(file, comments)) {
        lua.LuaLog(1, CLua::MessageText("loadPngCommentsで対象のファイルからコメントを読み込めません"), false);
        return 0;
    }
    lua_createtable(state, 0, static_cast<int>(comments.size()));
    for (const auto& [keyword, text] : comments) {
        PushText(state, keyword);
        PushText(state, text);
        // Keyed by the text chunk's keyword. A later chunk with a repeated keyword overwrites the
        // earlier one in the Lua table.
        lua_rawset(state, -3);
    }
    return 1;
}

template <bool (IScriptInput::*Query)(int)> int KeyQuery(CLua& lua, lua_State* state, const char* name) {
    if (lua_type(state, 2) != LUA_TNUMBER)
        return BadArgument(lua, name);
    IScriptInput* input = lua.GetServices().m_input;
    // The key code is rounded down. Without an input service every key query answers false.
    lua_pushboolean(state, input && (input->*Query)(ToInt(lua_tonumber(state, 2))));
    return 1;
}

void PushPoint(lua_State* state, IScriptInput::SPoint point) {
    lua_createtable(state, 0, 2);
    lua_pushinteger(state, point.x);
    lua_setfield(state, -2, "x");
    lua_pushinteger(state, point.y);
    lua_setfield(state, -2, "y");
}

int GetMousePoint(CLua& lua, lua_State* state, const char*) {
    IScriptInput* input = lua.GetServices().m_input;
    // Without an input service the point is value-initialized.
    PushPoint(state, input ? input->GetMousePoint() : IScriptInput::SPoint{});
    return 1;
}

int GetTouchCount(CLua& lua, lua_State* state, const char*) {
    IScriptInput* input = lua.GetServices().m_input;
    lua_pushinteger(state, input ? input->GetTouchCount() : 0);
    return 1;
}

int GetTouchPoint(CLua& lua, lua_State* state, const char*) {
    IScriptInput* input = lua.GetServices().m_input;
    std::map<int, IScriptInput::SPoint> points;
    if (input)
        points = input->GetTouchPoints();
    lua_createtable(state, 0, static_cast<int>(points.size()));
    for (const auto& [id, point] : points) {
        PushPoint(state, point);
        // Touch ids become integer keys as they are, so the table may be sparse and is not a
        // sequence; a touch with id 0 lands at [0].
        lua_rawseti(state, -2, id);
    }
    return 1;
}

template <int Kind> int TouchSetting(CLua& lua, lua_State* state, const char* name) {
    // setUseTouchHold takes a boolean, and the other two settings take a number.
    if (lua_type(state, 2) != (Kind == 1 ? LUA_TBOOLEAN : LUA_TNUMBER))
        return BadArgument(lua, name);
    IScriptInput* input = lua.GetServices().m_input;
    if (!input)
        return 0;
    if (Kind == 0)
        input->SetMaxTouches(ToInt(lua_tonumber(state, 2)));
    else if (Kind == 1)
        input->SetUseTouchHold(lua_toboolean(state, 2) != 0);
    else
        input->SetFlickSensitivity(ToInt(lua_tonumber(state, 2)));
    return 0;
}

int OverrideKey(CLua& lua, lua_State* state, const char* name) {
    if (!lua_istable(state, 2))
        return BadArgument(lua, name);
    std::optional<lua_Number> key = NumberField(state, 2, "key");
    std::optional<lua_Number> status = NumberField(state, 2, "status");
    IScriptInput* input = lua.GetServices().m_input;
    // The null input answers when there is no service, so the argument check and its result still
    // happen.
    CNullScriptInput none;
    // A missing key is passed as -1, and whether a status was given is passed separately from its
    // value. A false answer is reported as a bad argument.
    if (!(input ? input : &none)->OverrideKey(key ? ToInt(*key) : -1, status.has_value(), status ? ToInt(*status) : 0))
        return BadArgument(lua, name);
    return 0;
}

int CallShellExecute(CLua& lua, lua_State* state, const char* name) {
    if (!lua_istable(state, 2))
        return BadArgument(lua, name);
    std::optional<std::string> file = TextField(state, 2, "file");
    if (!file)
        return BadArgument(lua, name);
    std::string option = TextField(state, 2, "option").value_or(std::string());
    RawField(state, 2, "block");
    // Truthiness again: any value other than nil and false makes the launch wait.
    bool block = lua_toboolean(state, -1) != 0;
    lua_pop(state, 1);
    std::string target;
    // URLs go out unchanged except for conversion to UTF-8. Other names become host paths,
    // resolved when the file is found and passed unresolved otherwise.
    if (IsUrl(*file)) {
        target = ToUtf8(*file);
    } else {
        target = ToHostPath(*file, GetTextMode());
        if (auto found = ResolveHostPath(target))
            target = *found;
    }
    const auto& shell = lua.GetServices().m_shellExecute;
    // The exit code is returned to Lua as a number, which is exact for codes up to 2^53.
    int64_t code = shell ? shell(target, ToUtf8(option), block) : LaunchShellOpen(target, ToUtf8(option), block);
    lua_pushnumber(state, static_cast<lua_Number>(code));
    return 1;
}

int WriteClipboard(CLua& lua, lua_State* state, const char* name) {
    if (!IsText(state, 2))
        return BadArgument(lua, name);
    // Converted to UTF-8 before writing, because both the service and the default take UTF-8.
    std::string text = ToUtf8(ToText(state, 2));
    const auto& write = lua.GetServices().m_writeClipboard;
    bool failed = write ? write(text) : WriteClipboardText(text);
    if (failed)
        lua.LuaLog(2, "writeClipboard: the clipboard is not available", false);
    return 0;
}

int DumpMemoryStatus(CLua& lua, lua_State*, const char*) {
    // Only logs at level 2 and returns nothing.
    lua.LuaLog(2, CLua::MessageText("dumpMemoryStatusはVitaのみをサポートします"), false);
    return 0;
}

int ToString(lua_State* state) {
    // Gives every print or tostring of the engine object the same text.
    lua_pushliteral(state, "Engine Object");
    return 1;
}

struct SMethod {
    const char* m_name;
    lua_CFunction m_function;
};

// Each entry's name is both the key in the class table and the name used in the method's
// argument-error messages.
const SMethod s_methods[] = {
    {"var", &Thunk<&Var>},
    {"tag", &Thunk<&Tag>},
    {"enqueueTag", &Thunk<&EnqueueTag>},
    {"debug", &Thunk<&Debug>},
    {"debugSkip", &Thunk<&DebugSkip>},
    {"include", &Thunk<&Include>},
    {"file", &Thunk<&File>},
    {"isFileExists", &Thunk<&IsFileExists>},
    {"setMagicPath", &Thunk<&SetMagicPath>},
    {"convertEncoding", &Thunk<&ConvertEncoding>},
    {"now", &Thunk<&Now>},
    {"random", &Thunk<&Random>},
    {"setHttpResponse", &Thunk<&SetHttpResponse>},
    {"setTagFilter", &Thunk<&SetFilter<CLua::EFilter::Tag, LUA_TTABLE>>},
    {"setEventFilter", &Thunk<&SetFilter<CLua::EFilter::Event, LUA_TFUNCTION>>},
    {"setLogFilter", &Thunk<&SetFilter<CLua::EFilter::Log, LUA_TFUNCTION>>},
    {"setScriptStatus", &Thunk<&SetScriptStatus>},
    {"getScriptStatus", &Thunk<&GetScriptStatus>},
    {"getScriptWaitReason", &Thunk<&GetScriptWaitReason>},
    {"getScriptStack", &Thunk<&GetScriptStack>},
    {"setScriptStack", &Thunk<&SetScriptStack>},
    {"getScriptBlock", &Thunk<&GetScriptBlock>},
    {"setEventHandler", &Thunk<&SetEventHandler>},
    {"restoreFontCache", &Thunk<&RestoreFontCache>},
    {"bindSurface", &Thunk<&SurfaceBinding<0>>},
    {"bindSurfaceAsync", &Thunk<&SurfaceBinding<1>>},
    {"unbindSurface", &Thunk<&SurfaceBinding<2>>},
    {"clearSurfaceLoadQueue", &Thunk<&ClearSurfaceLoadQueue>},
    {"isLoadingSurface", &Thunk<&IsLoadingSurface>},
    {"loadPngComments", &Thunk<&LoadPngComments>},
    {"isPush", &Thunk<&KeyQuery<&IScriptInput::IsPush>>},
    {"isDown", &Thunk<&KeyQuery<&IScriptInput::IsDown>>},
    {"isDownEdge", &Thunk<&KeyQuery<&IScriptInput::IsDownEdge>>},
    {"isUpEdge", &Thunk<&KeyQuery<&IScriptInput::IsUpEdge>>},
    {"isDecide", &Thunk<&KeyQuery<&IScriptInput::IsDecide>>},
    {"getMousePoint", &Thunk<&GetMousePoint>},
    {"getTouchCount", &Thunk<&GetTouchCount>},
    {"getTouchPoint", &Thunk<&GetTouchPoint>},
    {"setUseMultiTouch", &Thunk<&TouchSetting<0>>},
    {"setUseTouchHold", &Thunk<&TouchSetting<1>>},
    {"setFlickSensitivity", &Thunk<&TouchSetting<2>>},
    {"overrideKey", &Thunk<&OverrideKey>},
    {"callShellExecute", &Thunk<&CallShellExecute>},
    {"writeClipboard", &Thunk<&WriteClipboard>},
    {"dumpMemoryStatus", &Thunk<&DumpMemoryStatus>},
};

} // namespace

void OpenEngineObject(lua_State* state, CLua& lua) {
    // The class table: every method as a closure over (host, method name).
    lua_createtable(state, 0, static_cast<int>(std::size(s_methods)));
    for (const SMethod& method : s_methods) {
        // The host pointer is light userdata, so Lua does not own it; the CLua object must outlive
        // every call through these closures.
        lua_pushlightuserdata(state, &lua);
        lua_pushstring(state, method.m_name);
        lua_pushcclosure(state, method.m_function, 2);
        lua_setfield(state, -2, method.m_name);
    }
    // Keeps a copy of the class table below the global assignment, because the metatable needs it
    // as __index.
    lua_pushvalue(state, -1);
    lua_setglobal(state, "CLua");
    // The object: an empty userdata whose metatable finds the methods and names it.
    lua_newuserdata(state, 1);
    lua_createtable(state, 0, 3);
    // The stack here is class table, userdata, metatable, so -3 is the class table.
    lua_pushvalue(state, -3);
    lua_setfield(state, -2, "__index");
    lua_pushcfunction(state, &ToString);
    lua_setfield(state, -2, "__tostring");
    lua_pushliteral(state, "CLua");
    // A __metatable field makes getmetatable return "CLua" and makes setmetatable on the object
    // fail from Lua.
    lua_setfield(state, -2, "__metatable");
    lua_setmetatable(state, -2);
    // Drops the class table, so the call adds exactly one value: the userdata.
    lua_remove(state, -2);
}

} // namespace orvinta
