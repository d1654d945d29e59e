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
#include "render/soft/EditKernels.h"
#include "script/CScriptBlock.h"

namespace orvinta {

class CLayerTags;
class CTagTable;
class ISurface;

std::optional<EPixelEdit> ParsePixelEdit(std::string_view mode);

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
