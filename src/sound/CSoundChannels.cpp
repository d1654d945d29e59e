/*
 * Drives the engine's music and effect channels over a mixing output. The constructor builds one
 * player factory over the output's mixer and two sound managers sharing it, the loaders and the
 * engine clock: one manager for music, one for effects and voices. Effect channels are a map from
 * channel name to player handle; the finish callback maps a handle back to its name, and Update
 * drops channels whose sound has ended. The Record functions keep copies of tags for save data,
 * which GetRecords hands back. The Install functions wire the channels into the engine, and a
 * file-level owner pointer makes sure only the registered channels unregister `get_sound_info`.
 */
#include "sound/CSoundChannels.h"

#include "engine/COrvinta.h"
#include "engine/COrvintaVariables.h"
#include "engine/VarFunctions.h"
#include "sound/CSoundOutput.h"
#include "sound/SoundTags.h"

#include <cstdio>

namespace orvinta {

namespace {

// The channels whose `get_sound_info` is currently registered, so that UnregisterSoundInfo leaves
// a later registration alone.
CSoundChannels* s_infoOwner = nullptr;

// The integer value of a variable that exists; nothing for an absent one.
std::optional<int32_t> FindInt(COrvinta& engine, const std::string& name) {
    // Checking Find first means an unset variable never overrides what the manager already has.
    if (!engine.GetVariables().Find(name))
        return std::nullopt;
    return engine.GetVariables().GetInt(name);
}

} // namespace

CSoundChannels::CSoundChannels(COrvinta& engine, std::shared_ptr<CSoundOutput> output,
                               std::shared_ptr<const CFileFactory> files)
    : m_engine(engine), m_output(std::move(output)) {
    // The factory and both managers share this clock, so fades and start times agree; it holds the
    // engine by reference, so the engine must outlive them.
    auto clock = [&engine] { return engine.GetNow(); };
    m_factory = std::make_shared<CSoundPlayerFactory>(m_output->GetMixer(), clock);
    auto loaders = std::make_shared<const CSoundLoaders>(std::move(files));
    m_music = std::make_unique<CSoundManager>(m_factory, loaders, clock);
    m_effects = std::make_unique<CSoundManager>(m_factory, loaders, clock);
    // A handle is mapped back to its channel by a linear search over the name map. A finished
    // handle that no channel holds any more is ignored, and only the first matching name is
    // reported.
    m_effects->SetFinished([this](int handle) {
        if (!m_finishHandler)
            return;
        for (const auto& [id, h] : m_effectIds)
            if (h == handle) {
                // Copies: the handler may replace itself or start another sound on the channel.
                const std::string channel = id;
                TFinishHandler handler = m_finishHandler;
                handler(channel);
                return;
            }
    });
}

CSoundChannels::~CSoundChannels() {
    // Unregistering comes first because the registered `get_sound_info` function holds a reference
    // to these channels.
    UnregisterSoundInfo(*this);
    // Players go before the output that mixes them.
    m_music.reset();
    m_effects.reset();
    m_factory.reset();
}

// In lockstep the output first mixes the audio up to `now`, and the managers, the factory and the
// volume variables are updated after that, so a change made in this frame is heard in the audio
// mixed on the next call.
void CSoundChannels::Update(uint32_t now) {
    m_output->Advance(now);
    m_music->Update();
    m_effects->Update();
    m_factory->Update();
    ApplyVolumeVariables();
}

void CSoundChannels::ApplyVolumeVariables() {
    // A master volume is set only when its variable exists and differs from the current value, so
    // an unchanged variable costs no call each frame.
    if (auto volume = FindInt(m_engine, "s.bgmvol"); volume && *volume != m_music->GetMasterVolume())
        m_music->SetMasterVolume(*volume);
    if (auto volume = FindInt(m_engine, "s.sevol"); volume && *volume != m_effects->GetMasterVolume())
        m_effects->SetMasterVolume(*volume);
    // Channels whose sound has stopped are erased, so GetEffect returns 0 for them and
    // GetEffectStates no longer lists them. The remaining channels get `s.segain.<id>` applied
    // again, so a change to that variable takes effect within one frame.
    for (auto it = m_effectIds.begin(); it != m_effectIds.end();) {
        if (!m_effects->IsPlaying(it->second)) {
            it = m_effectIds.erase(it);
            continue;
        }
        ApplyChannelGain(it->first, it->second);
        ++it;
    }
}

// The channel gain uses its own slot, apart from the tag slot that `gain` and `sefade` write, so
// neither overwrites the other. Example: `s.segain.voice` = 50 sets the channel slot of the
// "voice" channel to 50 at once (time 0).
void CSoundChannels::ApplyChannelGain(const std::string& id, int handle) {
    if (auto gain = FindInt(m_engine, "s.segain." + id);
        gain && *gain != m_effects->GetGain(handle, CSoundManager::s_channelSlot))
        m_effects->SetGain(handle, CSoundManager::s_channelSlot, *gain, 0);
}

std::optional<ISoundChannels::CChannelInfo> CSoundChannels::FindChannel(const std::string& name) const {
    const auto it = m_effectIds.find(name);
    if (it == m_effectIds.end())
        return std::nullopt;
    // The handle and the start time of the channel's sound; an unknown name gives nothing.
    return CChannelInfo{it->second, m_effects->GetStartTime(it->second)};
}

bool CSoundChannels::IsPlaying(int channelId) const {
    return m_effects->IsPlaying(channelId);
}

// Only the current music handle is reported, and its gain is the tag slot, not the master volume.
ISoundChannels::CChannelState CSoundChannels::GetMusicState() const {
    CChannelState state;
    state.m_playing = m_music->IsPlaying(m_currentMusic);
    state.m_gain = m_music->GetGain(m_currentMusic, CSoundManager::s_tagSlot);
    state.m_pan = m_music->GetPan(m_currentMusic);
    return state;
}

// The states follow the map's order, which is sorted by channel name.
std::vector<ISoundChannels::CChannelState> CSoundChannels::GetEffectStates() const {
    std::vector<CChannelState> states;
    for (const auto& [id, handle] : m_effectIds)
        states.push_back({id, m_effects->IsPlaying(handle), m_effects->GetGain(handle, CSoundManager::s_tagSlot),
                          m_effects->GetPan(handle)});
    return states;
}

void CSoundChannels::SetPaused(bool paused) {
    m_output->GetMixer()->SetPaused(paused);
}

int CSoundChannels::GetEffect(const std::string& id) const {
    const auto it = m_effectIds.find(id);
    return it == m_effectIds.end() ? 0 : it->second;
}

// A failed load gives handle 0, which removes the channel instead of storing 0.
void CSoundChannels::SetEffect(const std::string& id, int handle) {
    if (handle == 0)
        m_effectIds.erase(id);
    else
        m_effectIds[id] = handle;
}

void CSoundChannels::EraseEffect(const std::string& id) {
    m_effectIds.erase(id);
}

// With a null tag (`sstop`) the old tag stays, but `m_musicLooping` being false keeps it out of
// GetRecords.
void CSoundChannels::RecordMusic(bool looping, const CScriptBlock* tag) {
    m_musicLooping = looping;
    if (tag)
        m_musicRecord = *tag;
}

void CSoundChannels::UpdateMusicRecord(const char* key, const std::string& value) {
    // An empty name means no music tag was ever recorded, so a `sfade` before any `splay` records
    // nothing.
    if (!m_musicRecord.GetName().empty())
        m_musicRecord.SetParameter(key, value);
}

void CSoundChannels::RecordEffect(const std::string& id, const CScriptBlock* loopingTag) {
    // Only a looping effect is kept; a one-shot effect or a stop drops the channel's record.
    if (loopingTag)
        m_effectRecords[id] = *loopingTag;
    else
        m_effectRecords.erase(id);
}

void CSoundChannels::UpdateEffectRecord(const std::string& id, const char* key, const std::string& value) {
    if (auto it = m_effectRecords.find(id); it != m_effectRecords.end())
        it->second.SetParameter(key, value);
}

std::vector<CScriptBlock> CSoundChannels::GetRecords() const {
    std::vector<CScriptBlock> records;
    // Music is returned only while it loops and has a recorded tag; the effects follow in
    // channel-name order.
    if (m_musicLooping && !m_musicRecord.GetName().empty())
        records.push_back(m_musicRecord);
    for (const auto& [id, tag] : m_effectRecords)
        records.push_back(tag);
    return records;
}

std::shared_ptr<CSoundChannels> InstallSound(COrvinta& engine, std::shared_ptr<CSoundOutput> output) {
    auto channels =
        std::make_shared<CSoundChannels>(engine, std::move(output), std::make_shared<COrvintaPackFileFactory>());
    // The engine's subsystem slot holds the shared pointer, which keeps the channels alive.
    engine.GetSubsystems().m_sound = channels;
    RegisterSoundTags(engine.GetTagTable(), *channels);
    RegisterSoundInfo(*channels);
    return channels;
}

std::shared_ptr<CSoundChannels> InstallDeviceSound(COrvinta& engine) {
    std::string error;
    // OpenDevice falls back to a silent lockstep output, so `output` is never null; a non-empty
    // `error` marks the fallback and only produces the report.
    std::shared_ptr<CSoundOutput> output = CSoundOutput::OpenDevice(error);
    if (!error.empty())
        std::fprintf(stderr, "orvinta: no audio device (%s); the game runs without sound\n", error.c_str());
    return InstallSound(engine, std::move(output));
}

std::shared_ptr<CSoundChannels> InstallHeadlessSound(COrvinta& engine) {
    return InstallSound(engine, CSoundOutput::OpenHeadless());
}

void RegisterSoundInfo(CSoundChannels& channels) {
    s_infoOwner = &channels;
    // `name` is the variable prefix. With an `id` parameter only that effect channel is written;
    // otherwise the music state goes under `name` and each effect channel goes under `name.<i>`.
    // Example: with two channels and name `f.si`, it sets `f.si.size` = 2 and `f.si.0.id`,
    // `f.si.0.playing`, and so on.
    RegisterVarFunction("get_sound_info", [&channels](COrvinta& engine, const CScriptBlock& block,
                                                      const std::string& name) {
        COrvintaVariables& variables = engine.GetVariables();
        auto store = [&variables](const std::string& prefix, const ISoundChannels::CChannelState& state) {
            variables.SetInt(prefix + ".playing", state.m_playing ? 1 : 0);
            variables.SetInt(prefix + ".gain", state.m_gain);
            variables.SetInt(prefix + ".pan", state.m_pan);
        };
        const std::vector<ISoundChannels::CChannelState> effects = channels.GetEffectStates();
        if (block.HasParameter("id")) {
            const std::string& id = block.GetParameter("id");
            for (const auto& state : effects)
                if (state.m_id == id) {
                    store(name, state);
                    return;
                }
            // For an unknown channel only `.playing` = 0 is written; `.gain` and `.pan` keep their
            // earlier values.
            variables.SetInt(name + ".playing", 0);
            return;
        }
        store(name, channels.GetMusicState());
        variables.SetInt(name + ".size", static_cast<int32_t>(effects.size()));
        // The index `i` follows the sorted order of the channel names, not the order in which they
        // started.
        for (size_t i = 0; i < effects.size(); ++i) {
            const std::string prefix = name + "." + std::to_string(i);
            variables.SetString(prefix + ".id", effects[i].m_id);
            store(prefix, effects[i]);
        }
    });
}

void UnregisterSoundInfo(CSoundChannels& channels) {
    // Only the current owner clears the function, by registering a null one in its place.
    if (s_infoOwner == &channels) {
        RegisterVarFunction("get_sound_info", nullptr);
        s_infoOwner = nullptr;
    }
}

} // namespace orvinta
