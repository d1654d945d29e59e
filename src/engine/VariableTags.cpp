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
    // `system` functions: an unknown or absent name does nothing but a notice for the author at level 2.
    if (!RunVarFunction(engine, block) && block.HasParameter("system"))
        engine.Log(2, "var: no function %s", block.GetParameter("system").c_str());
}

void RegisterVariableTags(CTagTable& table, COrvinta& engine) {
    table.Add("var", &TagVar, engine);
}

} // namespace orvinta
