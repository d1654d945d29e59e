#pragma once
// The embedded Lua 5.1 state: one for the engine's lifetime, with the standard libraries, LuaSocket (`require
// "socket"`, also reachable as the global `socket`), the persistence module `pluto` and the engine object, a
// userdata whose methods (CLua.var, CLua.tag, ...) read variables, run tags, inspect and change the execution
// position and reach input, surfaces and a few desktop services.
//
// Lua reports errors with longjmp. Every entry from the engine runs in protected mode (lua_cpcall), so no Lua error
// leaves this class; every method of the engine object does its C++ work in a frame that Lua's error unwinding never
// crosses, and raises Lua errors (pluto only) after its C++ objects are gone.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/ILuaHost.h"

struct lua_State;

namespace orvinta {

class COrvinta;
class CSurfaceManager;
class IScriptInput;

class CLua final : public ILuaHost {
public:
    // What the engine object reaches beyond the engine. Each is optional: an absent one makes its methods do
    // nothing (and return false or nothing).
    struct SServices {
        CSurfaceManager* m_surfaces = nullptr;
        IScriptInput* m_input = nullptr;
        // restoreFontCache: loads a saved font cache folder; true on failure.
        std::function<bool(const std::string& folder)> m_restoreFontCache;
        // writeClipboard (UTF-8 text); true on failure. Default: the SDL clipboard.
        std::function<bool(const std::string& utf8)> m_writeClipboard;
        // callShellExecute (host path, options, block) -> exit code. Default: LaunchShellOpen.
        std::function<int64_t(const std::string& hostFile, const std::string& options, bool block)> m_shellExecute;
    };

    // Engine-to-Lua calls nested deeper than this (Lua running a tag that calls Lua ...) fail with an error.
    static constexpr int s_maxNesting = 100;
    // The state refuses allocations beyond this many bytes in total ("not enough memory" inside Lua).
    static constexpr size_t s_memoryLimit = size_t(1) << 30;
    // Blocks of up to 4 KiB may use this much more, so the engine's short pushes still succeed near the limit.
    static constexpr size_t s_memoryReserve = size_t(64) << 20;

    // Bytes the state holds and the most it may hold.
    struct SMemory {
        static constexpr size_t s_smallLimit = 256;   // blocks up to this size are pooled by 16-byte class
        static constexpr size_t s_poolLimit = 16 << 20; // freed small blocks kept for reuse, at most
        SMemory() = default;
        SMemory(const SMemory&) = delete;
        SMemory& operator=(const SMemory&) = delete;
        ~SMemory();
        size_t m_used = 0;
        size_t m_limit = s_memoryLimit;
        void* m_free[s_smallLimit / 16] = {};
        size_t m_pooled = 0;
    };

    CLua();
    ~CLua() override;
    CLua(const CLua&) = delete;
    CLua& operator=(const CLua&) = delete;

    // Binds the engine (not owned; it must outlive this object's use) and registers the `calllua` tag.
    void Attach(COrvinta& engine);
    void SetServices(SServices services);
    const SServices& GetServices() const { return m_services; }
    // Lowers or raises the memory limit (tests use a small one).
    void SetMemoryLimit(size_t bytes) { m_memory.m_limit = bytes; }
    size_t GetMemoryUsed() const { return m_memory.m_used; }

    // ---- engine-side operations ----
    std::optional<std::string> RunChunk(const std::string& script, const std::string& chunkName) override;
    std::optional<std::string> CallHandler(const std::string& name) override;
    // The global function `name` (a dotted name walks nested tables) called with (engine object, parameters).
    std::optional<std::string> CallFunction(const std::string& name, const CScriptBlock::TParameters& params) override;
    bool HasTagFilter() const override;
    CFilterResult TagFilter(const CScriptBlock& block) override;
    bool HasEventFilter() const override;
    CFilterResult EventFilter(const CScriptBlock& block) override;
    bool HasLogFilter() const override;
    CFilterResult LogFilter(const std::string& text) override;
    // The result text: the error of the last failed call, or the text setHttpResponse stored.
    const std::string& GetError() const { return m_result; }

    // ---- used by the engine object's methods ----
    COrvinta* GetEngine() const { return m_engine; }
    lua_State* GetState() const { return m_state; }
    void SetResultText(std::string text) { m_result = std::move(text); }
    // Writes a line from Lua code: nothing unless debug mode is on and the debug level is at least `level`;
    // indented by the call stack, then (unless raw) the calling Lua code's position, then `text` (game encoding).
    void LuaLog(int level, const std::string& text, bool raw);
    // An engine message (UTF-8 literal) in the game's text encoding.
    static std::string MessageText(const char* utf8);

    // The three filters (tag: table from tag name to function; event and log: functions), kept in the registry.
    enum class EFilter { Tag, Event, Log };
    // Sets a filter to the value at `index` of the thread's stack; nil removes it.
    void SetFilter(lua_State* thread, EFilter which, int index);
    // The tag name as a shared text, one per distinct name (blocks built from Lua share them as parsed blocks do).
    CScriptBlock::CSharedText InternTagName(std::string_view name);
    // A cleared block for `tag` to fill and run, kept with its parameter storage for the next call; one per nesting
    // level, as the tag may run Lua that runs tags. ReleaseTagBlock gives it back.
    CScriptBlock& AcquireTagBlock();
    void ReleaseTagBlock() { --m_tagDepth; }
    // Pushes the engine object.
    void PushSelf(lua_State* thread);
    // True when the value at `index` of the thread's stack is the engine object.
    bool IsSelf(lua_State* thread, int index) const;
    // The thread running the engine object's method now (a coroutine, or the main state); calls from the engine
    // into Lua made during the method run on it. EnterMethod returns the previous one for LeaveMethod.
    lua_State* EnterMethod(lua_State* thread) { return std::exchange(m_caller, thread); }
    void LeaveMethod(lua_State* previous) { m_caller = previous; }
    lua_State* GetCurrentThread() const { return m_caller ? m_caller : m_state; }

    // Kinds of protected calls; public for the C entry points only.
    enum class ECall { Chunk, Function, TagFilter, EventFilter, LogFilter };
    struct SCall;
    int GetFilterRef(EFilter which) const { return m_filterRefs[int(which)]; }

private:
    std::optional<std::string> Protected(SCall& call);

    lua_State* m_state = nullptr;
    lua_State* m_caller = nullptr;
    COrvinta* m_engine = nullptr;
    SServices m_services;
    std::string m_result;
    int m_nesting = 0;
    SMemory m_memory;
    std::vector<std::unique_ptr<CScriptBlock>> m_tagBlocks;
    size_t m_tagDepth = 0;
    struct SHash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    std::unordered_map<std::string, CScriptBlock::CSharedText, SHash, std::equal_to<>> m_tagNames;
    const std::pair<const std::string, CScriptBlock::CSharedText>* m_lastTagName = nullptr;
    int m_selfRef = -2;
    const void* m_self = nullptr;
    int m_filterRefs[3] = {-2, -2, -2}; // LUA_NOREF
};

// Opens the engine object's class (the global CLua with every method) and returns the new engine userdata on the
// stack. Defined with the methods.
void OpenEngineObject(lua_State* state, CLua& lua);
// Opens the module `pluto` (persist, unpersist) as a global table.
void OpenPluto(lua_State* state);
// Registers the `calllua` tag.
void RegisterLuaTags(COrvinta& engine, CLua& lua);

} // namespace orvinta
