/*
 * Converts a message layer's text attributes between three forms: the tag parameters ParseParams
 * reads, the comma-separated text ToString builds, and id-keyed save records written by Serialize
 * and read back by Deserialize. Tag values are kept in stored units, so alpha is divided by 255
 * and scales by 100 on the way in, and ToString multiplies them back through ScaledText.
 * Word-valued attributes (layer mode, alignment, style) use the same SWord tables in both
 * directions, so a word added to a table is both accepted and printed. The two save methods must
 * list the same ids with the same value kinds.
 */
#include "text/CFontProperty.h"

#include "engine/TagParams.h"
#include "save/CSerializer.h"
#include "script/CScriptBlock.h"

#include <bit>
#include <charconv>
#include <cstdio>
#include <cstdlib>

namespace orvinta {

namespace {

// The save ids.
enum : uint32_t {
    // Serialize and Deserialize pair each field with one of these numbers, so renumbering an id
    // means a saved value is no longer found under its old key; the sequence skips 32 and 35.
    kIdFace = 1,
    kIdRubyFace = 2,
    kIdLeft = 3,
    kIdTop = 4,
    kIdWidth = 5,
    kIdHeight = 6,
    kIdEntireAnchorX = 7,
    kIdEntireAnchorY = 8,
    kIdAnchorCenter = 9,
    kIdEntireAlpha = 10,
    kIdEntireXScale = 11,
    kIdEntireYScale = 12,
    kIdEntireRotate = 13,
    kIdLayerMode = 14,
    kIdVisible = 15,
    kIdAlpha = 16,
    kIdXScale = 17,
    kIdYScale = 18,
    kIdRotate = 19,
    kIdSize = 20,
    kIdRubySize = 21,
    kIdSpaceTop = 22,
    kIdSpaceMiddle = 23,
    kIdSpaceBottom = 24,
    kIdColor = 25,
    kIdShadowColor = 26,
    kIdOutlineColor = 27,
    kIdAlign = 28,
    kIdStyle = 29,
    kIdVertical = 30,
    kIdHung = 31,
    kIdKerning = 33,
    kIdRubyKerning = 34,
    kIdOverflow = 36,
    kIdShadow = 37,
    kIdOutline = 38,
    kIdRubyShadow = 39,
    kIdRubyOutline = 40,
};

// A script word and the attribute value it stands for; ParseParams looks words up and ToString
// looks values up in the same tables.
struct SWord {
    const char* word;
    int value;
};
constexpr SWord kLayerModes[] = {{"normal", kLayerModeNormal},
                                  {"add", kLayerModeAdd},
                                  {"multiply", kLayerModeMultiply},
                                  {"screen", kLayerModeScreen}};
constexpr SWord kAligns[] = {
    {"left", kAlignLeft}, {"center", kAlignCenter}, {"right", kAlignRight}, {"equalize", kAlignEqualize}};
// Each style word maps to a single bit, so several words can be OR-ed into one style value;
// ToString prints them in this table's order.
constexpr SWord kStyles[] = {
    {"bold", kTextBold}, {"italic", kTextItalic}, {"underline", kTextUnderline}, {"strikeout", kTextStrikeout}};

// C library number reading: text that is no number gives 0.
float ToFloat(const std::string& text) {
    return static_cast<float>(std::strtod(text.c_str(), nullptr));
}
// Reads hexadecimal with or without a 0x prefix, so "FF0000" and "0xFF0000" both give 0xFF0000;
// text with no hex digits gives 0.
uint32_t ToColor(const std::string& text) {
    return static_cast<uint32_t>(std::strtoul(text.c_str(), nullptr, 16));
}

// The shortest text that reads back as the same float (at most 9 significant digits).
std::string FloatText(float v) {
    char buffer[32];
    // Without a precision, to_chars gives the shortest form that reads back the same, e.g. 0.5f
    // prints "0.5" and 640.0f prints "640".
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::general);
    return std::string(buffer, result.ptr);
}
// A stored fraction shown in the tag's unit (alpha x 255, scales x 100): six significant digits, so that the
// value a tag gave comes back as written (128 / 255 x 255 prints 128, not 128.000008).
std::string ScaledText(float v, double unit) {
    char buffer[32];
    // For example, a stored alpha of 0.5 with unit 255 prints "127.5"; %.6g drops trailing zeros,
    // so a scale of 1.0 with unit 100 prints "100".
    std::snprintf(buffer, sizeof buffer, "%.6g", static_cast<double>(v) * unit);
    return buffer;
}

void WriteFloat(CSerializer& out, uint32_t id, float v) {
    // Stores the float's bit pattern as an unsigned value, so ReadFloat restores the exact value,
    // including negative zero.
    out.WriteUInt(id, std::bit_cast<uint32_t>(v));
}
void ReadFloat(CSerializer& in, uint32_t id, float& v) {
    uint32_t bits = 0;
    // The field is assigned only when the read call returns false; otherwise it keeps the value it
    // held before Deserialize.
    if (!in.ReadUInt(id, bits))
        v = std::bit_cast<float>(bits);
}
// Follows the same rule as ReadFloat: the field changes only when ReadInt returns false.
void ReadIntField(CSerializer& in, uint32_t id, int& v) {
    int32_t value = 0;
    if (!in.ReadInt(id, value))
        v = value;
}

} // namespace

