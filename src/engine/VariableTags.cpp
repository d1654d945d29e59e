// The `var` tag: assignment with `data`; the built-in functions selected by `system` join here.
#include "engine/COrvinta.h"
#include "engine/COrvintaVariables.h"
#include "engine/VarFunctions.h"

namespace orvinta {

void TagVar(COrvinta& engine, const CScriptBlock& block, bool) {
    if (block.HasParameter("data")) {
        engine.GetVariables().SetString(block.GetParameter("name"), block.GetParameter("data"));
        return;
    }
    // `system` functions: an unknown or absent name does nothing.
    RunVarFunction(engine, block);
}

void RegisterVariableTags(CTagTable& table, COrvinta& engine) {
    table.Add("var", &TagVar, engine);
}

} // namespace orvinta
