// Pixel editing, layer and screen saving, and frame animations.
#include "display/tags/EditTags.h"
#include "display/DisplayMessages.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define ORVINTA_EDIT_AVX2 1
#endif

#include "config/CDynamicVariables.h"
#include "display/tree/CAnimationLayer.h"
#include "display/tree/CScene.h"
#include "display/tags/LayerTags.h"
#include "encoding/TextMode.h"
#include "engine/COrvinta.h"
#include "engine/CTagTable.h"
#include "engine/EngineMessages.h"
#include "engine/TagParams.h"
#include "media/CPng.h"
#include "render/CSurface.h"
#include "render/IGraphicsRenderer.h"
#include "render/soft/CImageCompositor.h"
#include "render/soft/SimdLevel.h"

namespace orvinta {

namespace {


// ---- layers and surfaces ----

bool IsEditable(const ISurface& surface) {
    // Only 4-byte-per-pixel formats with pixel memory qualify, because EditPixelRow and the row
    // memcpy in EditedCopy step through 4 bytes per pixel.
    return surface.HasPixels() && (surface.GetFormat() == kFormatBgrx || surface.GetFormat() == kFormatBgra);
}

// What one lyedit does to a surface.
struct TEdit {
    // When true, `image` is composited over a plain copy and `operation` and `color` are ignored;
    // `color` is used only by Add and Multiply.
    bool blend = false;
    EPixelEdit operation = EPixelEdit::Negative;
    uint32_t color = 0;
    std::shared_ptr<const ISurface> image; // blend: drawn at left, top
    int left = 0;
    int top = 0;
};

// The edited pixels go into a new surface: the layer's surface may be shared with other layers and with the
// surface cache (every layer showing the same image file holds the same surface), and those must not change.
std::shared_ptr<ISurface> EditedCopy(IGraphicsRenderer& renderer, const ISurface& source, const TEdit& edit) {
    std::shared_ptr<ISurface> copy = renderer.CreateSurface();
    const int width = source.GetWidth();
    const int height = source.GetHeight();
    // Create returning non-zero counts as failure, so the caller gets null and reports the layer
    // or frame as not editable.
    if (!copy || copy->Create(width, height, source.GetFormat(), 0))
        return nullptr;
    for (int y = 0; y < height; ++y) {
        // Blend starts from an exact copy (width × 4 bytes per row) and draws the image
        // afterwards; the other modes write each transformed row straight into the copy.
        if (edit.blend)
            std::memcpy(copy->GetRow(y), source.GetRow(y), static_cast<size_t>(width) * 4);
        else
            EditPixelRow(edit.operation, source.GetRow(y), copy->GetRow(y), static_cast<size_t>(width), edit.color);
    }
    if (edit.blend) {
        // Source-over with the compositor's normal-mode equations for the copy's format.
        TImageDraw draw;
        draw.surface = edit.image.get();
        draw.matrix.Translate(static_cast<float>(edit.left), static_cast<float>(edit.top));
        int fresh = 0;
        CImageCompositor().DrawInto(*copy, fresh, draw, true);
    }
    return copy;
}

void ReplaceSurface(ILayer& layer, std::shared_ptr<const ISurface> surface) {
    std::shared_ptr<const ISurface> mask = layer.GetMask(); // SetSurface drops it
    layer.SetSurface(std::move(surface));
    // Only a mask that existed before is restored; a layer without one stays without one.
    if (mask)
        layer.SetMask(std::move(mask));
}

// The distinct animation objects of both pages of a layer (none unless it wraps an animation).
std::vector<std::shared_ptr<CAnimationLayer>> AnimationsOf(const std::shared_ptr<ILayer>& layer) {
    std::vector<std::shared_ptr<CAnimationLayer>> result;
    // Only a CLayerSet of kind kObjectContent can wrap an animation; any other layer, or null,
    // gives an empty list.
    auto* set = dynamic_cast<CLayerSet*>(layer.get());
    if (!set || set->GetKind() != CLayerSet::kObjectContent)
        return result;
    for (bool back : {true, false}) {
        auto animation = std::dynamic_pointer_cast<CAnimationLayer>(set->PageObject(back));
        // Both pages may hold the same animation object; since the list has at most two entries,
        // comparing with the first is enough. Back A and fore A give [A]; back A and fore B give
        // [A, B].
        if (animation && (result.empty() || result.front() != animation))
            result.push_back(std::move(animation));
    }
    return result;
}

void AppendToRecord(CLayerTags& layers, const std::string& id, const CScriptBlock& block, bool raw) {
    // Raw (replayed) blocks are never recorded, and a block is appended only when the id already
    // has a record.
    if (raw)
        return;
    auto record = layers.GetRecords().find(id);
    if (record != layers.GetRecords().end())
        record->second.push_back(block);
}

// Loads `file` (or, when it does not load and width, height and color are all given, makes a surface filled with
// the colour) and the optional `mask` into a new image layer anchored at its centre. Reports and gives nothing
// when something does not load.
std::shared_ptr<ILayer> LoadImageLayer(CLayerTags& layers, const CScriptBlock& block) {
    COrvinta& engine = layers.GetEngine();
    std::shared_ptr<ILayer> image = layers.GetRenderer()->CreateLayer();
    std::shared_ptr<const ISurface> surface;
    if (image)
        surface = LoadLayerImage(layers, block.GetParameter("file"));
    // The filled surface is only a fallback: if `file` loads, width, height and color are ignored.
    if (image && !surface && block.HasParameter("width") && block.HasParameter("height") &&
        block.HasParameter("color")) {
        const std::optional<uint32_t> color = ParseLayerColor(block.GetParameter("color"));
        const int width = ParamInt(block, "width");
        const int height = ParamInt(block, "height");
        std::shared_ptr<ISurface> filled = layers.GetRenderer()->CreateSurface();
        if (color && width > 0 && height > 0 && filled &&
            !filled->Create(width, height, (*color >> 24) == 0xFF ? kFormatBgrx : kFormatBgra, 0)) {
            filled->Fill(*color);
            surface = std::move(filled);
        }
    }
    if (!surface) {
        // Also reached when the renderer cannot create a layer.
        engine.LogBlock(1, block, kMsgFileNotLoaded);
        return nullptr;
    }
    image->SetSurface(surface);
    if (block.HasParameter("mask")) {
        std::shared_ptr<const ISurface> mask = LoadLayerImage(layers, block.GetParameter("mask"));
        // The mask must be 8-bit grey; if it is not, the whole image layer is dropped, not just
        // the mask.
        if (!mask || mask->GetFormat() != kFormatGrey8) {
            engine.LogBlock(1, block, kMsgFileNotLoaded);
            return nullptr;
        }
        image->SetMask(std::move(mask));
    }
    // The anchor is the image centre: a 640×480 surface gets anchor (320, 240).
    image->SetAnchorX(static_cast<float>(surface->GetWidth()) * 0.5f);
    image->SetAnchorY(static_cast<float>(surface->GetHeight()) * 0.5f);
    return image;
}

// A time parameter of `anime`: milliseconds from 0 on.
std::optional<uint32_t> AnimeTime(const CScriptBlock& block) {
    const int32_t time = ParamInt(block, "time");
    // Negative times are rejected; 0 is accepted.
    if (time < 0)
        return std::nullopt;
    return static_cast<uint32_t>(time);
}

} // namespace

// Exact, case-sensitive match; TagLyedit handles "blend" before calling this.
std::optional<EPixelEdit> ParsePixelEdit(std::string_view mode) {
    if (mode == "negative")
        return EPixelEdit::Negative;
    if (mode == "gray")
        return EPixelEdit::Gray;
    if (mode == "sepia")
        return EPixelEdit::Sepia;
    if (mode == "add")
        return EPixelEdit::Add;
    if (mode == "multiply")
        return EPixelEdit::Multiply;
    return std::nullopt;
}


std::optional<std::string> SaveFolderPicturePath(const std::string& saveFolder, const std::string& name,
                                                 ETextMode mode) {
    // Rejects an empty folder or name, names beginning with a slash or backslash, and names whose
    // second byte is a colon, as in a drive letter.
    if (saveFolder.empty() || name.empty() || name[0] == '/' || name[0] == '\\' || (name.size() > 1 && name[1] == ':'))
        return std::nullopt;
    // Walk characters, so that a trail byte equal to '\' in a double-byte character is not taken as a separator.
    size_t componentStart = 0;
    bool hasDot = false;
    // The loop also runs at pos == size, so the last component is checked for "..": "a/../b" is
    // refused, while "a..b" is accepted because no component is exactly "..".
    for (size_t pos = 0; pos <= name.size();) {
        const bool end = pos == name.size();
        if (end || name[pos] == '/' || name[pos] == '\\') {
            const std::string_view component(name.data() + componentStart, pos - componentStart);
            if (component == "..")
                return std::nullopt;
            if (end)
                break;
            componentStart = pos + 1;
            // hasDot restarts for each component, so only a dot in the last one counts:
            // "shots.v2/pic" becomes "shots.v2/pic.png".
            hasDot = false;
            ++pos;
            continue;
        }
        if (name[pos] == '.')
            hasDot = true;
        pos += CharLengthAt(mode, name, pos);
    }
    // A name ending in a separator, such as "pics/", leaves an empty last component and is
    // refused.
    if (componentStart == name.size()) // names a folder
        return std::nullopt;
    std::string path = saveFolder;
    // back() is safe because an empty folder was refused above.
    if (path.back() != '/' && path.back() != '\\')
        path += '/';
    path += name;
    if (!hasDot)
        path += ".png";
    return path;
}

// ---- tags ----

void TagLyedit(CEditTags& tags, const CScriptBlock& block, bool raw) {
    CLayerTags& layers = tags.GetLayers();
    COrvinta& engine = layers.GetEngine();
    const std::string& id = block.GetParameter("id");
    // An empty id counts as not found without searching the tree.
    std::shared_ptr<ILayer> layer = id.empty() ? nullptr : layers.GetRoot()->Find(id);
    if (!layer) {
        engine.LogBlock(1, block, kMsgLayerNotFound);
        return;
    }
    const std::string& modeText = block.GetParameter("mode");
    TEdit edit;
    edit.blend = modeText == "blend";
    if (!edit.blend) {
        const std::optional<EPixelEdit> operation = ParsePixelEdit(modeText);
        if (!operation) {
            engine.LogBlock(1, block, kMsgBadMode);
            return;
        }
        edit.operation = *operation;
        // Only add and multiply need a colour; a missing or unparsable one is rejected before any
        // layer is touched.
        if (edit.operation == EPixelEdit::Add || edit.operation == EPixelEdit::Multiply) {
            const std::optional<uint32_t> color = ParseLayerColor(block.GetParameter("color"));
            if (!color) {
                engine.LogBlock(1, block, kMsgBadParameter);
                return;
            }
            edit.color = *color;
        }
    }

    // The layers whose surfaces change: every frame of an animation, else the layer itself. All are checked
    // before any changes.
    std::vector<std::shared_ptr<ILayer>> targets;
    // For an animation, the targets are the distinct frame layers on the timelines of both pages;
    // a frame used at several times or on both pages is listed once.
    const std::vector<std::shared_ptr<CAnimationLayer>> animations = AnimationsOf(layer);
    if (!animations.empty()) {
        for (const std::shared_ptr<CAnimationLayer>& animation : animations) {
            for (const auto& [time, frame] : animation->GetTimeline()) {
                if (frame && std::find(targets.begin(), targets.end(), frame) == targets.end())
                    targets.push_back(frame);
            }
        }
        // All frames are checked for a surface before any is checked for editability, so a missing
        // surface is reported first.
        for (const std::shared_ptr<ILayer>& frame : targets) {
            if (!frame->GetSurface()) {
                engine.LogBlock(1, block, kMsgFrameWithoutSurface);
                return;
            }
        }
        for (const std::shared_ptr<ILayer>& frame : targets) {
            if (!IsEditable(*frame->GetSurface())) {
                engine.LogBlock(1, block, kMsgFrameNotEditable);
                return;
            }
        }
    } else {
        std::shared_ptr<const ISurface> surface = layer->GetSurface();
        if (!surface) {
            engine.LogBlock(1, block, kMsgNoSurface);
            return;
        }
        if (!IsEditable(*surface)) {
            engine.LogBlock(1, block, kMsgNotEditable);
            return;
        }
        targets.push_back(layer);
    }

    // The blend image is loaded only after the targets pass their checks, so a bad layer is
    // reported before the file is read.
    if (edit.blend) {
        edit.image = LoadLayerImage(layers, block.GetParameter("file"));
        if (!edit.image || !edit.image->HasPixels()) {
            engine.LogBlock(1, block, kMsgFileNotLoaded);
            return;
        }
        edit.left = ParamInt(block, "left");
        edit.top = ParamInt(block, "top");
    }

    // Frames that show the same surface get the same edited copy. The sources stay referenced until every layer
    // has its copy.
    std::map<std::shared_ptr<const ISurface>, std::shared_ptr<const ISurface>> edited;
    std::vector<std::shared_ptr<const ISurface>> copies;
    for (const std::shared_ptr<ILayer>& target : targets) {
        // operator[] inserts an empty slot for a surface not seen yet; frames over surfaces S, S,
        // T cause two EditedCopy calls, and both S frames share one copy.
        std::shared_ptr<const ISurface>& copy = edited[target->GetSurface()];
        if (!copy)
            copy = EditedCopy(*layers.GetRenderer(), *target->GetSurface(), edit);
        // A failed copy returns before any ReplaceSurface, so either every target gets its copy or
        // none changes.
        if (!copy) {
            engine.LogBlock(1, block, animations.empty() ? kMsgNotEditable : kMsgFrameNotEditable);
            return;
        }
        copies.push_back(copy);
    }
    // copies[i] was made for targets[i], so the order of both vectors must stay in step.
    for (size_t i = 0; i < targets.size(); ++i)
        ReplaceSurface(*targets[i], copies[i]);
    // The frames changed under the animations, so each is marked with kDirtyAppearance.
    for (const std::shared_ptr<CAnimationLayer>& animation : animations)
        animation->AddDirty(kDirtyAppearance);
    // Replaying the record after a restored save repeats the edit.
    AppendToRecord(layers, id, block, raw);
}

void TagLysave(CEditTags& tags, const CScriptBlock& block, bool) {
    CLayerTags& layers = tags.GetLayers();
    COrvinta& engine = layers.GetEngine();
    const std::string& id = block.GetParameter("id");
    std::shared_ptr<ILayer> layer = id.empty() ? nullptr : layers.GetRoot()->Find(id);
    if (!layer) {
        engine.LogBlock(1, block, kMsgLayerNotFound);
        return;
    }
    std::shared_ptr<const ISurface> surface = layer->GetSurface();
    if (!surface || !surface->HasPixels()) {
        engine.LogBlock(1, block, kMsgNoSurface);
        return;
    }
    const std::string folder = CDynamicVariables::Instance().GetString("SaveDataPath");
    const std::optional<std::string> path = SaveFolderPicturePath(folder, block.GetParameter("file"), GetTextMode());
    if (!path) {
        // An empty save folder is reported as kMsgCannotCreate and a refused name as
        // kMsgPathRefused.
        engine.LogBlock(1, block, folder.empty() ? kMsgCannotCreate : kMsgPathRefused);
        return;
    }
    // SavePng returning non-zero counts as a failed write.
    if (CPng::SavePng(*surface, *path, GetTextMode()))
        engine.LogBlock(1, block, kMsgCannotCreate);
}

void TagTakess(CEditTags& tags, const CScriptBlock&, bool) {
    CLayerTags& layers = tags.GetLayers();
    std::shared_ptr<ISurface> capture = layers.GetRenderer()->CreateSurface();
    if (capture)
        layers.GetRenderer()->CaptureScreen(*capture);
    // A failed capture clears the stored one, so a later savess reports kMsgNoCapture instead of
    // saving an older screen.
    if (!capture || !capture->HasPixels()) {
        tags.SetCapture(nullptr, 0, 0);
        return;
    }
    // The screen matrix translation is kept as the capture offsets, which savess reads back as bar
    // sizes; without a scene a default CMatrix2D is used.
    const CMatrix2D screen = layers.GetScene() ? layers.GetScene()->GetScreenMatrix() : CMatrix2D();
    tags.SetCapture(std::move(capture), screen.tx, screen.ty);
}

void TagSavess(CEditTags& tags, const CScriptBlock& block, bool) {
    CLayerTags& layers = tags.GetLayers();
    COrvinta& engine = layers.GetEngine();
    const int width = ParamInt(block, "width");
    const int height = ParamInt(block, "height");
    // HasParameter is checked as well as the values, so an absent width or height is refused
    // whatever ParamInt returns for it.
    if (!block.HasParameter("width") || !block.HasParameter("height") || width <= 0 || height <= 0 ||
        width > CSurface::kMaxDimension || height > CSurface::kMaxDimension) {
        engine.LogBlock(1, block, kMsgBadSize);
        return;
    }
    const std::shared_ptr<ISurface>& capture = tags.GetCapture();
    if (!capture) {
        engine.LogBlock(1, block, kMsgNoCapture);
        return;
    }
    const std::string folder = CDynamicVariables::Instance().GetString("SaveDataPath");
    const std::optional<std::string> path = SaveFolderPicturePath(folder, block.GetParameter("file"), GetTextMode());
    if (!path) {
        engine.LogBlock(1, block, folder.empty() ? kMsgCannotCreate : kMsgPathRefused);
        return;
    }
    std::shared_ptr<ISurface> picture = layers.GetRenderer()->CreateSurface();
    if (!picture || picture->Create(width, height, kFormatBgrx, 0)) {
        engine.LogBlock(1, block, kMsgBadSize);
        return;
    }
    // The game area of the capture: the window less the letterbox or pillarbox bars (with side cut the game
    // overflows the window and all of the window is game).
    const int captureWidth = capture->GetWidth();
    const int captureHeight = capture->GetHeight();
    // Each bar is clamped to [0, (size − 1) / 2], so at least one pixel of game area is left. For
    // a width of 1280 and an offset of 80.4, the bar is 80 and the area is 1120; a negative offset
    // (side cut) clamps to 0, so the whole window is used.
    const int barX = std::clamp(static_cast<int>(std::lround(tags.GetCaptureOffsetX())), 0, (captureWidth - 1) / 2);
    const int barY = std::clamp(static_cast<int>(std::lround(tags.GetCaptureOffsetY())), 0, (captureHeight - 1) / 2);
    const int areaWidth = captureWidth - 2 * barX;
    const int areaHeight = captureHeight - 2 * barY;
    TImageDraw draw;
    draw.surface = capture.get();
    if (barX != 0 || barY != 0)
        draw.clip = TRect<float>(static_cast<float>(barX), static_cast<float>(barY), static_cast<float>(areaWidth),
                                 static_cast<float>(areaHeight));
    // Scales the game area to the requested size: an area of 1120 × 630 saved at 560 × 315 gives a
    // scale of 0.5 on both axes.
    draw.matrix.Scale(static_cast<float>(width) / static_cast<float>(areaWidth),
                      static_cast<float>(height) / static_cast<float>(areaHeight));
    int fresh = 1;
    CImageCompositor().DrawInto(*picture, fresh, draw, true);
    if (CPng::SavePng(*picture, *path, GetTextMode()))
        engine.LogBlock(1, block, kMsgCannotCreate);
}

void TagAnime(CEditTags& tags, const CScriptBlock& block, bool raw) {
    CLayerTags& layers = tags.GetLayers();
    COrvinta& engine = layers.GetEngine();
    const std::string& id = block.GetParameter("id");
    const std::string& mode = block.GetParameter("mode");
    // init builds a new animation whose first frame comes from the same file, mask and fill rules
    // as an image layer.
    if (mode == "init") {
        std::shared_ptr<ILayer> first = LoadImageLayer(layers, block);
        if (!first)
            return;
        // The clock reads the engine's time through a reference to the engine, so the animation
        // must not outlive it.
        auto animation = std::make_shared<CAnimationLayer>([&engine] { return engine.GetNow(); });
        animation->SetFirstFrame(first);
        if (block.HasParameter("loop"))
            animation->SetLoopCount(ParamInt(block, "loop"));
        // Properties go to the animation, not to its first frame, so that every frame shows at the same place and
        // `lyprop` on the id reaches the same object; like an image layer it turns about the image's centre.
        animation->SetAnchorX(first->GetAnchorX());
        animation->SetAnchorY(first->GetAnchorY());
        auto wrapper = std::make_shared<COrvintaLayer>(layers.GetRenderer(), GetTextMode(), layers.GetServices());
        wrapper->SetObjectContent(animation);
        const std::shared_ptr<COrvintaLayer>& root = layers.GetRoot();
        // An existing layer with this id is removed first; an empty id, or a SetChild that fails,
        // is then reported as layer not found.
        if (!id.empty() && root->Find(id))
            (void)root->SetChild(id, nullptr);
        if (id.empty() || !root->SetChild(id, wrapper)) {
            engine.LogBlock(1, block, kMsgLayerNotFound);
            return;
        }
        // The remaining parameters of the init block are applied to the new wrapper with raw set,
        // so TagLyprop does not record them itself.
        TagLyprop(layers, block, true);
        // The id's record restarts with only this init block, so edits made to an earlier layer
        // with the same id are not replayed.
        if (!raw) {
            layers.EraseRecords(id);
            layers.GetRecords()[id] = {block};
        }
        return;
    }
    if (mode != "add" && mode != "end") {
        engine.LogBlock(1, block, kMsgBadMode);
        return;
    }
    const std::vector<std::shared_ptr<CAnimationLayer>> animations =
        AnimationsOf(id.empty() ? nullptr : layers.GetRoot()->Find(id));
    if (animations.empty()) {
        engine.LogBlock(1, block, kMsgAnimationNotFound);
        return;
    }
    const std::optional<uint32_t> time = AnimeTime(block);
    if (!time) {
        engine.LogBlock(1, block, kMsgBadParameter);
        return;
    }
    // For end the frame stays null, and that null frame is passed to SetFrame at the given time.
    std::shared_ptr<ILayer> frame;
    if (mode == "add") {
        frame = LoadImageLayer(layers, block);
        if (!frame)
            return;
    }
    // Both pages' animations receive the same frame object.
    for (const std::shared_ptr<CAnimationLayer>& animation : animations)
        animation->SetFrame(frame, *time);
    AppendToRecord(layers, id, block, raw);
}

std::shared_ptr<CEditTags> RegisterEditTags(CTagTable& table, CLayerTags& layers) {
    // All five handlers share one CEditTags through captured shared_ptr copies, so the capture
    // stored by takess is the one savess reads; the caller gets the same object back.
    auto state = std::make_shared<CEditTags>(layers);
    table.Add("lyedit", [state](const CScriptBlock& block, bool raw) { TagLyedit(*state, block, raw); });
    table.Add("lysave", [state](const CScriptBlock& block, bool raw) { TagLysave(*state, block, raw); });
    table.Add("takess", [state](const CScriptBlock& block, bool raw) { TagTakess(*state, block, raw); });
    table.Add("savess", [state](const CScriptBlock& block, bool raw) { TagSavess(*state, block, raw); });
    table.Add("anime", [state](const CScriptBlock& block, bool raw) { TagAnime(*state, block, raw); });
    return state;
}

} // namespace orvinta
