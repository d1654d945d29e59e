// The layer tags: creating image layers, deleting, renaming and changing them, their pointer events, and
// committing the back page of the tree.
#include "display/tags/LayerTags.h"
#include "display/DisplayMessages.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "display/tree/CScene.h"
#include "encoding/Ascii.h"
#include "encoding/TextMode.h"
#include "engine/COrvinta.h"
#include "engine/COrvintaVariables.h"
#include "engine/CTagTable.h"
#include "engine/ScriptSource.h"
#include "engine/TagParams.h"
#include "engine/VarFunctions.h"
#include "fs/CFileFactory.h"
#include "media/CImageLoaders.h"
#include "render/CSurfaceManager.h"
#include "render/IGraphicsRenderer.h"

namespace orvinta {

namespace {

// Decimal floating point prefix of the text (empty or no number = 0).
float ParamFloat(const std::string& text) {
    // strtof skips leading spaces and stops at the first character that cannot continue a number,
    // so "12.5px" gives 12.5 and "px" gives 0. It also reads forms such as "1e3" (1000) and "0x10"
    // (16).
    return std::strtof(text.c_str(), nullptr);
}

// The count must match exactly, or `out` is left as it was. For example, "0,0,100,50" with count 4
// gives {0,0,100,50}, while "1,2,3" fails. Empty text still splits into one part, so it only
// passes a count of 1, and that part reads as 0.
bool ParseNumbers(const std::string& text, size_t count, std::vector<float>& out) {
    std::vector<std::string> parts = SplitLayerList(text);
    if (parts.size() != count)
        return false;
    out.clear();
    for (const std::string& p : parts)
        out.push_back(ParamFloat(p));
    return true;
}

// The common property parameters, on any display object.
void ApplyCommonProperties(IDisplayObject& object, const CScriptBlock& block) {
    // Only parameters present in the tag are applied; every absent property keeps its current
    // value, so a `lyprop` can change a single property.
    const auto has = [&](const char* key) { return block.HasParameter(key); };
    const auto number = [&](const char* key) { return ParamFloat(block.GetParameter(key)); };
    if (has("left"))
        object.SetLeft(number("left"));
    if (has("top"))
        object.SetTop(number("top"));
    // Scenario alpha is 0-255 and the object takes a factor: 255 gives 1.0 and 128 gives about
    // 0.502. No clamping is done here.
    if (has("alpha"))
        object.SetAlpha(number("alpha") / 255.0f);
    if (has("anchorx"))
        object.SetAnchorX(number("anchorx"));
    if (has("anchory"))
        object.SetAnchorY(number("anchory"));
    // Scales are given in percent: 150 gives a factor of 1.5, and 0 gives 0.
    if (has("xscale"))
        object.SetXScale(number("xscale") / 100.0f);
    if (has("yscale"))
        object.SetYScale(number("yscale") / 100.0f);
    if (has("rotate"))
        object.SetRotate(number("rotate"));
    // Any value other than exactly "0" turns the flag on, so "false" or "no" also count as on.
    if (has("reversex"))
        object.SetReverseX(block.GetParameter("reversex") != "0");
    if (has("reversey"))
        object.SetReverseY(block.GetParameter("reversey") != "0");
    // A clip with the wrong number of values is ignored without a log. The four values go to the
    // TRect constructor, unlike `dragarea` below, which uses FromEdges.
    if (std::vector<float> v; has("clip") && ParseNumbers(block.GetParameter("clip"), 4, v))
        object.SetClip(TRect<float>(v[0], v[1], v[2], v[3]));
    if (has("layermode")) {
        // An unrecognised layer mode leaves the current mode in place.
        if (const std::optional<ELayerMode> mode = ParseLayerMode(block.GetParameter("layermode")))
            object.SetLayerMode(*mode);
    }
    if (has("negative"))
        object.SetNegative(block.GetParameter("negative") != "0");
    if (has("grayscale"))
        object.SetGrayscale(block.GetParameter("grayscale") != "0");
    if (has("colormultiply")) {
        // Only RRGGBB is kept: "80FF0000" parses to 0x80FF0000 and is applied as 0xFF0000. Six
        // digits give an alpha of FF, which is dropped the same way.
        if (std::optional<uint32_t> rgb = ParseLayerColor(block.GetParameter("colormultiply")))
            object.SetColorMultiply(*rgb & 0xFFFFFF);
    }
    if (has("shader"))
        object.SetShader(block.GetParameter("shader"));
    if (has("visible"))
        object.SetVisible(block.GetParameter("visible") != "0");
    // `shaderconstant` lists names, and each name is itself read as a parameter holding
    // comma-separated values. For example, shaderconstant=amp,col with amp=0.5 and col=1,0,0
    // builds two constants, holding one value and three values.
    if (has("shaderconstant")) {
        TShaderConstants constants;
        for (const std::string& name : SplitLayerList(block.GetParameter("shaderconstant"))) {
            std::vector<float> values;
            for (const std::string& p : SplitLayerList(block.GetParameter(name)))
                values.push_back(ParamFloat(p));
            constants.emplace_back(name, std::move(values));
        }
        // The whole list is passed in one call, built from this tag's names alone.
        object.SetShaderConstants(constants);
    }
}

// The `lyevent` type values, in event kind order.
constexpr const char* kEventTypes[kEventKindCount] = {"click", "rollover", "rollout", "dragin", "drag", "dragout"};

// The returned index follows kEventTypes, so "drag" gives 4. Any other text gives -1, which
// TagLyevent ignores.
int EventKind(const std::string& type) {
    for (int kind = 0; kind < kEventKindCount; ++kind)
        if (type == kEventTypes[kind])
            return kind;
    return -1;
}

bool IsUnder(const std::string& key, const std::string& id) {
    // The key must equal id or continue with a '.' right after it. So "ui" covers "ui" and "ui.ok"
    // but not "uix" or "ui2".
    return key.compare(0, id.size(), id) == 0 && (key.size() == id.size() || key[id.size()] == '.');
}

// The records of a tree layer: its own, or (for a container that no tag created, such as "ui" made by
// `lyc id=ui.ok`) a new one, so that a restored save gets the container's properties back too.
std::vector<CScriptBlock>* RecordOf(CLayerTags& tags, const std::string& id) {
    // operator[] inserts an empty list when the id has none. The pointer stays valid while that
    // key stays in the map, because std::map nodes do not move.
    return &tags.GetRecords()[id];
}

// Float properties go into integer variables when whole, else into text ("%g").
void SetNumber(COrvintaVariables& vars, const std::string& name, float value) {
    // 3.0 is stored as the integer 3, and 2.5 is stored as the text "2.5". NaN fails the equality
    // and inf fails the bound, so they become "nan" and "inf". The bound keeps the cast within
    // int32.
    if (value == std::trunc(value) && std::fabs(value) < 2147483648.0f) {
        vars.SetInt(name, static_cast<int32_t>(value));
        return;
    }
    // %g keeps six significant digits: 0.1234567 gives "0.123457" and 1e10 gives "1e+10".
    char text[32];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
    vars.SetString(name, text);
}

void WriteLayerProperties(COrvintaVariables& vars, const std::string& prefix, const ILayer& layer) {
    SetNumber(vars, prefix + ".left", layer.GetLeft());
    SetNumber(vars, prefix + ".top", layer.GetTop());
    SetNumber(vars, prefix + ".width", layer.GetWidth());
    SetNumber(vars, prefix + ".height", layer.GetHeight());
    // Alpha is read back as the 0-1 factor, not the 0-255 scenario value, so a `lyprop` alpha of
    // 128 reads back as about "0.501961".
    SetNumber(vars, prefix + ".alpha", layer.GetAlpha());
    SetNumber(vars, prefix + ".xscale", layer.GetXScale());
    SetNumber(vars, prefix + ".yscale", layer.GetYScale());
    SetNumber(vars, prefix + ".rotate", layer.GetRotate());
    vars.SetInt(prefix + ".layermode", layer.GetLayerMode());
    vars.SetInt(prefix + ".negative", layer.GetNegative() ? 1 : 0);
    vars.SetInt(prefix + ".grayscale", layer.GetGrayscale() ? 1 : 0);
    // Masking to 24 bits keeps the value non-negative when it is cast to int32.
    vars.SetInt(prefix + ".colormultiply", static_cast<int32_t>(layer.GetColorMultiply() & 0xFFFFFF));
    vars.SetString(prefix + ".shader", layer.GetShader());
    vars.SetInt(prefix + ".visible", layer.GetVisible() ? 1 : 0);
}

// Every layer below `set` on the back pages, parents before their children, in child order.
void CollectLayers(const CLayerSet& set, const std::string& path,
                   std::vector<std::pair<std::string, std::shared_ptr<ILayer>>>& out) {
    // Null children are skipped. Only CLayerSet children are descended into. Paths join names with
    // '.', and the empty root path leaves top-level names bare, for example "ui" and then "ui.ok".
    for (const auto& [name, child] : set.GetBackChildren()) {
        if (!child)
            continue;
        const std::string childPath = path.empty() ? name : path + "." + name;
        out.emplace_back(childPath, child);
        if (auto* childSet = dynamic_cast<const CLayerSet*>(child.get()))
            CollectLayers(*childSet, childPath, out);
    }
}

// The tags whose `get_layer_info` is registered (the most recently created scene).
CLayerTags* s_varFunctionOwner = nullptr;

} // namespace

// scene may be null; FindNamedObject and TagFlip check for that before using it.
CLayerTags::CLayerTags(COrvinta& engine, std::shared_ptr<IGraphicsRenderer> renderer,
                       std::shared_ptr<COrvintaLayer> root, CScene* scene,
                       std::shared_ptr<const TLayerServices> services)
    : m_engine(engine), m_renderer(std::move(renderer)), m_root(std::move(root)), m_scene(scene),
      m_services(std::move(services)) {}

CLayerTags::~CLayerTags() {
    // Withdraws `get_layer_info` only while this instance is the one last registered. An older
    // instance that RegisterLayerTags has since replaced leaves the newer registration alone.
    if (s_varFunctionOwner == this) {
        RegisterVarFunction("get_layer_info", nullptr);
        s_varFunctionOwner = nullptr;
    }
}

std::shared_ptr<IDisplayObject> CLayerTags::FindNamedObject(std::string_view key) const {
    return m_scene ? m_scene->FindNamedObject(key) : nullptr;
}

void CLayerTags::EraseRecords(const std::string& id) {
    // In the sorted map, every key starting with id follows lower_bound(id) without a gap, so the
    // loop stops at the first key that does not share the prefix. Keys inside that range such as
    // "ui-a" or "uix" are not below "ui", so they are stepped over, not erased.
    for (auto it = m_records.lower_bound(id); it != m_records.end();) {
        const std::string& key = it->first;
        if (key.compare(0, id.size(), id) != 0)
            break;
        if (IsUnder(key, id))
            it = m_records.erase(it);
        else
            ++it;
    }
}

std::map<std::string, std::vector<CScriptBlock>> CLayerTags::MoveRecords(const std::string& id, const std::string& to) {
    // Rewritten entries gather in a separate map so the loop never meets a key it has just
    // produced, even when `to` lies below id. For example, id "ui" with to "menu" turns "ui.ok"
    // into "menu.ok".
    std::map<std::string, std::vector<CScriptBlock>> moved;
    for (auto it = m_records.lower_bound(id); it != m_records.end() && it->first.compare(0, id.size(), id) == 0;) {
        if (!IsUnder(it->first, id)) {
            ++it;
            continue;
        }
        const std::string key = to + it->first.substr(id.size());
        std::vector<CScriptBlock> blocks = std::move(it->second);
        for (CScriptBlock& block : blocks)
            block.SetParameter("id", key);
        moved.emplace(key, std::move(blocks));
        it = m_records.erase(it);
    }
    // The records already under `to` are dropped before the moved ones go in, so entries from an
    // earlier layer of that name do not mix with them.
    EraseRecords(to);
    for (const auto& [key, blocks] : moved)
        m_records[key] = blocks;
    return moved;
}

std::shared_ptr<CSurfaceManager> MakeLayerSurfaceManager(std::shared_ptr<IGraphicsRenderer> renderer,
                                                         int64_t cacheLimit) {
    // The lambda holds the loaders by shared_ptr, so they live as long as the manager that calls
    // them.
    std::shared_ptr<CImageLoaders> loaders = MakeDefaultImageLoaders(std::make_shared<const COrvintaPackFileFactory>());
    auto load = [loaders](ISurface& surface, const std::string& name) { return loaders->LoadFile(surface, name); };
    // A negative cache limit is treated as 0.
    return std::make_shared<CSurfaceManager>(std::move(renderer), std::move(load), cacheLimit < 0 ? 0 : cacheLimit);
}

std::shared_ptr<const ISurface> LoadLayerImage(CLayerTags& tags, const std::string& name) {
    const std::shared_ptr<CSurfaceManager>& manager = tags.GetSurfaceManager();
    // With no manager or an empty name, the result is empty and the manager is never asked.
    if (!manager || name.empty())
        return nullptr;
    std::shared_ptr<const ISurface> surface = manager->Acquire(name);
    if (!surface)
        return nullptr;
    // One use of the name per returned pointer: the last copy of it hands the use back to the manager.
    struct SUse {
        std::shared_ptr<const ISurface> surface;
        std::weak_ptr<CSurfaceManager> manager;
        ~SUse() {
            if (std::shared_ptr<CSurfaceManager> owner = manager.lock())
                owner->Release(surface.get());
        }
    };
    auto use = std::make_shared<SUse>();
    use->surface = std::move(surface);
    use->manager = manager;
    const ISurface* raw = use->surface.get();
    // The aliasing constructor points at the surface but owns the SUse. All copies share that
    // owner, so Release runs once, when the last copy goes.
    return std::shared_ptr<const ISurface>(std::move(use), raw);
}

std::optional<uint32_t> ParseLayerColor(std::string_view text) {
    // A bare "0x" leaves no digits and is refused by the check below.
    const bool prefixed = text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    std::string_view digits = prefixed ? text.substr(2) : text;
    // More than eight digits would not fit in 32 bits, so such text is refused.
    if (digits.empty() || digits.size() > 8)
        return std::nullopt;
    uint32_t value = 0;
    for (char c : digits) {
        int d = HexDigitValue(c);
        if (d < 0)
            return std::nullopt;
        // "FF8000" builds 0x00FF8000, and the six-digit rule below makes it 0xFFFF8000. Other
        // lengths keep their digits as they are: "F00" gives 0x00000F00, whose alpha is 0.
        value = value << 4 | static_cast<uint32_t>(d);
    }
    if (digits.size() == 6)
        value |= 0xFF000000u;
    return value;
}

std::vector<std::string> SplitLayerList(std::string_view text) {
    // The list starts with one empty part, so "" gives {""} and "a," gives {"a",""}. "a\,b,c"
    // gives {"a,b","c"}, and a backslash at the very end is kept as a plain character.
    std::vector<std::string> parts(1);
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size())
            parts.back() += text[++i];
        else if (text[i] == ',')
            parts.emplace_back();
        else
            parts.back() += text[i];
    }
    return parts;
}

