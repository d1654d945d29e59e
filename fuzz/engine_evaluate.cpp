// links: engine
// Evaluates an arbitrary byte string as a `$` expression. The first byte picks the text mode and whether a local
// frame is pushed; a few variables of every kind exist beforehand.
#include "encoding/TextMode.h"
#include "engine/COrvintaVariables.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    orvinta::SetTextMode(static_cast<orvinta::ETextMode>(data[0] % 3));
    orvinta::COrvintaVariables vars;
    vars.SetInt("t.i", 3);
    vars.SetString("t.s", "05");
    vars.SetInt("a.size", 2);
    vars.SetString("a.0", "zero");
    vars.SetInt("g.flag", 1);
    if (data[0] & 4) {
        vars.PushFrame();
        vars.GetTopFrame()->SetString("x", "param");
    }
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    if (const orvinta::CVariant* result = vars.Evaluate(text)) {
        (void)result->GetString();
        (void)result->GetInt();
        (void)result->IsNumeric();
    }
    (void)vars.EvaluateToString(text);
    return 0;
}
