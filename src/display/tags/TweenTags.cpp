// The tween tags: layer tweens, tween sequences and finishing a layer's tweens, with the layer records that let
// a restored save land on each tween's final value.
#include "display/tags/TweenTags.h"
#include "display/DisplayMessages.h"

#include <cstdlib>
#include <string_view>
#include <utility>

#include "display/tween/Easing.h"
#include "display/tween/TTween.h"
#include "engine/COrvinta.h"
#include "engine/CTagTable.h"
#include "engine/TagParams.h"

namespace orvinta {

namespace {

using TSetterFn = void (IDisplayObject::*)(float);

// The properties a tween can move, with the factor that turns script values into property values.
struct TTweenProperty {
    std::string_view name;
    TSetterFn setter;
    double scale;
};

constexpr TTweenProperty kProperties[] = {
    {"left", &IDisplayObject::SetLeft, 1.0},
    {"top", &IDisplayObject::SetTop, 1.0},
    {"alpha", &IDisplayObject::SetAlpha, 1.0 / 255.0},
    {"xscale", &IDisplayObject::SetXScale, 1.0 / 100.0},
    {"yscale", &IDisplayObject::SetYScale, 1.0 / 100.0},
    {"rotate", &IDisplayObject::SetRotate, 1.0},
};

const TTweenProperty* FindProperty(std::string_view name) {
    for (const TTweenProperty& p : kProperties) {
        if (p.name == name)
            return &p;
    }
    return nullptr;
}

double ParamDouble(const CScriptBlock& block, std::string_view key) {
    return std::strtod(block.GetParameter(key).c_str(), nullptr);
}

// Any negative count runs without end; only -1 is written by authors, but the tween treats every other negative
// count the same way (it never counts down to 0), so the records must too.
int Count(int value) {
    return value < 0 ? -1 : value;
}

// Finds what a tween id addresses: "!" the root, "~key" a named object, else a layer path of the tree.
std::shared_ptr<IDisplayObject> FindTarget(CLayerTags& layers, const std::string& id) {
    if (id == "!")
        return layers.GetRoot();
    if (!id.empty() && id[0] == '~')
        return layers.FindNamedObject(std::string_view(id).substr(1));
    if (id.empty())
        return nullptr;
    return layers.GetRoot()->Find(id);
}

// Drops the ids of tweens the registry no longer holds. Run when a set reaches a power of two from 64 on, so a
// layer that is tweened again and again keeps a small set at a constant cost per registration.
template <class TForget> void PruneIds(const std::set<int>& ids, const CTweenRegistry& registry, TForget forget) {
    const size_t n = ids.size();
    if (n < 64 || (n & (n - 1)) != 0)
        return;
    std::vector<int> gone;
    for (int id : ids) {
        if (!registry.Find(id))
            gone.push_back(id);
    }
    for (int id : gone)
        forget(id);
}

} // namespace

CTweenTags::CTweenTags(COrvinta& engine, CLayerTags& layers, std::shared_ptr<CTweenRegistry> registry)
    : m_engine(engine), m_waits(engine), m_layers(layers), m_registry(std::move(registry)) {
    if (!m_registry)
        m_registry = std::make_shared<CTweenRegistry>();
}

CTweenTags::~CTweenTags() {
    m_waits.ReleaseWait(*this);
}

void CTweenTags::Step() {
    m_registry->StepAll(m_waits.GetNow());
    if (m_waitToken != 0 && !m_registry->Find(m_waitTweenId))
        OnSyncDone(m_waitToken);
}

void CTweenTags::OpenGroup() {
    if (!m_group)
        m_group = std::make_unique<CTweenQueue>();
}

void CTweenTags::AppendToGroup(std::unique_ptr<ITween> tween, const std::string& target) {
    OpenGroup();
    m_group->Append(std::move(tween));
    for (const std::string& known : m_groupTargets) {
        if (known == target)
            return;
    }
    m_groupTargets.push_back(target);
}

void CTweenTags::CloseGroup() {
    if (!m_group)
        return;
    std::unique_ptr<CTweenQueue> group = std::move(m_group);
    std::vector<std::string> targets = std::move(m_groupTargets);
    m_groupTargets.clear();
    const uint64_t sync = std::exchange(m_groupSyncToken, 0);
    if (group->IsEmpty())
        return;
    const int id = m_registry->RegisterTween(std::move(group));
    for (const std::string& target : targets)
        RecordTween(target, id);
    if (sync != 0)
        WaitFor(sync, id);
}

void CTweenTags::RecordTween(const std::string& target, int id) {
    if (!target.empty() && target[0] == '~') {
        std::set<int>& ids = m_namedTweens[target.substr(1)];
        PruneIds(ids, *m_registry, [&](int gone) { ids.erase(gone); });
        ids.insert(id);
        return;
    }
    std::shared_ptr<IDisplayObject> object = FindTarget(m_layers, target);
    if (auto* layer = dynamic_cast<COrvintaLayer*>(object.get())) {
        PruneIds(layer->GetTweens(), *m_registry, [&](int gone) { layer->ForgetTween(gone); });
        layer->RegisterTween(id);
    }
}

void CTweenTags::WaitFor(uint64_t token, int tweenId) {
    m_waitToken = token;
    m_waitTweenId = tweenId;
    m_waits.BeginWait(EStatus::Waiting, *this);
}

void CTweenTags::OnSyncDone(uint64_t token) {
    if (token == 0 || token != m_waitToken)
        return;
    m_waitToken = 0;
    m_waits.EndWait(*this);
}

void TagLytween(CTweenTags& tags, const CScriptBlock& block, bool raw) {
    COrvinta& engine = tags.GetEngine();
    CLayerTags& layers = tags.GetLayers();
    const std::string& id = block.GetParameter("id");
    std::shared_ptr<IDisplayObject> target = FindTarget(layers, id);
    if (!target) {
        engine.LogBlock(1, block, kMsgLayerNotFound);
        return;
    }

    const std::string& param = block.GetParameter("param");
    const TTweenProperty* property = FindProperty(param);
    const double scale = property ? property->scale : 1.0;
    TTweenParams p;
    p.ease = EaseFromName(block.GetParameter("ease"));
    p.from = ParamDouble(block, "from") * scale;
    p.to = ParamDouble(block, "to") * scale;
    p.duration = ParamInt(block, block.HasParameter("time") ? "time" : "msec");
    p.delay = ParamInt(block, "delay");
    if (block.HasParameter("loop"))
        p.repeat = Count(ParamInt(block, "loop"));
    else if (block.HasParameter("repeat"))
        p.repeat = Count(ParamInt(block, "repeat"));
    else
        p.yoyo = Count(ParamInt(block, "yoyo"));
    p.loopDelay = ParamInt(block, "loopdelay");
    const bool endless = p.repeat == -1 || p.yoyo == -1;
    const bool sync = ParamFlag(block, "sync");
    const bool remove = ParamFlag(block, "delete");

    TTween<float>::Setter setter;
    if (property) {
        // The tween must not keep a deleted layer alive; it goes on keeping time (a `sync` wait still ends).
        // Checking the weak reference and calling through the plain pointer is safe on the engine thread, which
        // is the only one that changes the tree.
        std::weak_ptr<IDisplayObject> weak = target;
        IDisplayObject* object = target.get();
        TSetterFn fn = property->setter;
        setter = [weak = std::move(weak), object, fn](float v) {
            if (!weak.expired())
                (object->*fn)(v);
        };
    } else {
        engine.Log(2,
                   "%s(%d): lytween: param \"%s\" is none of left, top, alpha, xscale, yscale, rotate; the tween "
                   "only keeps time",
                   engine.GetCurrentFile().c_str(), block.GetLine(), param.c_str());
    }

    uint64_t syncToken = 0;
    if (sync && endless) {
        engine.Log(1, "%s(%d): lytween: sync is ignored for an endless tween, which would never resume the scenario",
                   engine.GetCurrentFile().c_str(), block.GetLine());
    } else if (sync && !raw) {
        syncToken = tags.NewSyncToken();
    }
    const bool event = !sync && !remove &&
                       (block.HasParameter("file") || block.HasParameter("label") || block.HasParameter("handler"));
    TTween<float>::Completion completion;
    if (syncToken != 0 || remove || event) {
        std::weak_ptr<IDisplayObject> weak = target;
        CScriptBlock copy = event ? block : CScriptBlock();
        completion = [&tags, syncToken, remove, event, weak = std::move(weak), id, copy = std::move(copy)]() {
            if (remove) {
                // Only the layer this tween moved: a later layer under the same id stays.
                std::shared_ptr<IDisplayObject> layer = weak.lock();
                CLayerTags& layers = tags.GetLayers();
                if (layer && id != "!" && id[0] != '~' && layers.GetRoot()->Find(id) == layer)
                    TagLydel(layers, CScriptBlock("lydel", {{"id", id}}), false);
            }
            if (event) {
                // Without a sink of its own the tag goes where fired `lyevent` tags go, as no pointer event (-1).
                if (tags.GetEventSink())
                    tags.GetEventSink()(copy);
                else if (const auto& layerSink = tags.GetLayers().GetEventSink(); layerSink && *layerSink)
                    (*layerSink)(-1, false, copy);
            }
            tags.OnSyncDone(syncToken);
        };
    }

    auto tween = std::make_unique<TTween<float>>(p, std::move(setter), std::move(completion));
    if (tags.GetGroup()) {
        tags.AppendToGroup(std::move(tween), id);
        if (syncToken != 0)
            tags.SetGroupSync(syncToken);
    } else {
        if (property)
            (target.get()->*property->setter)(float(p.from));
        const int tweenId = tags.GetRegistry().RegisterTween(std::move(tween));
        tags.RecordTween(id, tweenId);
        if (syncToken != 0)
            tags.WaitFor(syncToken, tweenId);
    }

    if (raw)
        return;
    auto record = layers.GetRecords().find(id);
    if (record == layers.GetRecords().end())
        return;
    if (!endless && !remove) {
        // The value the tween ends on, so a restored save shows the layer where the tween left it.
        const bool endsAtFrom = p.repeat == 0 && p.yoyo % 2 == 1;
        const char* key = endsAtFrom ? "from" : "to";
        std::string value = block.HasParameter(key) ? block.GetParameter(key) : "0";
        CScriptBlock lyprop("lyprop", {{"id", id}, {param, std::move(value)}}, block.GetLine(), block.GetFile());
        record->second.push_back(std::move(lyprop));
    } else {
        record->second.push_back(block);
    }
}

void TagTweenset(CTweenTags& tags, const CScriptBlock&, bool) {
    tags.OpenGroup();
}

void TagEndTweenset(CTweenTags& tags, const CScriptBlock&, bool) {
    tags.CloseGroup();
}

void TagLytweendel(CTweenTags& tags, const CScriptBlock& block, bool raw) {
    CLayerTags& layers = tags.GetLayers();
    const std::string& id = block.GetParameter("id");
    if (!id.empty() && id[0] == '~') {
        auto it = tags.GetNamedTweens().find(id.substr(1));
        if (it != tags.GetNamedTweens().end()) {
            // Taken out first: a completion may register new tweens under the same key.
            std::set<int> ids = std::move(it->second);
            tags.GetNamedTweens().erase(it);
            for (int tweenId : ids)
                tags.GetRegistry().FinishTween(tweenId);
        }
    } else {
        std::shared_ptr<IDisplayObject> target = FindTarget(layers, id);
        if (!target) {
            tags.GetEngine().LogBlock(1, block, kMsgLayerNotFound);
            return;
        }
        if (auto* layer = dynamic_cast<COrvintaLayer*>(target.get()))
            layer->FinishTweens();
    }
    if (raw)
        return;
    auto record = layers.GetRecords().find(id);
    if (record == layers.GetRecords().end())
        return;
    std::erase_if(record->second, [](const CScriptBlock& b) { return b.GetName() == "lytween"; });
}

void RegisterTweenTags(CTagTable& table, CTweenTags& tags) {
    table.Add("lytween", &TagLytween, tags);
    table.Add("tweenset", &TagTweenset, tags);
    table.Add("/tweenset", &TagEndTweenset, tags);
    table.Add("lytweendel", &TagLytweendel, tags);
}

} // namespace orvinta