void TagLyc(CLayerTags& tags, const CScriptBlock& block, bool raw) {
    COrvinta& engine = tags.GetEngine();
    const std::string& id = block.GetParameter("id");
    // The content layer is created before anything loads. A renderer that cannot create one is
    // logged as a file that failed to load.
    std::shared_ptr<ILayer> image = tags.GetRenderer()->CreateLayer();
    if (!image) {
        engine.LogBlock(1, block, kMsgFileNotLoaded);
        return;
    }
    // While the debug skip target is nonzero, nothing is loaded and the layer is still inserted
    // and recorded, but its content has no surface.
    if (engine.GetDebugSkipTarget() == 0) {
        std::shared_ptr<const ISurface> surface = LoadLayerImage(tags, block.GetParameter("file"));
        if (!surface) {
            std::optional<uint32_t> color;
            int width = 0, height = 0;
            // The solid-colour fallback needs all three of width, height and color; if any is
            // missing, color stays empty and the tag fails below.
            if (block.HasParameter("width") && block.HasParameter("height") && block.HasParameter("color")) {
                width = ParamInt(block, "width");
                height = ParamInt(block, "height");
                color = ParseLayerColor(block.GetParameter("color"));
            }
            std::shared_ptr<ISurface> filled = tags.GetRenderer()->CreateSurface();
            // A colour with an alpha of FF (any six-digit colour) uses the format without alpha;
            // "80FF0000" gets BGRA.
            const int format = color && (*color >> 24) == 0xFF ? kFormatBgrx : kFormatBgra;
            // Create refuses negative and oversized sizes; a zero-sized layer would show nothing and is refused.
            if (!color || width <= 0 || height <= 0 || !filled || filled->Create(width, height, format, 0)) {
                engine.LogBlock(1, block, kMsgFileNotLoaded);
                return;
            }
            // The fill takes the full 0xAARRGGBB value, including the alpha.
            filled->Fill(*color);
            surface = std::move(filled);
        }
        std::shared_ptr<const ISurface> mask;
        if (block.HasParameter("mask")) {
            mask = LoadLayerImage(tags, block.GetParameter("mask"));
            // A mask that does not load, or is not Grey8, fails the whole tag before the tree is
            // touched, so an existing layer of this id stays.
            if (!mask || mask->GetFormat() != kFormatGrey8) {
                engine.LogBlock(1, block, kMsgFileNotLoaded);
                return;
            }
        }
        // The anchor defaults to the image centre: a 640x480 picture gets an anchor of 320,240.
        image->SetAnchorX(static_cast<float>(surface->GetWidth()) * 0.5f);
        image->SetAnchorY(static_cast<float>(surface->GetHeight()) * 0.5f);
        // The surface first: setting it drops any mask.
        image->SetSurface(std::move(surface));
        if (mask)
            image->SetMask(std::move(mask));
    }
    // The tree layer wraps the image layer as its content. The tree only holds these wrappers.
    auto layer = std::make_shared<COrvintaLayer>(tags.GetRenderer(), GetTextMode(), tags.GetServices());
    layer->SetLayerContent(image);
    const std::shared_ptr<COrvintaLayer>& root = tags.GetRoot();
    // The old layer of this id goes only once the new content exists.
    if (root->Find(id))
        (void)root->SetChild(id, nullptr);
    // An empty id is refused with the same "layer not found" log as an id that SetChild rejects.
    if (id.empty() || !root->SetChild(id, layer)) {
        engine.LogBlock(1, block, kMsgLayerNotFound);
        return;
    }
    if (!raw) {
        tags.EraseRecords(id);
        // Creating a layer drops the records of the old layer's whole subtree, and this `lyc`
        // becomes the first entry of a new list.
        tags.GetRecords()[id] = {block};
    }
}

