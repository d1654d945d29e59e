#pragma once
// The tags that change or save pixels and the frame animations: `lyedit` (permanent pixel and colour operations
// on a layer's surface or on every frame of an animation), `lysave`, `takess`/`savess` (screenshots as PNG in the
// save folder) and `anime` (frame animation layers).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "encoding/TextMode.h"
#include "script/CScriptBlock.h"

namespace orvinta {

class CLayerTags;
class CTagTable;
class ISurface;

// The per-pixel operations of `lyedit` (the "blend" mode draws an image instead).
enum class EPixelEdit : int {
    Negative, // B, G, R become 255 - value
    Gray,     // B = G = R = trunc(0.586611 G + 0.298912 R + 0.114478 B)
    Sepia,    // y = 0.298912 R + 0.586611 G + 0.114478 B; R, G, B = trunc(y * 240, 200, 145) >> 8
    Add,      // every byte (alpha too) plus the colour's byte, saturating at 255
    Multiply, // B, G, R become value * colour byte >> 8
};

// "negative", "gray", "sepia", "add", "multiply"; nothing for other texts.
std::optional<EPixelEdit> ParsePixelEdit(std::string_view mode);

// Applies an operation to `count` 32-bit B, G, R, A pixels of src, writing them to dst (which may be src). color
// is 0xAARRGGBB (used by Add and Multiply). The floating-point formulas are evaluated in double precision, with
// results identical to evaluating them pixel by pixel. Vector paths follow the CPU switch (GetSimdLevel).
void EditPixelRow(EPixelEdit mode, const uint8_t* src, uint8_t* dst, size_t count, uint32_t color);
// The same with the per-pixel formulas only (gray, sepia and multiply otherwise use vector instructions where the
// processor has them): the reference those are checked against.
void EditPixelRowScalar(EPixelEdit mode, const uint8_t* src, uint8_t* dst, size_t count, uint32_t color);

// Resolves a file name the scenario gives for a picture in the save folder: ".png" is appended when the last
// path component has no extension. Names that could leave the folder (absolute paths, drive letters, ".."
// components) and empty names give nothing.
// Characters are walked by the text mode, so a trail byte equal to a backslash is not a separator.
std::optional<std::string> SaveFolderPicturePath(const std::string& saveFolder, const std::string& name,
                                                 ETextMode mode);

// The state of these tags: the screen captured by `takess`, with the screen-fitting offsets of that moment.
class CEditTags {
public:
    explicit CEditTags(CLayerTags& layers) : m_layers(layers) {}

    CLayerTags& GetLayers() { return m_layers; }
    // The capture of the last `takess` (format 1, window pixels); empty before the first.
    const std::shared_ptr<ISurface>& GetCapture() const { return m_capture; }
    void SetCapture(std::shared_ptr<ISurface> capture, float offsetX, float offsetY) {
        m_capture = std::move(capture);
        m_offsetX = offsetX;
        m_offsetY = offsetY;
    }
    float GetCaptureOffsetX() const { return m_offsetX; }
    float GetCaptureOffsetY() const { return m_offsetY; }

private:
    CLayerTags& m_layers;
    std::shared_ptr<ISurface> m_capture;
    float m_offsetX = 0;
    float m_offsetY = 0;
};

void TagLyedit(CEditTags& tags, const CScriptBlock& block, bool raw);
void TagLysave(CEditTags& tags, const CScriptBlock& block, bool raw);
void TagTakess(CEditTags& tags, const CScriptBlock& block, bool raw);
void TagSavess(CEditTags& tags, const CScriptBlock& block, bool raw);
void TagAnime(CEditTags& tags, const CScriptBlock& block, bool raw);

// Registers the tags above over the engine's placeholders. Their state lives as long as the table keeps the
// handlers; the returned pointer shares it.
std::shared_ptr<CEditTags> RegisterEditTags(CTagTable& table, CLayerTags& layers);

} // namespace orvinta
