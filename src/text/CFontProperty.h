#pragma once
// The text attributes of a message layer: text area, whole-text and per-character transforms, faces, sizes,
// shadow and outline widths, spacing, colours, alignment, style, vertical mode. The `font` tag family edits
// them; save data stores them.
#include "render/LayerMode.h"
#include "save/ISerializable.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace orvinta {

class CScriptBlock;

// Blend modes of the text, as layer modes number them.
enum ETextAlign : int { kAlignLeft = 0, kAlignCenter = 1, kAlignRight = 2, kAlignEqualize = 3 };
// Style bits.
enum ETextStyle : uint32_t { kTextBold = 0x08, kTextItalic = 0x10, kTextUnderline = 0x20, kTextStrikeout = 0x40 };

// The default face: "ＭＳ ゴシック" in Shift_JIS (a layer in UTF-8 mode converts its copy).
inline constexpr char kDefaultFace[] = "\x82\x6C\x82\x72\x20\x83\x53\x83\x56\x83\x62\x83\x4E";

// The attribute record a message layer holds (the part of CFontProperty that applies to text added from then on).
struct CTextProperty {
    float left = 0;
    float top = 0;
    float width = 640;
    float height = 480;
    float entireAnchorX = 0;
    float entireAnchorY = 0;
    bool anchorCenter = true;
    float entireAlpha = 1;
    float entireXScale = 1;
    float entireYScale = 1;
    float entireRotate = 0;
    int layerMode = kLayerModeNormal; // ELayerMode
    bool visible = true;
    float alpha = 1;
    float xScale = 1;
    float yScale = 1;
    float rotate = 0;
    std::string face = kDefaultFace;
    std::string rubyFace = kDefaultFace;
    int size = 24;
    int shadow = 0;
    int outline = 0;
    int rubySize = 8;
    int rubyShadow = 0;
    int rubyOutline = 0;
    float spaceTop = 0;
    float spaceMiddle = 0;
    float spaceBottom = 0;
    float kerning = 0;
    float rubyKerning = 0;
    uint32_t color = 0x00FFFFFF;
    uint32_t shadowColor = 0;
    uint32_t outlineColor = 0;
    int align = kAlignLeft;
    uint32_t style = 0;
    bool vertical = false;
    bool hung = true;

    friend bool operator==(const CTextProperty&, const CTextProperty&) = default;
};

class CFontProperty : public ISerializable, public CTextProperty {
public:
    // 0: overflowing text continues on a new page after a click; other values drop it.
    int overflow = 0;

    void Serialize(CSerializer& out) const override;
    void Deserialize(CSerializer& in) override;

    // Applies the attribute parameters present in a tag (`font`, `fontdefault`); the others keep their values.
    void ParseParams(const CScriptBlock& block);
    // "font,left,<value>,top,<value>,..." as `get_message_tags` shows a recorded font tag.
    std::string ToString() const;

    const CTextProperty& GetRecord() const { return *this; }
    void SetRecord(const CTextProperty& record) { static_cast<CTextProperty&>(*this) = record; }

    friend bool operator==(const CFontProperty& a, const CFontProperty& b) {
        return a.GetRecord() == b.GetRecord() && a.overflow == b.overflow;
    }
};

} // namespace orvinta
