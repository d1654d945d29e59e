#pragma once
// The engine's sound channels: one manager for the music and one for sound effects and voices, the current and
// the cross-fading music handles, the effect channels by name, and what save data keeps of them (the looping
// music tag and the looping effect tags by channel). Once per frame it applies the volume variables `s.bgmvol`,
// `s.sevol` and `s.segain.<channel>`, moves the fades and refills the players.
#include "engine/ISoundChannels.h"
#include "fs/CFileFactory.h"
#include "media/sound/CSoundManager.h"
#include "script/CScriptBlock.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orvinta {

class COrvinta;
class CSoundOutput;

class CSoundChannels final : public ISoundChannels {
public:
    // `output` mixes the players (lockstep outputs are advanced by Update); `files` makes the game-data files.
    CSoundChannels(COrvinta& engine, std::shared_ptr<CSoundOutput> output, std::shared_ptr<const CFileFactory> files);
    ~CSoundChannels() override;

    // ---- ISoundChannels ----
    void Update(uint32_t now) override;
    std::optional<CChannelInfo> FindChannel(const std::string& name) const override;
    bool IsPlaying(int channelId) const override;
    CChannelState GetMusicState() const override;
    std::vector<CChannelState> GetEffectStates() const override;
    void SetFinishHandler(TFinishHandler handler) override { m_finishHandler = std::move(handler); }
    void SetPaused(bool paused) override;

    COrvinta& GetEngine() { return m_engine; }
    CSoundManager& GetMusic() { return *m_music; }
    CSoundManager& GetEffects() { return *m_effects; }
    CSoundOutput& GetOutput() { return *m_output; }

    // ---- music ----
    int GetCurrentMusic() const { return m_currentMusic; }
    int GetPreviousMusic() const { return m_previousMusic; }
    void SetCurrentMusic(int handle) { m_currentMusic = handle; }
    void SetPreviousMusic(int handle) { m_previousMusic = handle; }

    // ---- effect channels ----
    // The channel's handle, 0 when it has none.
    int GetEffect(const std::string& id) const;
    void SetEffect(const std::string& id, int handle);
    void EraseEffect(const std::string& id);
    // Gain slot 1 of the channel from `s.segain.<id>` when that variable exists.
    void ApplyChannelGain(const std::string& id, int handle);

    // ---- what save data keeps ----
    bool IsMusicLooping() const { return m_musicLooping; }
    const CScriptBlock& GetMusicRecord() const { return m_musicRecord; }
    const std::map<std::string, CScriptBlock>& GetEffectRecords() const { return m_effectRecords; }
    void RecordMusic(bool looping, const CScriptBlock* tag);
    // Sets one parameter of the recorded music tag (when there is one).
    void UpdateMusicRecord(const char* key, const std::string& value);
    void RecordEffect(const std::string& id, const CScriptBlock* loopingTag);
    void UpdateEffectRecord(const std::string& id, const char* key, const std::string& value);
    // The tags that bring the recorded sound state back: the looping music first, then the looping effects.
    std::vector<CScriptBlock> GetRecords() const;

private:
    void ApplyVolumeVariables();

    COrvinta& m_engine;
    std::shared_ptr<CSoundOutput> m_output;
    std::shared_ptr<CSoundPlayerFactory> m_factory;
    std::unique_ptr<CSoundManager> m_music;
    std::unique_ptr<CSoundManager> m_effects;
    int m_currentMusic = 0;
    int m_previousMusic = 0;
    std::map<std::string, int> m_effectIds;
    bool m_musicLooping = false;
    CScriptBlock m_musicRecord;
    std::map<std::string, CScriptBlock> m_effectRecords;
    TFinishHandler m_finishHandler;
};

// Creates the channels over `output`, makes them the engine's sound subsystem, and registers the sound tags and
// `get_sound_info`. The engine keeps the channels (and through them the output) alive.
std::shared_ptr<CSoundChannels> InstallSound(COrvinta& engine, std::shared_ptr<CSoundOutput> output);

// The same over the system's audio device; without one the game runs silent after one report on stderr.
std::shared_ptr<CSoundChannels> InstallDeviceSound(COrvinta& engine);
// The same over the headless runner's lockstep output (CSoundOutput::OpenHeadless).
std::shared_ptr<CSoundChannels> InstallHeadlessSound(COrvinta& engine);

// Registers `get_sound_info` for these channels (the most recently registered channels answer).
void RegisterSoundInfo(CSoundChannels& channels);
void UnregisterSoundInfo(CSoundChannels& channels);

} // namespace orvinta
