#include "lua/CLua.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "encoding/Encoding.h"
#include "encoding/TextMode.h"
#include "engine/COrvinta.h"
#include "lua/LuaHeaders.h"
#include "platform/ShellLaunch.h"

namespace orvinta {

// One protected call from the engine. Everything the C entry point needs is reachable through plain pointers, so
// its frame holds nothing that a longjmp could skip.
struct CLua::SCall {
    ECall m_kind;
    CLua* m_lua = nullptr;
    const std::string* m_text = nullptr; // chunk text, function name or log text
    const char* m_chunkName = nullptr;
    const CScriptBlock* m_block = nullptr;
    const CScriptBlock::TParameters* m_parameters = nullptr;
    bool m_missing = false; // no such function, or no filter entry for the tag
    lua_Number m_number = 0;
};

namespace {

const char s_notNumber[] = "the filter did not return a number";

// Size class of a small block: 16-byte steps up to SMemory::s_smallLimit.
size_t SizeClass(size_t size) {
    return (size + 15) / 16 - 1;
}

void ReleaseBlock(CLua::SMemory& memory, void* block, size_t size) {
    if (size <= CLua::SMemory::s_smallLimit && memory.m_pooled < CLua::SMemory::s_poolLimit) {
        size_t c = SizeClass(size);
        *static_cast<void**>(block) = memory.m_free[c];
        memory.m_free[c] = block;
        memory.m_pooled += (c + 1) * 16;
    } else {
        std::free(block);
    }
}

void* Allocate(void* user, void* block, size_t oldSize, size_t newSize) {
    CLua::SMemory& memory = *static_cast<CLua::SMemory*>(user);
    if (newSize == 0) {
        if (block) {
            ReleaseBlock(memory, block, oldSize);
            memory.m_used -= oldSize;
        }
        return nullptr;
    }
    // Lua 5.1 passes oldSize 0 with a null block. Small blocks get a reserve above the limit: a script that used up
    // the limit fails at its next large allocation, not in the middle of an engine method pushing a short result.
    const size_t limit = memory.m_limit + (newSize <= 4096 ? CLua::s_memoryReserve : 0);
    if (newSize > oldSize && memory.m_used - oldSize + newSize > limit)
        return nullptr;
    const bool oldSmall = block && oldSize <= CLua::SMemory::s_smallLimit;
    void* out = nullptr;
    if (newSize <= CLua::SMemory::s_smallLimit) {
        // Small blocks (tables, strings, closures) come from per-class free lists: a script that makes and drops
        // many small objects every frame does not make malloc return and fault in the same pages over and over.
        size_t c = SizeClass(newSize);
        if (oldSmall && SizeClass(oldSize) == c) {
            out = block;
        } else {
            if (memory.m_free[c]) {
                out = memory.m_free[c];
                memory.m_free[c] = *static_cast<void**>(out);
                memory.m_pooled -= (c + 1) * 16;
            } else {
                out = std::malloc((c + 1) * 16);
                if (!out)
                    return nullptr;
            }
            if (block) {
                std::memcpy(out, block, std::min(oldSize, newSize));
                ReleaseBlock(memory, block, oldSize);
            }
        }
    } else if (oldSmall) {
        out = std::malloc(newSize);
        if (!out)
            return nullptr;
        std::memcpy(out, block, oldSize);
        ReleaseBlock(memory, block, oldSize);
    } else {
        out = std::realloc(block, newSize);
        if (!out)
            return nullptr;
    }
    memory.m_used = memory.m_used - oldSize + newSize;
    return out;
}

int Panic(lua_State* state) {
    // Every entry is protected, so this means a defect; say what Lua said before the process ends.
    const char* message = lua_tostring(state, -1);
    std::fprintf(stderr, "orvinta: unprotected Lua error: %s\n", message ? message : "?");
    std::abort();
}

void PushParameters(lua_State* state, const CScriptBlock::TParameters& parameters) {
    lua_createtable(state, 0, static_cast<int>(parameters.size()));
    for (const auto& entry : parameters) {
        lua_pushlstring(state, entry.first.data(), entry.first.size());
        lua_pushlstring(state, entry.second.data(), entry.second.size());
        lua_rawset(state, -3);
    }
}

// Pushes the global named by a dotted path when it is a function; returns false (pushing nothing) otherwise.
bool PushFunction(lua_State* state, const std::string& path) {
    lua_pushvalue(state, LUA_GLOBALSINDEX);
    size_t start = 0;
    for (;;) {
        if (!lua_istable(state, -1)) {
            lua_pop(state, 1);
            return false;
        }
        size_t dot = path.find('.', start);
        size_t end = dot == std::string::npos ? path.size() : dot;
        lua_pushlstring(state, path.data() + start, end - start);
        lua_gettable(state, -2);
        lua_remove(state, -2);
        if (dot == std::string::npos)
            break;
        start = dot + 1;
    }
    if (lua_isfunction(state, -1))
        return true;
    lua_pop(state, 1);
    return false;
}

void ReadNumber(lua_State* state, CLua::SCall& call) {
    if (lua_type(state, -1) != LUA_TNUMBER) {
        lua_pushstring(state, s_notNumber);
        lua_error(state);
    }
    call.m_number = lua_tonumber(state, -1);
    lua_pop(state, 1);
}

int ProtectedEntry(lua_State* state) {
    auto* call = static_cast<CLua::SCall*>(lua_touserdata(state, 1));
    lua_settop(state, 0);
    CLua& lua = *call->m_lua;
    switch (call->m_kind) {
    case CLua::ECall::Chunk:
        if (luaL_loadbuffer(state, call->m_text->data(), call->m_text->size(), call->m_chunkName) != 0)
            return lua_error(state);
        lua_call(state, 0, 0);
        return 0;
    case CLua::ECall::Function:
        if (!PushFunction(state, *call->m_text)) {
            call->m_missing = true;
            return 0;
        }
        lua.PushSelf(state);
        PushParameters(state, *call->m_parameters);
        lua_call(state, 2, 0);
        return 0;
    case CLua::ECall::TagFilter: {
        lua_rawgeti(state, LUA_REGISTRYINDEX, lua.GetFilterRef(CLua::EFilter::Tag));
        const std::string& name = call->m_block->GetName();
        lua_pushlstring(state, name.data(), name.size());
        lua_gettable(state, -2);
        if (!lua_isfunction(state, -1)) {
            call->m_missing = true;
            return 0;
        }
        lua.PushSelf(state);
        PushParameters(state, call->m_block->GetParameters());
        lua_call(state, 2, 1);
        ReadNumber(state, *call);
        return 0;
    }
    case CLua::ECall::EventFilter: {
        lua_rawgeti(state, LUA_REGISTRYINDEX, lua.GetFilterRef(CLua::EFilter::Event));
        lua.PushSelf(state);
        const std::string& name = call->m_block->GetName();
        lua_pushlstring(state, name.data(), name.size());
        PushParameters(state, call->m_block->GetParameters());
        lua_call(state, 3, 1);
        ReadNumber(state, *call);
        return 0;
    }
    case CLua::ECall::LogFilter:
        lua_rawgeti(state, LUA_REGISTRYINDEX, lua.GetFilterRef(CLua::EFilter::Log));
        lua.PushSelf(state);
        lua_pushlstring(state, call->m_text->data(), call->m_text->size());
        lua_call(state, 2, 1);
        ReadNumber(state, *call);
        return 0;
    }
    return 0;
}

// The module `socket` is loaded on first use of the global of that name (loading LuaSocket costs a shared-library
// load that most games never need).
int GlobalIndex(lua_State* state) {
    size_t length = 0;
    const char* key = lua_tolstring(state, 2, &length);
    if (lua_type(state, 2) != LUA_TSTRING || std::string_view(key, length) != "socket")
        return 0;
    lua_getglobal(state, "require");
    lua_pushstring(state, "socket");
    lua_call(state, 1, 1);
    lua_pushvalue(state, -1);
    lua_setglobal(state, "socket");
    return 1;
}

} // namespace

CLua::CLua() {
    m_state = lua_newstate(&Allocate, &m_memory);
    if (!m_state)
        std::abort();
    lua_atpanic(m_state, &Panic);
    lua_State* state = m_state;
    luaL_openlibs(state);
    // The module paths of this Lua installation, whatever LUA_PATH and LUA_CPATH say in the environment.
    lua_getglobal(state, "package");
    lua_pushstring(state, LUA_PATH_DEFAULT);
    lua_setfield(state, -2, "path");
    lua_pushstring(state, LUA_CPATH_DEFAULT);
    lua_setfield(state, -2, "cpath");
    lua_pop(state, 1);
    lua_pushvalue(state, LUA_GLOBALSINDEX);
    lua_createtable(state, 0, 1);
    lua_pushcfunction(state, &GlobalIndex);
    lua_setfield(state, -2, "__index");
    lua_setmetatable(state, -2);
    lua_pop(state, 1);
    OpenPluto(state);
    OpenEngineObject(state, *this);
    m_self = lua_touserdata(state, -1);
    m_selfRef = luaL_ref(state, LUA_REGISTRYINDEX);
}

CLua::~CLua() {
    lua_close(m_state);
}

CLua::SMemory::~SMemory() {
    for (void* block : m_free) {
        while (block) {
            void* next = *static_cast<void**>(block);
            std::free(block);
            block = next;
        }
    }
}

void CLua::Attach(COrvinta& engine) {
    m_engine = &engine;
    RegisterLuaTags(engine, *this);
}

void CLua::SetServices(SServices services) {
    m_services = std::move(services);
}

CScriptBlock::CSharedText CLua::InternTagName(std::string_view name) {
    // Scripts tend to run one tag many times in a row: the last name is checked before the table.
    if (m_lastTagName && name == m_lastTagName->first)
        return m_lastTagName->second;
    auto it = m_tagNames.find(name);
    if (it != m_tagNames.end()) {
        m_lastTagName = &*it;
        return it->second;
    }
    m_lastTagName = nullptr;
    // Names come from scripts: a script inventing names without end must not grow the table without end.
    if (m_tagNames.size() >= 1024)
        m_tagNames.clear();
    CScriptBlock::CSharedText text{std::string(name)};
    m_tagNames.emplace(std::string(name), text);
    return text;
}

CScriptBlock& CLua::AcquireTagBlock() {
    if (m_tagDepth == m_tagBlocks.size())
        m_tagBlocks.push_back(std::make_unique<CScriptBlock>());
    CScriptBlock& block = *m_tagBlocks[m_tagDepth++];
    block.SetName(CScriptBlock::CSharedText());
    block.GetParameters().clear();
    block.SetFile(std::string());
    block.SetLine(0);
    return block;
}

void CLua::PushSelf(lua_State* thread) {
    lua_rawgeti(thread, LUA_REGISTRYINDEX, m_selfRef);
}

bool CLua::IsSelf(lua_State* thread, int index) const {
    return m_self != nullptr && lua_touserdata(thread, index) == m_self;
}

void CLua::SetFilter(lua_State* thread, EFilter which, int index) {
    int& ref = m_filterRefs[int(which)];
    if (ref != LUA_NOREF)
        luaL_unref(thread, LUA_REGISTRYINDEX, ref);
    ref = LUA_NOREF;
    if (lua_isnil(thread, index))
        return;
    lua_pushvalue(thread, index);
    ref = luaL_ref(thread, LUA_REGISTRYINDEX);
}

std::optional<std::string> CLua::Protected(SCall& call) {
    if (m_nesting >= s_maxNesting) {
        m_result = "Lua calls nested too deeply";
        return m_result;
    }
    call.m_lua = this;
    // Inside a method called from a coroutine, the call runs on that coroutine's stack (the main thread is not
    // running then); otherwise on the main thread.
    lua_State* thread = GetCurrentThread();
    ++m_nesting;
    int failed = lua_cpcall(thread, &ProtectedEntry, &call);
    --m_nesting;
    if (failed == 0)
        return std::nullopt;
    size_t length = 0;
    const char* text = lua_tolstring(thread, -1, &length);
    if (text)
        m_result.assign(text, length);
    else
        m_result = std::string("(error object is a ") + luaL_typename(thread, -1) + " value)";
    lua_pop(thread, 1);
    return m_result;
}

std::optional<std::string> CLua::RunChunk(const std::string& script, const std::string& chunkName) {
    std::string name = "=" + chunkName;
    SCall call{ECall::Chunk};
    call.m_text = &script;
    call.m_chunkName = name.c_str();
    return Protected(call);
}

std::optional<std::string> CLua::CallHandler(const std::string& name) {
    static const CScriptBlock::TParameters s_none;
    return CallFunction(name, s_none);
}

std::optional<std::string> CLua::CallFunction(const std::string& name, const CScriptBlock::TParameters& params) {
    // The function may change what `name` refers to (a handler name set from Lua), so the call keeps its own copy.
    const std::string path = name;
    SCall call{ECall::Function};
    call.m_text = &path;
    call.m_parameters = &params;
    if (auto error = Protected(call))
        return error;
    if (call.m_missing) {
        m_result = MessageText("指定されたfunctionが見つかりません");
        return m_result;
    }
    return std::nullopt;
}

bool CLua::HasTagFilter() const {
    return m_filterRefs[int(EFilter::Tag)] != LUA_NOREF;
}

bool CLua::HasEventFilter() const {
    return m_filterRefs[int(EFilter::Event)] != LUA_NOREF;
}

bool CLua::HasLogFilter() const {
    return m_filterRefs[int(EFilter::Log)] != LUA_NOREF;
}

ILuaHost::CFilterResult CLua::TagFilter(const CScriptBlock& block) {
    CFilterResult result;
    if (!HasTagFilter())
        return result;
    SCall call{ECall::TagFilter};
    call.m_block = &block;
    result.m_error = Protected(call);
    if (!result.m_error && !call.m_missing) {
        result.m_decision = static_cast<int>(call.m_number);
        result.m_consumed = call.m_number != 0;
    }
    return result;
}

ILuaHost::CFilterResult CLua::EventFilter(const CScriptBlock& block) {
    CFilterResult result;
    if (!HasEventFilter())
        return result;
    SCall call{ECall::EventFilter};
    call.m_block = &block;
    result.m_error = Protected(call);
    if (!result.m_error) {
        result.m_decision = static_cast<int>(call.m_number);
        result.m_consumed = call.m_number != 0;
    }
    return result;
}

ILuaHost::CFilterResult CLua::LogFilter(const std::string& text) {
    CFilterResult result;
    if (!HasLogFilter())
        return result;
    SCall call{ECall::LogFilter};
    call.m_text = &text;
    result.m_error = Protected(call);
    if (result.m_error) {
        // Removed before the failure is reported, so that report cannot fail the same way again.
        luaL_unref(GetCurrentThread(), LUA_REGISTRYINDEX, m_filterRefs[int(EFilter::Log)]);
        m_filterRefs[int(EFilter::Log)] = LUA_NOREF;
    } else {
        result.m_decision = static_cast<int>(call.m_number);
        result.m_consumed = call.m_number != 0;
    }
    return result;
}

std::string CLua::MessageText(const char* utf8) {
    return GetTextMode() == Utf8 ? std::string(utf8) : Utf8ToSjis(utf8);
}

void CLua::LuaLog(int level, const std::string& text, bool raw) {
    if (!m_engine || m_engine->GetDebugMode() == 0 || m_engine->GetDebugLevel() < level)
        return;
    // Two spaces per call-stack entry, as the engine's own lines (capped like them).
    std::string line(std::min<size_t>(m_engine->GetCallStack().size() * 2, 128), ' ');
    if (!raw) {
        lua_Debug info{};
        lua_State* thread = GetCurrentThread();
        if (lua_getstack(thread, 1, &info) && lua_getinfo(thread, "Sl", &info) && info.source[0] == '@') {
            line += info.source + 1;
            line += '(' + std::to_string(info.currentline) + "): ";
        } else {
            line += "Lua: ";
        }
    }
    line += text;
    line += '\n';
    m_engine->WriteLog(line);
}

} // namespace orvinta
