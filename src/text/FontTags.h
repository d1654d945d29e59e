#pragma once
// The font tags: `font` and `/font` (the current message layer's stack of text attributes), `fontdefault` and
// `fontinit` (the default attributes), and `scetween` (the text tween lists). Their state, the engine-side text
// state of every message layer name, lives in CFontTags; the message layers read their attribute record and
// tween lists from here.
#include "script/CScriptBlock.h"
#include "text/CFontProperty.h"
#include "text/CTweenInfo.h"

#include <array>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace orvinta {

class COrvinta;
class CTagTable;

class CFontTags {
public:
    // The text tween lists of a layer and of the backlog.
    enum ETweenList : int { kListIn = 0, kListOut, kListShow, kListHide, kListSkip, kLayerListCount };
    enum EBacklogList : int { kBacklogDownIn = 0, kBacklogDownOut, kBacklogUpIn, kBacklogUpOut, kBacklogListCount };

    // What the engine keeps per message layer name.
    struct SLayerText {
        CTextProperty record;            // applies to text added from now on
        std::deque<CFontProperty> stack; // `font` pushes, `/font` pops; never empty once created
        std::array<std::vector<CTweenInfo>, kLayerListCount> tweens;
    };

    // Receives a layer's new attribute record whenever a tag changes it (the message layer applies it).
    using TRecordSink = std::function<void(const std::string& layer, const CTextProperty& record)>;
    // Receives each tag block to append to the current layer's page record (never while replaying).
    using TBlockSink = std::function<void(const std::string& layer, const CScriptBlock& block)>;

    explicit CFontTags(COrvinta& engine);

    COrvinta& GetEngine() { return m_engine; }
    CFontProperty& GetDefault() { return m_default; }
    // The current message layer name (set by `chgmsg`); "" until one is chosen.
    const std::string& GetCurrentName() const { return m_current; }
    void SetCurrentName(const std::string& name) { m_current = name; }
    // The text state of a layer name; on first use the default attributes are copied in and pushed.
    SLayerText& GetLayer(const std::string& name);
    SLayerText& GetCurrentLayer() { return GetLayer(m_current); }
    bool HasLayer(const std::string& name) const { return m_layers.count(name) != 0; }
    std::map<std::string, SLayerText>& GetLayers() { return m_layers; }
    std::array<std::vector<CTweenInfo>, kBacklogListCount>& GetBacklogTweens() { return m_backlogTweens; }

    void SetRecordSink(TRecordSink sink) { m_recordSink = std::move(sink); }
    void SetBlockSink(TBlockSink sink) { m_blockSink = std::move(sink); }

    // ---- used by the handlers ----
    void SetRecord(SLayerText& layer, const CTextProperty& record);
    void Record(const CScriptBlock& block, bool raw);

private:
    COrvinta& m_engine;
    CFontProperty m_default;
    std::string m_current;
    std::map<std::string, SLayerText> m_layers;
    std::array<std::vector<CTweenInfo>, kBacklogListCount> m_backlogTweens;
    TRecordSink m_recordSink;
    TBlockSink m_blockSink;
};

void TagFont(CFontTags& tags, const CScriptBlock& block, bool raw);
void TagEndFont(CFontTags& tags, const CScriptBlock& block, bool raw);
void TagFontdefault(CFontTags& tags, const CScriptBlock& block, bool raw);
void TagFontinit(CFontTags& tags, const CScriptBlock& block, bool raw);
void TagScetween(CFontTags& tags, const CScriptBlock& block, bool raw);

// Registers `font`, `/font`, `fontdefault`, `fontinit` and `scetween` over the engine's placeholders.
void RegisterFontTags(CTagTable& table, CFontTags& tags);

} // namespace orvinta
