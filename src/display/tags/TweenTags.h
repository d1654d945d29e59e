#pragma once
// The tween tags: `lytween` (one property of a layer moving over time), `tweenset` / `/tweenset` (tweens that run
// one after another) and `lytweendel` (finish a layer's tweens). Their state lives in CTweenTags, which the
// application creates next to the layer tags; it also steps the engine-wide tween registry once per frame.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "display/tween/CTweenQueue.h"
#include "display/tween/CTweenRegistry.h"
#include "display/tags/LayerTags.h"
#include "engine/IWaitHost.h"
#include "script/CScriptBlock.h"

namespace orvinta {

class COrvinta;
class CTagTable;

class CTweenTags final : public IWaitOwner {
public:
    // Receives a copy of a finished `lytween` tag that names a `file`, `label` or `handler`, the way a fired
    // `lyevent` is handed to the engine's event processing. When none is set, the layer tags' event sink gets it
    // with the event kind -1 (no pointer event).
    using TEventSink = std::function<void(const CScriptBlock& block)>;

    // The engine is also the host of the scenario's waits for `sync` tweens.
    CTweenTags(COrvinta& engine, CLayerTags& layers, std::shared_ptr<CTweenRegistry> registry);
    ~CTweenTags() override;
    CTweenTags(const CTweenTags&) = delete;
    CTweenTags& operator=(const CTweenTags&) = delete;

    COrvinta& GetEngine() { return m_engine; }
    CLayerTags& GetLayers() { return m_layers; }
    CTweenRegistry& GetRegistry() { return *m_registry; }
    void SetEventSink(TEventSink sink) { m_eventSink = std::move(sink); }
    const TEventSink& GetEventSink() const { return m_eventSink; }

    // Advances every registered tween to the engine's clock (the `now` of its last Step); once per frame, before
    // the update pass.
    void Step();

    // The open `tweenset` group, or null.
    CTweenQueue* GetGroup() { return m_group.get(); }
    // Tween ids registered on "~" named objects, by key.
    std::map<std::string, std::set<int>>& GetNamedTweens() { return m_namedTweens; }

    // ---- used by the handlers ----
    void OpenGroup();
    // Registers the open group as one tween, records its id on every target, and enters the wait of a `sync`
    // tween appended to it.
    void CloseGroup();
    // Appends a tween to the open group and remembers its target.
    void AppendToGroup(std::unique_ptr<ITween> tween, const std::string& target);
    // Records a registered tween id on a target ("!" root, "~" named object, else a layer path).
    void RecordTween(const std::string& target, int id);
    // A new token for a tween whose completion resumes the scenario.
    uint64_t NewSyncToken() { return ++m_lastSyncToken; }
    // Makes the scenario wait until the tween holding this token completes. `tweenId` is the registered tween
    // that holds it (itself or its group): should that one leave the registry without completing (stopped), the
    // wait ends too, since nothing else would end it.
    void WaitFor(uint64_t token, int tweenId);
    // Remembers that the open group holds a tween with this token, so `/tweenset` waits for it.
    void SetGroupSync(uint64_t token) { m_groupSyncToken = token; }
    // The completion side of a `sync` tween.
    void OnSyncDone(uint64_t token);

private:
    COrvinta& m_engine;
    IWaitHost& m_waits;
    CLayerTags& m_layers;
    std::shared_ptr<CTweenRegistry> m_registry;
    TEventSink m_eventSink;
    std::unique_ptr<CTweenQueue> m_group;
    std::vector<std::string> m_groupTargets;
    uint64_t m_groupSyncToken = 0;
    uint64_t m_lastSyncToken = 0;
    uint64_t m_waitToken = 0;
    int m_waitTweenId = -1;
    std::map<std::string, std::set<int>> m_namedTweens;
};

void TagLytween(CTweenTags& tags, const CScriptBlock& block, bool raw);
void TagTweenset(CTweenTags& tags, const CScriptBlock& block, bool raw);
void TagEndTweenset(CTweenTags& tags, const CScriptBlock& block, bool raw);
void TagLytweendel(CTweenTags& tags, const CScriptBlock& block, bool raw);

// Registers `lytween`, `tweenset`, `/tweenset` and `lytweendel` over the engine's placeholders.
void RegisterTweenTags(CTagTable& table, CTweenTags& tags);

} // namespace orvinta