// Each helper lambda changes its field only when the key is present, so a tag names just the
// attributes it changes. number divides by its scale: alpha=128 stores 128 / 255 ≈ 0.502, and
// xscale=50 stores 0.5.
void CFontProperty::ParseParams(const CScriptBlock& block) {
    const auto number = [&](std::string_view key, float& field, float scale = 1) {
        if (block.HasParameter(key))
            field = ToFloat(block.GetParameter(key)) / scale;
    };
    const auto integer = [&](std::string_view key, int& field) {
        if (block.HasParameter(key))
            field = ParseDecimal(block.GetParameter(key));
    };
    const auto flag = [&](std::string_view key, bool& field) {
        if (block.HasParameter(key))
            field = ParseDecimal(block.GetParameter(key)) != 0;
    };
    const auto color = [&](std::string_view key, uint32_t& field) {
        if (block.HasParameter(key))
            field = ToColor(block.GetParameter(key));
    };
    const auto text = [&](std::string_view key, std::string& field) {
        if (block.HasParameter(key))
            field = block.GetParameter(key);
    };
    // Compares the parameter with every table entry; a word that matches no entry leaves the field
    // as it was, so align=middle keeps the current alignment.
    const auto word = [&](std::string_view key, int& field, const auto& table) {
        if (!block.HasParameter(key))
            return;
        for (const SWord& entry : table)
            if (block.GetParameter(key) == entry.word)
                field = entry.value;
    };
    number("left", left);
    number("top", top);
    number("width", width);
    number("height", height);
    number("entireanchorx", entireAnchorX);
    number("entireanchory", entireAnchorY);
    flag("anchorcenter", anchorCenter);
    number("entirealpha", entireAlpha, 255);
    number("entirexscale", entireXScale, 100);
    number("entireyscale", entireYScale, 100);
    number("entirerotate", entireRotate);
    word("layermode", layerMode, kLayerModes);
    flag("visible", visible);
    number("alpha", alpha, 255);
    number("xscale", xScale, 100);
    number("yscale", yScale, 100);
    number("rotate", rotate);
    text("face", face);
    text("rubyface", rubyFace);
    integer("size", size);
    integer("shadow", shadow);
    integer("outline", outline);
    integer("rubysize", rubySize);
    integer("rubyshadow", rubyShadow);
    integer("rubyoutline", rubyOutline);
    number("spacetop", spaceTop);
    number("spacemiddle", spaceMiddle);
    number("spacebottom", spaceBottom);
    number("kerning", kerning);
    number("rubykerning", rubyKerning);
    // this-> is needed because the color lambda hides the member of the same name.
    color("color", this->color);
    color("shadowcolor", shadowColor);
    color("outlinecolor", outlineColor);
    word("align", align, kAligns);
    flag("vertical", vertical);
    flag("hung", hung);
    integer("overflow", overflow);
    // style replaces the whole style value instead of adding to it: style=italic on bold text
    // leaves only kTextItalic. Because this block runs after the shadow and outline integers, its
    // width words override those parameters in the same tag.
    if (block.HasParameter("style")) {
        style = 0;
        bool widths = false, shadowWord = false, outlineWord = false;
        std::string_view rest = block.GetParameter("style");
        // Splits the value on commas. A value with no comma is one item, handled by the npos
        // break, and an empty item matches no word.
        while (true) {
            const size_t comma = rest.find(',');
            const std::string_view item = rest.substr(0, comma);
            for (const SWord& entry : kStyles)
                if (item == entry.word)
                    style |= static_cast<uint32_t>(entry.value);
            // Any of these four words switches to preset widths. For example, "bold,shadow" gives
            // style 0x08, shadow and rubyShadow 1, and outline and rubyOutline 0, while "single"
            // alone sets all four widths to 0.
            if (item == "single" || item == "shadow" || item == "outline" || item == "outline_shadow")
                widths = true;
            shadowWord = shadowWord || item == "shadow" || item == "outline_shadow";
            outlineWord = outlineWord || item == "outline" || item == "outline_shadow";
            if (comma == std::string_view::npos)
                break;
            rest.remove_prefix(comma + 1);
        }
        if (widths) {
            shadow = outline = rubyShadow = rubyOutline = 0;
            if (shadowWord)
                shadow = rubyShadow = 1;
            if (outlineWord)
                outline = rubyOutline = 1;
        }
    }
}

