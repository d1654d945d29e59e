/*
 * Implements the font tag handlers over CFontTags. Each message layer name gets a record of
 * attributes for new text, a stack that font pushes and /font pops, and tween lists that scetween
 * fills. Handlers change the record through SetRecord, which forwards it to the record sink, and
 * then call Record, which forwards the tag block to the block sink unless raw is set. fontdefault
 * edits only the shared default, which is copied into a layer when the layer is first used or
 * reset by fontinit. get_font fills script variables with installed family names.
 */
#include "text/FontTags.h"

#include "encoding/Encoding.h"
#include "engine/COrvinta.h"
#include "engine/COrvintaVariables.h"
#include "engine/CTagTable.h"
#include "engine/TagParams.h"
#include "engine/VarFunctions.h"
#include "platform/SystemFonts.h"
#include "text/FontMessages.h"

#include <algorithm>
#include <cstdlib>

namespace orvinta {

CFontTags::CFontTags(COrvinta& engine) : m_engine(engine) {}

CFontTags::SLayerText& CFontTags::GetLayer(const std::string& name) {
    // try_emplace builds an entry only for a new name. That entry starts from the default's
    // record, with the default itself as its single stack entry, the base that /font never pops.
    auto [it, created] = m_layers.try_emplace(name);
    if (created) {
        it->second.record = m_default.GetRecord();
        it->second.stack.push_back(m_default);
    }
    return it->second;
}

void CFontTags::SetRecord(SLayerText& layer, const CTextProperty& record) {
    layer.record = record;
    // The sink receives the current layer name, not the layer's own key; every handler here passes
    // the current layer, so the two agree.
    if (m_recordSink)
        m_recordSink(m_current, record);
}

void CFontTags::Record(const CScriptBlock& block, bool raw) {
    if (!raw && m_blockSink)
        m_blockSink(m_current, block);
}

void TagFont(CFontTags& tags, const CScriptBlock& block, bool raw) {
    CFontTags::SLayerText& layer = tags.GetCurrentLayer();
    CFontProperty next;
    // Starts from the layer's record rather than the stack top, and takes overflow from the top
    // because the record has no overflow field.
    next.SetRecord(layer.record);
    next.overflow = layer.stack.empty() ? 0 : layer.stack.back().overflow;
    next.ParseParams(block);
    tags.SetRecord(layer, next.GetRecord());
    // stack=0 overwrites the top entry instead of pushing, so no /font is needed to undo it; on a
    // layer holding only its base entry, that base itself changes.
    if (!layer.stack.empty() && block.HasParameter("stack") && block.GetParameter("stack") == "0")
        layer.stack.back() = next;
    else
        layer.stack.push_back(next);
    tags.Record(block, raw);
}

void TagEndFont(CFontTags& tags, const CScriptBlock& block, bool raw) {
    CFontTags::SLayerText& layer = tags.GetCurrentLayer();
    // The base entry is never popped: an unmatched /font logs at level 3 and changes nothing, not
    // even the block record.
    if (layer.stack.size() <= 1) {
        tags.GetEngine().LogBlock(3, block, kMsgNoMatchingFont);
        return;
    }
    layer.stack.pop_back();
    tags.SetRecord(layer, layer.stack.back().GetRecord());
    tags.Record(block, raw);
}

void TagFontdefault(CFontTags& tags, const CScriptBlock& block, bool raw) {
    // Existing layers keep their records; the new default reaches a layer only when the layer is
    // created or fontinit resets it.
    tags.GetDefault().ParseParams(block);
    tags.Record(block, raw);
}

void TagFontinit(CFontTags& tags, const CScriptBlock& block, bool raw) {
    CFontTags::SLayerText& layer = tags.GetCurrentLayer();
    tags.SetRecord(layer, tags.GetDefault().GetRecord());
    // Drops every pushed entry so the stack holds only the default, which makes later /font tags
    // unmatched until font pushes again.
    layer.stack.clear();
    layer.stack.push_back(tags.GetDefault());
    tags.Record(block, raw);
}

void TagScetween(CFontTags& tags, const CScriptBlock& block, bool raw) {
    const std::string& type = block.GetParameter("type");
    std::vector<CTweenInfo>* list = nullptr;
    bool out = true;
    struct SName {
        const char* name;
        bool backlog;
        int index;
        bool out;
    };
    static constexpr SName kLists[] = {
        {"in", false, CFontTags::kListIn, false},
        {"out", false, CFontTags::kListOut, true},
        {"show", false, CFontTags::kListShow, false},
        {"hide", false, CFontTags::kListHide, true},
        {"backlog_down_in", true, CFontTags::kBacklogDownIn, false},
        {"backlog_down_out", true, CFontTags::kBacklogDownOut, true},
        {"backlog_up_in", true, CFontTags::kBacklogUpIn, false},
        {"backlog_up_out", true, CFontTags::kBacklogUpOut, true},
    };
    // An unknown type leaves list null; out is used only once a list has been found.
    for (const SName& entry : kLists) {
        if (type != entry.name)
            continue;
        list = entry.backlog ? &tags.GetBacklogTweens()[entry.index] : &tags.GetCurrentLayer().tweens[entry.index];
        out = entry.out;
    }
    // init clears the named list and still records the block, even when the type matched no list.
    if (block.HasParameter("init")) {
        if (list)
            list->clear();
        tags.Record(block, raw);
        return;
    }
    if (block.GetParameter("mode") != "add" || !list)
        return;
    CTweenInfo info;
    info.param = CTweenInfo::ParamFromName(block.GetParameter("param"), info.entire);
    info.ease = CTweenInfo::EaseFromTweenName(block.GetParameter("ease"));
    info.diff = static_cast<float>(std::strtod(block.GetParameter("diff").c_str(), nullptr));
    // diff is converted to stored units: an alpha diff of 51 gives 0.2 and an xscale diff of 50
    // gives 0.5; other params keep the value as written.
    if (info.param == kTweenAlpha)
        info.diff /= 255.0f;
    else if (info.param == kTweenXScale || info.param == kTweenYScale)
        info.diff /= 100.0f;
    info.delay = ParamInt(block, "delay");
    // time takes precedence; msec is read only when time is absent.
    info.time = block.HasParameter("time") ? ParamInt(block, "time") : ParamInt(block, "msec");
    info.randomDelay = ParamFlag(block, "randomdelay");
    info.out = out;
    list->push_back(info);
    tags.Record(block, raw);
}

// `var system=get_font`: the installed outline families that cover Japanese, in the engine's encoding, sorted and
// without duplicates; `monospace` keeps the fixed-pitch ones. Vertical-writing variants ("@" names) are a Windows
// notion that installed fonts here do not have, so `vertical` gives an empty list. Names the engine's encoding
// cannot hold are left out: a scenario could not select them anyway.
void GetFontList(COrvinta& engine, const CScriptBlock& block, const std::string& name) {
    std::vector<std::string> names;
    if (!ParamFlag(block, "vertical")) {
        const ETextMode mode = GetTextMode();
        const bool fixedPitch = ParamFlag(block, "monospace");
        for (const std::string& family : CSystemFontCatalog::GetDefault()->ListJapaneseFamilies(fixedPitch)) {
            std::string converted = family;
            if (mode == Sjis)
                converted = Utf8ToSjis(family);
            else if (mode == EucJp)
                converted = TranslateEncoding(family, EncodingUtf8, EncodingEucJp);
            const std::string back = mode == Sjis    ? SjisToUtf8(converted)
                                     : mode == EucJp ? TranslateEncoding(converted, EncodingEucJp, EncodingUtf8)
                                                     : converted;
            if (back == family)
                names.push_back(std::move(converted));
        }
        std::sort(names.begin(), names.end());
        names.erase(std::unique(names.begin(), names.end()), names.end());
    }
    COrvintaVariables& vars = engine.GetVariables();
    // For name "f" this sets f.size and then f.0, f.1 and so on; an empty list, as with vertical,
    // still sets f.size to 0.
    vars.SetInt(name + ".size", static_cast<int32_t>(names.size()));
    for (size_t i = 0; i < names.size(); ++i)
        vars.SetString(name + "." + std::to_string(i), names[i]);
}

void RegisterFontTags(CTagTable& table, CFontTags& tags) {
    // get_font goes into the variable function registry, not into the tag table passed in.
    RegisterVarFunction("get_font", &GetFontList);
    table.Add("font", &TagFont, tags);
    table.Add("/font", &TagEndFont, tags);
    table.Add("fontdefault", &TagFontdefault, tags);
    table.Add("fontinit", &TagFontinit, tags);
    table.Add("scetween", &TagScetween, tags);
}

} // namespace orvinta
