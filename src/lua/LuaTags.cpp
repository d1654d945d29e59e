// The tag that calls Lua: `calllua` (`function`) calls the named global Lua function with the block's parameters.
#include <memory>
#include <string>

#include "engine/COrvinta.h"
#include "lua/CLua.h"

namespace orvinta {

namespace {

struct SLuaTagContext {
    COrvinta* m_engine;
    CLua* m_lua;
};

void TagCallLua(SLuaTagContext& context, const CScriptBlock& block, bool) {
    auto error = context.m_lua->CallFunction(block.GetParameter("function"), block.GetParameters());
    if (!error)
        return;
    // The report of LogBlock, with the Lua text passed as it is (it is already in the game's encoding).
    COrvinta& engine = *context.m_engine;
    if (!engine.IsLogged(1))
        return;
    std::string position;
    if (block.GetLine() > 0)
        position = engine.GetCurrentFile() + "(" + std::to_string(block.GetLine()) + "): ";
    else if (block.GetLine() < 0 && !block.GetFile().empty())
        position = block.GetFile() + "(" + std::to_string(-block.GetLine()) + "): ";
    engine.Log(1, "%s%s %s", position.c_str(), COrvinta::LogText(block).c_str(), error->c_str());
}

} // namespace

void RegisterLuaTags(COrvinta& engine, CLua& lua) {
    auto context = std::make_shared<SLuaTagContext>(SLuaTagContext{&engine, &lua});
    engine.GetTagTable().Add("calllua", [context](const CScriptBlock& block, bool raw) {
        TagCallLua(*context, block, raw);
    });
}

} // namespace orvinta