void TagLydel(CLayerTags& tags, const CScriptBlock& block, bool raw) {
    const std::string& id = block.GetParameter("id");
    // Unlike the other tags, a missing or empty id is ignored without a log.
    if (id.empty() || !tags.GetRoot()->Find(id))
        return;
    (void)tags.GetRoot()->SetChild(id, nullptr);
    if (!raw)
        tags.EraseRecords(id);
}

void TagLyrename(CLayerTags& tags, const CScriptBlock& block, bool raw) {
    const std::string& id = block.GetParameter("id");
    const std::string& to = block.GetParameter("to");
    const std::shared_ptr<COrvintaLayer>& root = tags.GetRoot();
    std::shared_ptr<ILayer> layer = id.empty() ? nullptr : root->Find(id);
    if (!layer) {
        tags.GetEngine().LogBlock(1, block, kMsgLayerNotFound);
        return;
    }
    // Renaming to the same id changes nothing and leaves the records alone.
    if (to == id)
        return;
    (void)root->SetChild(id, nullptr);
    if (to.empty() || !root->SetChild(to, layer)) {
        (void)root->SetChild(id, layer);
        tags.GetEngine().LogBlock(1, block, kMsgLayerNotFound);
        return;
    }
    // Tweens stay registered on the layer object; event handlers hold a copy of their tag, which must now name
    // the new id, so they are registered again from the moved records.
    if (raw)
        return;
    // Each recorded `lyevent` runs again with the replay flag, which re-registers its handler from
    // a copy naming the new id without adding a second record.
    for (const auto& [key, blocks] : tags.MoveRecords(id, to))
        for (const CScriptBlock& recorded : blocks)
            if (recorded.GetName() == "lyevent")
                TagLyevent(tags, recorded, true);
}

