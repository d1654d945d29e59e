/*
 * Tag handlers for music, sound effects and voices. Each handler first updates the save records
 * unless `raw` is set (replayed tags), then returns during a debug skip, and only otherwise
 * touches the players. Music keeps a current and a previous handle so that a cross-fade can stop
 * the older music. RegisterSoundTags maps several tag names onto the same handler.
 */
#include "sound/SoundTags.h"

#include "engine/COrvinta.h"
#include "engine/CTagTable.h"
#include "engine/TagParams.h"
#include "sound/CSoundChannels.h"
#include "sound/SoundMessages.h"

namespace orvinta {

namespace {

// While a debug skip runs the tags only keep their records, so the sound state is right where the skip stops.
bool IsDebugSkipping(CSoundChannels& channels) {
    // A non-zero debug skip target means a debug skip is running.
    return channels.GetEngine().GetDebugSkipTarget() != 0;
}

// Gain goes into the tag slot and takes effect at once (time 0); parameters that are not given
// leave the player's values as they are.
void ApplyGainAndPan(CSoundManager& manager, int handle, const CScriptBlock& block) {
    if (block.HasParameter("gain"))
        manager.SetGain(handle, CSoundManager::s_tagSlot, ParamInt(block, "gain"), 0);
    if (block.HasParameter("pan"))
        manager.SetPan(handle, ParamInt(block, "pan"), 0);
}

int LoadOrReport(CSoundChannels& channels, CSoundManager& manager, const CScriptBlock& block) {
    // A handle of 0 is a failed load, which is logged at level 1 with the block; callers stop
    // there.
    const int handle = manager.Load(block.GetParameter("file"), ParamInt(block, "buffer"));
    if (handle == 0)
        channels.GetEngine().LogBlock(1, block, kMsgSoundNotLoaded);
    return handle;
}

// ---- music ----

void TagSplay(CSoundChannels& channels, const CScriptBlock& block, bool raw) {
    // Music loops unless `loop` is exactly "0".
    const bool loop = block.GetParameter("loop") != "0";
    // Recording happens before the debug-skip check, so a skip still leaves the right record.
    if (!raw)
        channels.RecordMusic(loop, &block);
    if (IsDebugSkipping(channels))
        return;
    CSoundManager& music = channels.GetMusic();
    // Stopping both handles at once ends any cross-fade in progress.
    music.Stop(channels.GetCurrentMusic(), 0);
    music.Stop(channels.GetPreviousMusic(), 0);
    channels.SetPreviousMusic(0);
    const int handle = LoadOrReport(channels, music, block);
    // The current handle is set even when it is 0, so later `sfade`, `sstop` and `span` act on no
    // music.
    channels.SetCurrentMusic(handle);
    if (handle == 0)
        return;
    ApplyGainAndPan(music, handle, block);
    (void)music.Play(handle, ParamInt(block, "time"), loop); // a player that cannot start leaves the channel silent
}

void TagSstop(CSoundChannels& channels, const CScriptBlock& block, bool raw) {
    if (!raw)
        channels.RecordMusic(false, nullptr);
    if (IsDebugSkipping(channels))
        return;
    channels.GetMusic().Stop(channels.GetCurrentMusic(), ParamInt(block, "time"));
}

void TagSxfade(CSoundChannels& channels, const CScriptBlock& block, bool raw) {
    const bool loop = block.GetParameter("loop") != "0";
    if (!raw)
        channels.RecordMusic(loop, &block);
    if (IsDebugSkipping(channels))
        return;
    CSoundManager& music = channels.GetMusic();
    const int time = ParamInt(block, "time");
    // The music before the previous one is cut at once; the current music becomes the previous one
    // and fades out over `time` while the new music fades in over the same time. If the load
    // fails, the old music still fades out and leaves silence.
    music.Stop(channels.GetPreviousMusic(), 0);
    channels.SetPreviousMusic(channels.GetCurrentMusic());
    const int handle = LoadOrReport(channels, music, block);
    channels.SetCurrentMusic(handle);
    music.Stop(channels.GetPreviousMusic(), time);
    if (handle == 0)
        return;
    ApplyGainAndPan(music, handle, block);
    (void)music.Play(handle, time, loop);
}

void TagSfade(CSoundChannels& channels, const CScriptBlock& block, bool raw) {
    // The recorded gain is updated so that a restored save plays at the faded gain; with no
    // recorded music tag, nothing is written.
    if (!raw)
        channels.UpdateMusicRecord("gain", block.GetParameter("gain"));
    if (IsDebugSkipping(channels))
        return;
    channels.GetMusic().SetGain(channels.GetCurrentMusic(), CSoundManager::s_tagSlot, ParamInt(block, "gain"),
                                ParamInt(block, "time"));
}

void TagSpan(CSoundChannels& channels, const CScriptBlock& block, bool raw) {
    if (!raw)
        channels.UpdateMusicRecord("pan", block.GetParameter("pan"));
    if (IsDebugSkipping(channels))
        return;
    channels.GetMusic().SetPan(channels.GetCurrentMusic(), ParamInt(block, "pan"), ParamInt(block, "time"));
}

// ---- sound effects and voices ----

void PlayEffect(CSoundChannels& channels, const CScriptBlock& block, bool raw) {
    const std::string& id = block.GetParameter("id");
    // Effects play once unless `loop` is given and not "0".
    const bool loop = ParamFlag(block, "loop");
    CSoundManager& effects = channels.GetEffects();
    if (!IsDebugSkipping(channels)) {
        // The channel's old sound is stopped before the `skippable` check, so even a skipped
        // effect silences its channel.
        if (const int old = channels.GetEffect(id); old != 0) {
            effects.Stop(old, 0);
            channels.EraseEffect(id);
        }
    }
    // A skippable effect during skipping returns before recording, so it is not kept for save data
    // either.
    if (ParamInt(block, "skippable") != 0 && channels.GetEngine().IsSkipping())
        return;
    if (!raw)
        channels.RecordEffect(id, loop ? &block : nullptr);
    if (IsDebugSkipping(channels))
        return;
    const int handle = LoadOrReport(channels, effects, block);
    channels.SetEffect(id, handle);
    if (handle == 0)
        return;
    ApplyGainAndPan(effects, handle, block);
    // The channel gain goes into its own slot after the tag gain, so both apply.
    channels.ApplyChannelGain(id, handle);
    (void)effects.Play(handle, ParamInt(block, "time"), loop);
}

void TagSeplay(CSoundChannels& channels, const CScriptBlock& block, bool raw) {
    PlayEffect(channels, block, raw);
}

void TagSestop(CSoundChannels& channels, const CScriptBlock& block, bool raw) {
    const std::string& id = block.GetParameter("id");
    if (!raw)
        channels.RecordEffect(id, nullptr);
    if (IsDebugSkipping(channels))
        return;
    // With no sound on the channel nothing stops, but its record has already been cleared.
    if (const int handle = channels.GetEffect(id); handle != 0)
        channels.GetEffects().Stop(handle, ParamInt(block, "time"));
}

void TagSefade(CSoundChannels& channels, const CScriptBlock& block, bool raw) {
    const std::string& id = block.GetParameter("id");
    if (!raw)
        channels.UpdateEffectRecord(id, "gain", block.GetParameter("gain"));
    if (IsDebugSkipping(channels))
        return;
    if (const int handle = channels.GetEffect(id); handle != 0)
        channels.GetEffects().SetGain(handle, CSoundManager::s_tagSlot, ParamInt(block, "gain"),
                                      ParamInt(block, "time"));
}

void TagSepan(CSoundChannels& channels, const CScriptBlock& block, bool raw) {
    const std::string& id = block.GetParameter("id");
    if (!raw)
        channels.UpdateEffectRecord(id, "pan", block.GetParameter("pan"));
    if (IsDebugSkipping(channels))
        return;
    if (const int handle = channels.GetEffect(id); handle != 0)
        channels.GetEffects().SetPan(handle, ParamInt(block, "pan"), ParamInt(block, "time"));
}

// A voice plays like an effect; replaying recorded tags (a loaded save, the backlog's page replay) never plays it
// again. The message layer's page record that lets the backlog replay a page's voice belongs to the text layers.
void TagVoice(CSoundChannels& channels, const CScriptBlock& block, bool raw) {
    if (raw)
        return;
    PlayEffect(channels, block, raw);
}

// Accepts `/voice` and does nothing.
void TagEndVoice(CSoundChannels&, const CScriptBlock&, bool) {}

} // namespace

void RegisterSoundTags(CTagTable& table, CSoundChannels& channels) {
    table.Add("splay", &TagSplay, channels);
    // The fade variants share their handler; the fade comes only from the `time` parameter, which
    // goes to Play or Stop.
    table.Add("sfadein", &TagSplay, channels);
    table.Add("sstop", &TagSstop, channels);
    table.Add("sfadeout", &TagSstop, channels);
    table.Add("sxfade", &TagSxfade, channels);
    table.Add("sfade", &TagSfade, channels);
    table.Add("span", &TagSpan, channels);
    table.Add("seplay", &TagSeplay, channels);
    table.Add("sefadein", &TagSeplay, channels);
    table.Add("sestop", &TagSestop, channels);
    table.Add("sefadeout", &TagSestop, channels);
    table.Add("sefade", &TagSefade, channels);
    table.Add("sepan", &TagSepan, channels);
    table.Add("voice", &TagVoice, channels);
    table.Add("/voice", &TagEndVoice, channels);
}

} // namespace orvinta