// Builds "font,name,value,..." in a fixed order that differs from ParseParams. Alpha and scales go
// back to tag units, colours print as hex (0x00FFFFFF gives "0xFFFFFF"), and booleans print as 1
// or 0.
std::string CFontProperty::ToString() const {
    std::string out = "font";
    const auto add = [&out](const char* name, const std::string& value) {
        out += ',';
        out += name;
        out += ',';
        out += value;
    };
    const auto num = [&](const char* name, float v) { add(name, FloatText(v)); };
    const auto scaled = [&](const char* name, float v, double unit) { add(name, ScaledText(v, unit)); };
    const auto integer = [&](const char* name, int v) { add(name, std::to_string(v)); };
    const auto hex = [&](const char* name, uint32_t v) {
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, "0x%X", v);
        add(name, buffer);
    };
    const auto boolean = [&](const char* name, bool v) { add(name, v ? "1" : "0"); };
    num("left", left);
    num("top", top);
    num("width", width);
    num("height", height);
    scaled("entirealpha", entireAlpha, 255);
    num("entireanchorx", entireAnchorX);
    num("entireanchory", entireAnchorY);
    num("entirerotate", entireRotate);
    scaled("alpha", alpha, 255);
    num("rotate", rotate);
    integer("size", size);
    integer("shadow", shadow);
    integer("outline", outline);
    integer("rubysize", rubySize);
    integer("rubyshadow", rubyShadow);
    integer("rubyoutline", rubyOutline);
    num("spacetop", spaceTop);
    num("spacemiddle", spaceMiddle);
    num("spacebottom", spaceBottom);
    num("kerning", kerning);
    num("rubykerning", rubyKerning);
    integer("overflow", overflow);
    scaled("entirexscale", entireXScale, 100);
    scaled("entireyscale", entireYScale, 100);
    scaled("xscale", xScale, 100);
    scaled("yscale", yScale, 100);
    hex("color", color);
    hex("shadowcolor", shadowColor);
    hex("outlinecolor", outlineColor);
    add("face", face);
    add("rubyface", rubyFace);
    boolean("anchorcenter", anchorCenter);
    boolean("visible", visible);
    boolean("vertical", vertical);
    boolean("hung", hung);
    // A layer mode or alignment that matches no table entry is left out of the text, while every
    // other attribute is always written.
    for (const SWord& entry : kLayerModes)
        if (layerMode == entry.value)
            add("layermode", entry.word);
    for (const SWord& entry : kAligns)
        if (align == entry.value)
            add("align", entry.word);
    // style is always written, even with an empty value. Its words are joined by a
    // backslash-escaped comma so the list stays one value in the comma-separated text, e.g. bold
    // and underline give "bold\,underline".
    out += ",style,";
    bool first = true;
    for (const SWord& entry : kStyles) {
        if (!(style & static_cast<uint32_t>(entry.value)))
            continue;
        if (!first)
            out += "\\,";
        out += entry.word;
        first = false;
    }
    return out;
}