void TagLyprop(CLayerTags& tags, const CScriptBlock& block, bool raw) {
    const std::string& id = block.GetParameter("id");
    // "!" addresses the root itself: only the common properties apply, and nothing is recorded.
    if (id == "!") {
        ApplyCommonProperties(*tags.GetRoot(), block);
        return;
    }
    // "~key" addresses a named scene object: only the common properties apply, and no record is
    // kept.
    if (!id.empty() && id[0] == '~') {
        std::shared_ptr<IDisplayObject> named = tags.FindNamedObject(std::string_view(id).substr(1));
        if (!named) {
            tags.GetEngine().LogBlock(1, block, kMsgLayerNotFound);
            return;
        }
        ApplyCommonProperties(*named, block);
        return;
    }
    std::shared_ptr<ILayer> layer = id.empty() ? nullptr : tags.GetRoot()->Find(id);
    if (!layer) {
        tags.GetEngine().LogBlock(1, block, kMsgLayerNotFound);
        return;
    }
    ApplyCommonProperties(*layer, block);
    if (block.HasParameter("clickablethreshold"))
        layer->SetClickableThreshold(ParamInt(block, "clickablethreshold"));
    if (block.HasParameter("draggable"))
        layer->SetDraggable(block.GetParameter("draggable") != "0");
    // `dragarea` needs exactly four values, which go through FromEdges; a wrong count is ignored.
    if (std::vector<float> v; block.HasParameter("dragarea") && ParseNumbers(block.GetParameter("dragarea"), 4, v))
        layer->SetDragArea(TRect<float>::FromEdges(v[0], v[1], v[2], v[3]));
    auto* set = dynamic_cast<CLayerSet*>(layer.get());
    // "1" selects BGRA and "2" selects BGRX. Any other nonzero text turns intermediate rendering
    // on with the format already set, and "0" turns it off.
    if (set && block.HasParameter("intermediate_render")) {
        const std::string& mode = block.GetParameter("intermediate_render");
        if (mode == "1")
            set->SetIntermediateFormat(kFormatBgra);
        else if (mode == "2")
            set->SetIntermediateFormat(kFormatBgrx);
        set->SetIntermediateRender(mode != "0");
    }
    // The mask applies only to container sets. An empty name clears it, and a file that does not
    // load is logged while the rest of the tag still applies.
    if (set && set->GetKind() == CLayerSet::kContainer && block.HasParameter("intermediate_render_mask")) {
        const std::string& name = block.GetParameter("intermediate_render_mask");
        std::shared_ptr<const ISurface> mask = name.empty() ? nullptr : LoadLayerImage(tags, name);
        if (!mask && !name.empty())
            tags.GetEngine().LogBlock(1, block, kMsgFileNotLoaded);
        else
            set->SetMask(std::move(mask));
    }
    // COrvintaLayer also keeps its own copy of the alpha, as the same 0-1 factor.
    if (auto* own = dynamic_cast<COrvintaLayer*>(layer.get()); own && block.HasParameter("alpha"))
        own->SetAlphaCopy(ParamFloat(block.GetParameter("alpha")) / 255.0f);
    // Through RecordOf, a container that no `lyc` created gets a record that starts with this
    // `lyprop`.
    if (!raw)
        RecordOf(tags, id)->push_back(block);
}

