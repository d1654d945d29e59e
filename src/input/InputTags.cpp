/*
 * Registers the keyconfig and mouse tag handlers, which share one context holding the engine, the
 * input front end and any mouse handler registered earlier. keyconfig parses a comma list into
 * codes and rebinds the role through Bind; mouse moves the cursor and then passes the tag on.
 */
#include "input/InputTags.h"

#include <charconv>
#include <set>
#include <string>

#include "engine/COrvinta.h"
#include "engine/TagParams.h"
#include "input/CInputFrontEnd.h"
#include "input/InputMessages.h"

namespace orvinta {

namespace {

struct CInputTagContext {
    COrvinta& engine;
    CInputFrontEnd& input;
    CTagTable::THandler engineMouse; // the engine's own `mouse` handling (hide, autohide)
};

void TagKeyconfig(CInputTagContext& c, const CScriptBlock& block, bool) {
    if (!block.HasParameter("role")) {
        c.engine.LogBlock(1, block, kMsgRoleRequired);
        return;
    }
    const int32_t role = ParamInt(block, "role");
    std::set<int32_t> codes;
    const std::string& keys = block.GetParameter("keys");
    size_t start = 0;
    // Each comma-separated item is trimmed of spaces and must be a whole decimal 0-319; e.g. "13,
    // 32,x" binds {13, 32} and logs x. Without a keys parameter the set stays empty and Bind
    // clears the role.
    while (block.HasParameter("keys") && start <= keys.size()) {
        size_t end = keys.find(',', start);
        if (end == std::string::npos)
            end = keys.size();
        std::string_view item(keys.data() + start, end - start);
        while (!item.empty() && item.front() == ' ')
            item.remove_prefix(1);
        while (!item.empty() && item.back() == ' ')
            item.remove_suffix(1);
        int32_t code = -1;
        auto [ptr, ec] = std::from_chars(item.data(), item.data() + item.size(), code);
        // An empty item, as after a trailing comma, also fails from_chars and is logged.
        if (ec != std::errc() || ptr != item.data() + item.size() || code < 0 || code >= keycode::kCount) {
            // A code no device can produce would leave the role silently dead: say so and bind the rest.
            c.engine.LogBlock(1, block, kMsgBadKeyCode);
            c.engine.Log(2, "keyconfig: '%.*s' is not a key code 0-319", static_cast<int>(item.size()), item.data());
        } else {
            codes.insert(code);
        }
        start = end + 1;
    }
    c.input.GetKeyConfig().Bind(role, codes);
}

void TagMouse(CInputTagContext& c, const CScriptBlock& block, bool raw) {
    // Moves only when both coordinates are present; the engine's handler still receives every
    // mouse tag.
    if (block.HasParameter("left") && block.HasParameter("top"))
        c.input.GetInput().MoveCursorTo(static_cast<float>(ParamInt(block, "left")),
                                        static_cast<float>(ParamInt(block, "top")));
    if (c.engineMouse)
        c.engineMouse(block, raw);
}

} // namespace

void RegisterInputTags(CTagTable& table, COrvinta& engine, CInputFrontEnd& input) {
    // The context lives as long as the handlers that share it.
    auto context = std::make_shared<CInputTagContext>(CInputTagContext{engine, input, {}});
    // Copied before the Add below replaces the mouse entry; only a handler already in the table at
    // this call is chained.
    if (const CTagTable::THandler* previous = table.Find("mouse"))
        context->engineMouse = *previous;
    table.Add("keyconfig", [context](const CScriptBlock& block, bool raw) { TagKeyconfig(*context, block, raw); });
    table.Add("mouse", [context](const CScriptBlock& block, bool raw) { TagMouse(*context, block, raw); });
}

} // namespace orvinta
