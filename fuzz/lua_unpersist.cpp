// links: lua
// pluto.unpersist over arbitrary bytes: every input either yields one value or a Lua error, never a crash, a read
// past the data, an allocation beyond the state's limit or a stack left unbalanced. The payload parser is reached
// directly (the trailing hash would stop nearly every mutation before it), and the whole string also goes through
// the Lua-facing function, hash check included.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "lua/CLua.h"
#include "lua/LuaHeaders.h"
#include "lua/LuaPluto.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static orvinta::CLua lua;
    static const bool ready = !lua.RunChunk("fuzz_permanents = {print = print, stdout = io.stdout, [1] = string}", "fuzz");
    if (!ready)
        std::abort();
    lua_State* state = lua.GetState();
    const int top = lua_gettop(state);
    lua_getglobal(state, "fuzz_permanents");
    const char* error =
        orvinta::PlutoUnpersist(state, -1, reinterpret_cast<const char*>(data), size, false);
    if (lua_gettop(state) != top + 1 + (error ? 0 : 1))
        std::abort();
    lua_settop(state, top);

    std::string bytes(reinterpret_cast<const char*>(data), size);
    lua_getglobal(state, "pluto");
    lua_getfield(state, -1, "unpersist");
    lua_getglobal(state, "fuzz_permanents");
    lua_pushlstring(state, bytes.data(), bytes.size());
    lua_pcall(state, 2, 1, 0);
    lua_settop(state, top);
    lua_gc(state, LUA_GCCOLLECT, 0);
    return 0;
}