void TagLyshader(CLayerTags& tags, const CScriptBlock& block, bool) {
    std::string source;
    const std::string& file = block.GetParameter("file");
    // A file that is missing or unreadable is logged, and no compile is attempted.
    if (file.empty() || !ReadGameFile(file, source)) {
        tags.GetEngine().LogBlock(1, block, kMsgFileMissing);
        return;
    }
    const std::string error = tags.GetRenderer()->CompileShader(source);
    // The compiler's text is appended to the log after a line break. Shader tags are never
    // recorded, so replay does not compile them again.
    if (!error.empty())
        tags.GetEngine().LogBlock(1, block, kMsgShaderFailed, "\n" + error);
}

void TagLyevent(CLayerTags& tags, const CScriptBlock& block, bool raw) {
    const std::string& id = block.GetParameter("id");
    std::shared_ptr<ILayer> layer = id.empty() ? nullptr : tags.GetRoot()->Find(id);
    if (!layer) {
        tags.GetEngine().LogBlock(1, block, kMsgLayerNotFound);
        return;
    }
    // A missing layer is logged, but an unknown type or mode returns silently and is not recorded.
    const int kind = EventKind(block.GetParameter("type"));
    const std::string& mode = block.GetParameter("mode");
    if (kind < 0)
        return;
    if (mode == "init") {
        // Only click and rollover can stop at the first layer hit; the other kinds always pass on.
        const bool penetration = (kind != kEventClick && kind != kEventRollover) ||
                                 (block.HasParameter("penetration") && block.GetParameter("penetration") != "0");
        // The handler captures the shared sink holder, not the sink, so a later SetEventSink
        // reaches handlers already registered. It also keeps a copy of this tag.
        layer->SetEventHandler(kind, [sink = tags.GetEventSink(), kind, penetration, copy = block]() {
            if (*sink)
                (*sink)(kind, penetration, copy);
        });
    } else if (mode == "reset") {
        layer->SetEventHandler(kind, nullptr);
    } else if (mode == "enable" || mode == "disable") {
        // Enable and disable are passed as 1 and 0 for this one kind.
        layer->SetEventEnabled(kind, mode == "enable" ? 1 : 0);
    } else {
        return;
    }
    // Every accepted mode is recorded, including reset, so replay runs the same sequence in the
    // same order.
    if (!raw)
        RecordOf(tags, id)->push_back(block);
}

