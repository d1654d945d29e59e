// Tags of the play modes and of the event handlers scenarios register: automode, skip, alreadyread, hide, rclick,
// avoid, and the seton*/delon* family (layer pointer events, keys, sound channels, window buttons, mode changes,
// the screen direction).
#include "engine/COrvinta.h"
#include "engine/EngineMessages.h"
#include "engine/TagParams.h"
#include "engine/events/CEventTable.h"

#include <set>
#include <string>
#include <vector>

namespace orvinta {

namespace {

// Splits at commas and drops empty items, without trimming. Example: "a,,b," gives a and b; the
// loop runs while start is at most the size so a final item is read, and ends once start passes
// the end. Empty text gives an empty list.
std::vector<std::string> SplitList(const std::string& text) {
    std::vector<std::string> items;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(',', start);
        if (end == std::string::npos)
            end = text.size();
        if (end > start)
            items.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return items;
}

// A flag that is on unless its text is exactly "0" (absent counts as on).
bool NotZero(const CScriptBlock& block, std::string_view key) {
    return block.GetParameter(key) != "0";
}

// The registered handler is the block itself; a label without a file means the current file.
CScriptBlock HandlerBlock(COrvinta& engine, const CScriptBlock& block) {
    // The handler keeps every parameter of the tag that registered it, including id, key or
    // button.
    CScriptBlock handler = block;
    if (handler.HasParameter("label") && !handler.HasParameter("file"))
        handler.SetParameter("file", engine.GetCurrentFile());
    return handler;
}

void TagAutomode(COrvinta& engine, const CScriptBlock& block, bool) {
    // Each option changes only when given, but allow is read on every call, so an automode tag
    // without allow=0 allows automode again.
    if (block.HasParameter("stopbyclick"))
        engine.SetAutomodeStopByClick(block.GetParameter("stopbyclick") != "0");
    if (block.HasParameter("stopbystop"))
        engine.SetStopEndsAutomode(block.GetParameter("stopbystop") != "0");
    if (block.HasParameter("syncse"))
        engine.GetEvents().SetSyncChannels(SplitList(block.GetParameter("syncse")));
    const bool allowed = NotZero(block, "allow");
    engine.SetAutomodeAllowed(allowed);
    // Disallowing also ends a running automode and turns off the touch subsystem's click wait.
    if (!allowed) {
        engine.SetAutomode(false, false);
        engine.GetSubsystems().m_touch->SetClickWait(false);
    }
}

void TagSkip(COrvinta& engine, const CScriptBlock& block, bool) {
    // Skip's allow is set on every call; unread changes only when given.
    engine.SetSkipAllowed(NotZero(block, "allow"));
    if (block.HasParameter("unread"))
        engine.SetSkipUnread(block.GetParameter("unread") != "0");
}

void TagAlreadyread(COrvinta& engine, const CScriptBlock& block, bool) {
    // Tracking is on when mode is absent or anything other than exactly "0".
    engine.SetAlreadyReadTracking(NotZero(block, "mode"));
}

void TagHide(COrvinta& engine, const CScriptBlock& block, bool) {
    CEventTable& events = engine.GetEvents();
    // The hide permission resets on every call; the window list is replaced only when given, and
    // repeated names collapse in the set.
    events.SetHideAllowed(NotZero(block, "allow"));
    if (block.HasParameter("window")) {
        const std::vector<std::string> names = SplitList(block.GetParameter("window"));
        events.SetWindowLayers(std::set<std::string>(names.begin(), names.end()));
    }
}

void TagRclick(COrvinta& engine, const CScriptBlock& block, bool) {
    engine.SetRightClickAllowed(NotZero(block, "allow"));
    if (block.HasParameter("file"))
        engine.SetRightClickFile(block.GetParameter("file"));
}

void TagAvoid(COrvinta& engine, const CScriptBlock& block, bool) {
    CEventTable& events = engine.GetEvents();
    // Neither value is reset when absent. An empty file disables the avoid keys, since
    // ServeAvoidKeys needs an image.
    if (block.HasParameter("file"))
        events.SetAvoidImage(block.GetParameter("file"));
    if (block.HasParameter("windowbutton"))
        events.SetAvoidPolicy(ParamInt(block, "windowbutton"));
}

// ---- layer pointer events ----

constexpr int kClick = 0, kRollover = 1, kRollout = 2, kDragIn = 3, kDrag = 4, kDragOut = 5;

// The handler captures the engine by reference and a copy of the block with its file filled in, so
// the engine must outlive the layer's handler.
void SetOnLayer(COrvinta& engine, const CScriptBlock& block, int kind) {
    const std::string& id = block.GetParameter("id");
    // Only click and rollover stop at the first layer hit; the other kinds always pass on.
    const bool penetration = (kind != kClick && kind != kRollover) || ParamFlag(block, "penetration");
    IEventScene::THandler handler = [&engine, kind, penetration, copy = HandlerBlock(engine, block)]() {
        engine.OnLayerEvent(kind, penetration, copy);
    };
    // An empty id, or one no layer has, logs a bad parameter at level 1 and the handler is
    // dropped.
    if (id.empty() || !engine.GetEvents().GetScene().SetLayerEvent(id, kind, std::move(handler)))
        engine.LogBlock(1, block, kMsgBadParameter);
}

void DelOnLayer(COrvinta& engine, const CScriptBlock& block, int kind) {
    const std::string& id = block.GetParameter("id");
    // An empty handler removes the layer's event of this kind; an unknown id logs as in
    // SetOnLayer.
    if (id.empty() || !engine.GetEvents().GetScene().SetLayerEvent(id, kind, nullptr))
        engine.LogBlock(1, block, kMsgBadParameter);
}

// The kind is a template argument so each tag name gets its own function for the tag table.
template <int Kind> void TagSetOnLayer(COrvinta& engine, const CScriptBlock& block, bool) {
    SetOnLayer(engine, block, Kind);
}
template <int Kind> void TagDelOnLayer(COrvinta& engine, const CScriptBlock& block, bool) {
    DelOnLayer(engine, block, Kind);
}

// ---- keys, window buttons, screen direction ----

void TagSetonpush(COrvinta& engine, const CScriptBlock& block, bool) {
    // A key is required to bind; the delete tag below does no such check.
    if (!block.HasParameter("key")) {
        engine.LogBlock(1, block, kMsgBadParameter);
        return;
    }
    engine.GetEvents().BindKey(ParamInt(block, "key"), ParamFlag(block, "keyrepeat"), HandlerBlock(engine, block));
}

void TagDelonpush(COrvinta& engine, const CScriptBlock& block, bool) {
    // Unbinding a code with no binding does nothing.
    engine.GetEvents().UnbindKey(ParamInt(block, "key"));
}

// An absent button selects the default block, so setonwindowbutton without button sets the default
// handler.
std::optional<int32_t> Button(const CScriptBlock& block) {
    if (!block.HasParameter("button"))
        return std::nullopt;
    return ParamInt(block, "button");
}

void TagSetonwindowbutton(COrvinta& engine, const CScriptBlock& block, bool) {
    engine.GetEvents().SetWindowButtonBlock(Button(block), HandlerBlock(engine, block));
}

void TagDelonwindowbutton(COrvinta& engine, const CScriptBlock& block, bool) {
    // An empty block removes the button's entry, or clears the default when no button is given.
    engine.GetEvents().SetWindowButtonBlock(Button(block), CScriptBlock());
}

void TagSetondirchg(COrvinta& engine, const CScriptBlock& block, bool) {
    // Only one direction-change block exists; a new one replaces the old.
    engine.GetEvents().SetDirectionChangeBlock(HandlerBlock(engine, block));
}

void TagDelondirchg(COrvinta& engine, const CScriptBlock&, bool) {
    engine.GetEvents().SetDirectionChangeBlock(CScriptBlock());
}

void TagSetonsoundfinish(COrvinta& engine, const CScriptBlock& block, bool) {
    // An empty id is refused here, so delonsoundfinish without id erases an entry that is never
    // created.
    if (block.GetParameter("id").empty()) {
        engine.LogBlock(1, block, kMsgBadParameter);
        return;
    }
    engine.GetEvents().SetSoundFinishBlock(engine, block.GetParameter("id"), HandlerBlock(engine, block));
}

void TagDelonsoundfinish(COrvinta& engine, const CScriptBlock& block, bool) {
    engine.GetEvents().SetSoundFinishBlock(engine, block.GetParameter("id"), CScriptBlock());
}

// ---- mode changes ----

using EMode = COrvinta::EModeEvent;

// Each mode event holds one block; setting replaces it and the delete tag stores an empty block.
template <EMode Which> void TagSetOnMode(COrvinta& engine, const CScriptBlock& block, bool) {
    engine.SetModeEvent(Which, HandlerBlock(engine, block));
}
template <EMode Which> void TagDelOnMode(COrvinta& engine, const CScriptBlock&, bool) {
    engine.SetModeEvent(Which, CScriptBlock());
}

} // namespace

// Each seton and delon pair passes the same kind or mode, so setting and deleting always address
// the same slot.
void RegisterEventTags(CTagTable& table, COrvinta& engine) {
    table.Add("automode", &TagAutomode, engine);
    table.Add("skip", &TagSkip, engine);
    table.Add("alreadyread", &TagAlreadyread, engine);
    table.Add("hide", &TagHide, engine);
    table.Add("rclick", &TagRclick, engine);
    table.Add("avoid", &TagAvoid, engine);
    table.Add("setonclick", &TagSetOnLayer<kClick>, engine);
    table.Add("delonclick", &TagDelOnLayer<kClick>, engine);
    table.Add("setonrollover", &TagSetOnLayer<kRollover>, engine);
    table.Add("delonrollover", &TagDelOnLayer<kRollover>, engine);
    table.Add("setonrollout", &TagSetOnLayer<kRollout>, engine);
    table.Add("delonrollout", &TagDelOnLayer<kRollout>, engine);
    table.Add("setondragin", &TagSetOnLayer<kDragIn>, engine);
    table.Add("delondragin", &TagDelOnLayer<kDragIn>, engine);
    table.Add("setondrag", &TagSetOnLayer<kDrag>, engine);
    table.Add("delondrag", &TagDelOnLayer<kDrag>, engine);
    table.Add("setondragout", &TagSetOnLayer<kDragOut>, engine);
    table.Add("delondragout", &TagDelOnLayer<kDragOut>, engine);
    table.Add("setonpush", &TagSetonpush, engine);
    table.Add("delonpush", &TagDelonpush, engine);
    table.Add("setonwindowbutton", &TagSetonwindowbutton, engine);
    table.Add("delonwindowbutton", &TagDelonwindowbutton, engine);
    table.Add("setonsoundfinish", &TagSetonsoundfinish, engine);
    table.Add("delonsoundfinish", &TagDelonsoundfinish, engine);
    table.Add("setondirchg", &TagSetondirchg, engine);
    table.Add("delondirchg", &TagDelondirchg, engine);
    table.Add("setonautomodein", &TagSetOnMode<EMode::AutomodeIn>, engine);
    table.Add("delonautomodein", &TagDelOnMode<EMode::AutomodeIn>, engine);
    table.Add("setonautomodeout", &TagSetOnMode<EMode::AutomodeOut>, engine);
    table.Add("delonautomodeout", &TagDelOnMode<EMode::AutomodeOut>, engine);
    table.Add("setoncommandskipin", &TagSetOnMode<EMode::CommandSkipIn>, engine);
    table.Add("deloncommandskipin", &TagDelOnMode<EMode::CommandSkipIn>, engine);
    table.Add("setoncommandskipout", &TagSetOnMode<EMode::CommandSkipOut>, engine);
    table.Add("deloncommandskipout", &TagDelOnMode<EMode::CommandSkipOut>, engine);
    table.Add("setoncontrolskipin", &TagSetOnMode<EMode::ControlSkipIn>, engine);
    table.Add("deloncontrolskipin", &TagDelOnMode<EMode::ControlSkipIn>, engine);
    table.Add("setoncontrolskipout", &TagSetOnMode<EMode::ControlSkipOut>, engine);
    table.Add("deloncontrolskipout", &TagDelOnMode<EMode::ControlSkipOut>, engine);
    table.Add("setonhidein", &TagSetOnMode<EMode::HideIn>, engine);
    table.Add("delonhidein", &TagDelOnMode<EMode::HideIn>, engine);
    table.Add("setonhideout", &TagSetOnMode<EMode::HideOut>, engine);
    table.Add("delonhideout", &TagDelOnMode<EMode::HideOut>, engine);
    table.Add("setonbacklogin", &TagSetOnMode<EMode::BacklogIn>, engine);
    table.Add("delonbacklogin", &TagDelOnMode<EMode::BacklogIn>, engine);
    table.Add("setonbacklogout", &TagSetOnMode<EMode::BacklogOut>, engine);
    table.Add("delonbacklogout", &TagDelOnMode<EMode::BacklogOut>, engine);
}

} // namespace orvinta