// Writes every attribute under its id: floats through WriteFloat, colours and style as unsigned
// values.
void CFontProperty::Serialize(CSerializer& out) const {
    out.WriteString(kIdFace, face);
    out.WriteString(kIdRubyFace, rubyFace);
    WriteFloat(out, kIdLeft, left);
    WriteFloat(out, kIdTop, top);
    WriteFloat(out, kIdWidth, width);
    WriteFloat(out, kIdHeight, height);
    WriteFloat(out, kIdEntireAnchorX, entireAnchorX);
    WriteFloat(out, kIdEntireAnchorY, entireAnchorY);
    out.WriteBool(kIdAnchorCenter, anchorCenter);
    WriteFloat(out, kIdEntireAlpha, entireAlpha);
    WriteFloat(out, kIdEntireXScale, entireXScale);
    WriteFloat(out, kIdEntireYScale, entireYScale);
    WriteFloat(out, kIdEntireRotate, entireRotate);
    out.WriteInt(kIdLayerMode, layerMode);
    out.WriteBool(kIdVisible, visible);
    WriteFloat(out, kIdAlpha, alpha);
    WriteFloat(out, kIdXScale, xScale);
    WriteFloat(out, kIdYScale, yScale);
    WriteFloat(out, kIdRotate, rotate);
    out.WriteInt(kIdSize, size);
    out.WriteInt(kIdRubySize, rubySize);
    WriteFloat(out, kIdSpaceTop, spaceTop);
    WriteFloat(out, kIdSpaceMiddle, spaceMiddle);
    WriteFloat(out, kIdSpaceBottom, spaceBottom);
    out.WriteUInt(kIdColor, color);
    out.WriteUInt(kIdShadowColor, shadowColor);
    out.WriteUInt(kIdOutlineColor, outlineColor);
    out.WriteInt(kIdAlign, align);
    out.WriteUInt(kIdStyle, style);
    out.WriteBool(kIdVertical, vertical);
    out.WriteBool(kIdHung, hung);
    WriteFloat(out, kIdKerning, kerning);
    WriteFloat(out, kIdRubyKerning, rubyKerning);
    out.WriteInt(kIdOverflow, overflow);
    out.WriteInt(kIdShadow, shadow);
    out.WriteInt(kIdOutline, outline);
    out.WriteInt(kIdRubyShadow, rubyShadow);
    out.WriteInt(kIdRubyOutline, rubyOutline);
}

// Reads the ids Serialize writes, each with the matching kind. Fields read through ReadFloat and
// ReadIntField keep their current value when the read call returns true; the other fields are
// passed by reference straight to the serializer.
void CFontProperty::Deserialize(CSerializer& in) {
    in.ReadString(kIdFace, face);
    in.ReadString(kIdRubyFace, rubyFace);
    ReadFloat(in, kIdLeft, left);
    ReadFloat(in, kIdTop, top);
    ReadFloat(in, kIdWidth, width);
    ReadFloat(in, kIdHeight, height);
    ReadFloat(in, kIdEntireAnchorX, entireAnchorX);
    ReadFloat(in, kIdEntireAnchorY, entireAnchorY);
    in.ReadBool(kIdAnchorCenter, anchorCenter);
    ReadFloat(in, kIdEntireAlpha, entireAlpha);
    ReadFloat(in, kIdEntireXScale, entireXScale);
    ReadFloat(in, kIdEntireYScale, entireYScale);
    ReadFloat(in, kIdEntireRotate, entireRotate);
    ReadIntField(in, kIdLayerMode, layerMode);
    in.ReadBool(kIdVisible, visible);
    ReadFloat(in, kIdAlpha, alpha);
    ReadFloat(in, kIdXScale, xScale);
    ReadFloat(in, kIdYScale, yScale);
    ReadFloat(in, kIdRotate, rotate);
    ReadIntField(in, kIdSize, size);
    ReadIntField(in, kIdRubySize, rubySize);
    ReadFloat(in, kIdSpaceTop, spaceTop);
    ReadFloat(in, kIdSpaceMiddle, spaceMiddle);
    ReadFloat(in, kIdSpaceBottom, spaceBottom);
    in.ReadUInt(kIdColor, color);
    in.ReadUInt(kIdShadowColor, shadowColor);
    in.ReadUInt(kIdOutlineColor, outlineColor);
    ReadIntField(in, kIdAlign, align);
    in.ReadUInt(kIdStyle, style);
    in.ReadBool(kIdVertical, vertical);
    in.ReadBool(kIdHung, hung);
    ReadFloat(in, kIdKerning, kerning);
    ReadFloat(in, kIdRubyKerning, rubyKerning);
    ReadIntField(in, kIdOverflow, overflow);
    ReadIntField(in, kIdShadow, shadow);
    ReadIntField(in, kIdOutline, outline);
    ReadIntField(in, kIdRubyShadow, rubyShadow);
    ReadIntField(in, kIdRubyOutline, rubyOutline);
}

} // namespace orvinta