void TagLydrag(CLayerTags& tags, const CScriptBlock& block, bool) {
    const std::string& id = block.GetParameter("id");
    std::shared_ptr<ILayer> layer = id.empty() ? nullptr : tags.GetRoot()->Find(id);
    if (!layer) {
        tags.GetEngine().LogBlock(1, block, kMsgLayerNotFound);
        return;
    }
    // Drags are not recorded, so a restored save never restarts one.
    layer->BeginDrag();
}

void TagFlip(CLayerTags& tags, const CScriptBlock&, bool) {
    // Nothing is committed while the debug skip target is nonzero.
    if (tags.GetEngine().GetDebugSkipTarget() != 0)
        return;
    // Any running scene transition is cleared before the back page is committed.
    if (tags.GetScene())
        tags.GetScene()->SetTransition(nullptr);
    tags.GetRoot()->Commit();
}

void ReplayLayerRecords(CLayerTags& tags, const std::map<std::string, std::vector<CScriptBlock>>& records) {
    COrvinta& engine = tags.GetEngine();
    // The map orders a parent's id before its children's. A record started by a change (a container that no tag
    // created) has no creating tag.
    const auto creates = [](const std::vector<CScriptBlock>& blocks) {
        // A record counts as created by its first tag only when that tag is not a change (`lyprop`
        // or `lyevent`).
        return !blocks.empty() && blocks.front().GetName() != "lyprop" && blocks.front().GetName() != "lyevent";
    };
    // The first pass creates layers in map order. A parent's id is a prefix of its children's ids,
    // so it sorts first, and "ui" exists before "ui.ok".
    for (const auto& [id, blocks] : records)
        if (creates(blocks))
            engine.ExecuteTag(true, blocks.front());
    // The second pass runs once every layer exists, so each change finds its target. It skips the
    // creating tag already run.
    for (const auto& [id, blocks] : records)
        for (size_t i = creates(blocks) ? 1 : 0; i < blocks.size(); ++i)
            engine.ExecuteTag(true, blocks[i]);
    // The replayed tags left the records alone, so they are set wholesale here.
    tags.GetRecords() = records;
}

