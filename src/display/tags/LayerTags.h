#pragma once
// The layer tags that build and change the layer tree: `lyc` (image layers), `lydel`/`animedel`, `lyrename`,
// `lyprop`, `lyshader`, `lyevent`, `lydrag` and `flip`. Their state (the tree, the layer records, the named display
// objects, the surface manager) lives in CLayerTags, which the application creates next to the engine and the
// scene.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "display/tree/COrvintaLayer.h"
#include "script/CScriptBlock.h"

namespace orvinta {

class COrvinta;
class CScene;
class CSurfaceManager;
class CTagTable;
class IGraphicsRenderer;
class ISurface;

// Where a fired `lyevent` handler delivers: the event kind (0-5), whether it passes on to layers below, and a copy
// of the registering tag. The engine's event processing is wired in by the application.
using TLayerEventSink = std::function<void(int kind, bool penetration, const CScriptBlock& block)>;

class CLayerTags {
public:
    CLayerTags(COrvinta& engine, std::shared_ptr<IGraphicsRenderer> renderer, std::shared_ptr<COrvintaLayer> root,
               CScene* scene, std::shared_ptr<const TLayerServices> services = nullptr);
    // Withdraws the `var` function registered for these tags.
    ~CLayerTags();
    CLayerTags(const CLayerTags&) = delete;
    CLayerTags& operator=(const CLayerTags&) = delete;

    COrvinta& GetEngine() { return m_engine; }
    const std::shared_ptr<COrvintaLayer>& GetRoot() const { return m_root; }
    const std::shared_ptr<IGraphicsRenderer>& GetRenderer() const { return m_renderer; }
    CScene* GetScene() const { return m_scene; }
    const std::shared_ptr<const TLayerServices>& GetServices() const { return m_services; }
    // The scene's surface manager; image files load through it (LoadLayerImage). Empty: no image loads.
    const std::shared_ptr<CSurfaceManager>& GetSurfaceManager() const { return m_surfaces; }
    void SetSurfaceManager(std::shared_ptr<CSurfaceManager> surfaces) { m_surfaces = std::move(surfaces); }

    // A named display object of the scene (its top-level objects added with a key), addressed by `lyprop` and the
    // tween tags as "~key"; empty when there is none or no scene.
    std::shared_ptr<IDisplayObject> FindNamedObject(std::string_view key) const;
    // Per layer id the tags that built the layer: the creating `lyc`, then the `lyprop`s applied to it.
    std::map<std::string, std::vector<CScriptBlock>>& GetRecords() { return m_records; }
    // Erases the records of id and of every id below it.
    void EraseRecords(const std::string& id);
    // Moves the records of id and of every id below it to the same paths under `to` (their `id` parameters
    // rewritten), replacing records already there. Returns the moved records.
    std::map<std::string, std::vector<CScriptBlock>> MoveRecords(const std::string& id, const std::string& to);

    // Handlers registered by `lyevent` call the sink current at the time they fire; an empty sink drops events.
    void SetEventSink(TLayerEventSink sink) { *m_eventSink = std::move(sink); }
    const std::shared_ptr<TLayerEventSink>& GetEventSink() const { return m_eventSink; }

private:
    COrvinta& m_engine;
    std::shared_ptr<IGraphicsRenderer> m_renderer;
    std::shared_ptr<COrvintaLayer> m_root;
    CScene* m_scene;
    std::shared_ptr<const TLayerServices> m_services;
    std::shared_ptr<CSurfaceManager> m_surfaces;
    std::map<std::string, std::vector<CScriptBlock>> m_records;
    std::shared_ptr<TLayerEventSink> m_eventSink = std::make_shared<TLayerEventSink>();
};

// A surface manager for layer images: surfaces of the renderer's kind, decoded by the PNG, JPEG and PSD loaders
// from game data (loose files and packs), keeping up to `cacheLimit` bytes of released images.
std::shared_ptr<CSurfaceManager> MakeLayerSurfaceManager(std::shared_ptr<IGraphicsRenderer> renderer,
                                                         int64_t cacheLimit);
// Loads an image by its scenario name (game encoding, with or without extension) through the surface manager.
// Every layer showing the same name shares one surface; the returned pointer holds one use of it, and when its
// last copy goes the use ends (the surface moves to the cache once no layer shows it). Empty when the image does
// not load or there is no surface manager. The surface is shared: change pixels only on a copy.
std::shared_ptr<const ISurface> LoadLayerImage(CLayerTags& tags, const std::string& name);

// A colour parameter: six hex digits (or "0x" and six) are RRGGBB and opaque; anything else is AARRGGBB.
// Returns 0xAARRGGBB; nothing when the text holds no hex digit or characters after them.
std::optional<uint32_t> ParseLayerColor(std::string_view text);
// Splits a list at commas; a backslash makes the next character literal.
std::vector<std::string> SplitLayerList(std::string_view text);

// Tag handlers; `raw` is the replay flag (a restored save rebuilding the tree): replayed tags leave the records
// alone.
void TagLyc(CLayerTags& tags, const CScriptBlock& block, bool raw);
void TagLydel(CLayerTags& tags, const CScriptBlock& block, bool raw);
void TagLyrename(CLayerTags& tags, const CScriptBlock& block, bool raw);
void TagLyprop(CLayerTags& tags, const CScriptBlock& block, bool raw);
void TagLyshader(CLayerTags& tags, const CScriptBlock& block, bool raw);
void TagLyevent(CLayerTags& tags, const CScriptBlock& block, bool raw);
void TagLydrag(CLayerTags& tags, const CScriptBlock& block, bool raw);
void TagFlip(CLayerTags& tags, const CScriptBlock& block, bool raw);

// Rebuilds layers from saved records through the engine's tag table with the replay flag: first the tag that
// started each record (parents before children), then the remaining tags of every record in order. The records
// become the given ones.
void ReplayLayerRecords(CLayerTags& tags, const std::map<std::string, std::vector<CScriptBlock>>& records);

// Writes the properties of a layer into `prefix`.left, .top, .width, .height, .alpha (0-1), .xscale, .yscale
// (factors), .rotate, .layermode, .negative, .grayscale, .colormultiply (RRGGBB as a number), .shader and .visible.
// With an id, the layer of that id (a missing one writes nothing); without, every layer of the tree in walking
// order: `prefix`.size, and per layer `prefix`.key.id (its path) and its properties, where key is the path with
// style "map" and the 0-based position otherwise. The `var` function `get_layer_info`.
void GetLayerInfo(CLayerTags& tags, const CScriptBlock& block, const std::string& name);

// Registers the tags above (and `animedel`, which shares the `lydel` handler) over the engine's placeholders, and
// `get_layer_info` among the `var` functions.
void RegisterLayerTags(CTagTable& table, CLayerTags& tags);

} // namespace orvinta