void GetLayerInfo(CLayerTags& tags, const CScriptBlock& block, const std::string& name) {
    COrvintaVariables& vars = tags.GetEngine().GetVariables();
    // With an id present but empty or unknown, nothing is written, not even `.size`.
    if (block.HasParameter("id")) {
        const std::string& id = block.GetParameter("id");
        if (std::shared_ptr<ILayer> layer = id.empty() ? nullptr : tags.GetRoot()->Find(id))
            WriteLayerProperties(vars, name, *layer);
        return;
    }
    std::vector<std::pair<std::string, std::shared_ptr<ILayer>>> layers;
    CollectLayers(*tags.GetRoot(), "", layers);
    // With style "map", entries are keyed by path (for example, name.ui.ok.left); otherwise by
    // position (name.0.left).
    const bool map = block.GetParameter("style") == "map";
    vars.SetInt(name + ".size", static_cast<int32_t>(layers.size()));
    for (size_t i = 0; i < layers.size(); ++i) {
        const std::string prefix = name + "." + (map ? layers[i].first : std::to_string(i));
        vars.SetString(prefix + ".id", layers[i].first);
        WriteLayerProperties(vars, prefix, *layers[i].second);
    }
}

void RegisterLayerTags(CTagTable& table, CLayerTags& tags) {
    // The owner is noted so that only this instance's destructor withdraws the function. The
    // lambda holds `tags` by reference, so the withdrawal must happen before `tags` goes.
    s_varFunctionOwner = &tags;
    RegisterVarFunction("get_layer_info", [&tags](COrvinta&, const CScriptBlock& block, const std::string& name) {
        GetLayerInfo(tags, block, name);
    });
    table.Add("lyc", &TagLyc, tags);
    table.Add("lydel", &TagLydel, tags);
    // `animedel` runs the same handler as `lydel`.
    table.Add("animedel", &TagLydel, tags);
    table.Add("lyrename", &TagLyrename, tags);
    table.Add("lyprop", &TagLyprop, tags);
    table.Add("lyshader", &TagLyshader, tags);
    table.Add("lyevent", &TagLyevent, tags);
    table.Add("lydrag", &TagLydrag, tags);
    table.Add("flip", &TagFlip, tags);
}

} // namespace orvinta
