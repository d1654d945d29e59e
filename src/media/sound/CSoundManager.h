#pragma once
// A channel manager: the sounds of one kind (music, or effects and voices) under integer handles, each with its
// player, gains in slots and a pan, all moved by integer fades on the engine's millisecond clock. The effective
// volume of a sound is the master volume times the product of its gain slots (each 0..1000, 1000 = unchanged).
#include "media/sound/CSoundLoaders.h"
#include "media/sound/CSoundPlayer.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace orvinta {

class CSoundManager {
public:
    // Gain slots.
    static constexpr int s_fadeSlot = -1;
    static constexpr int s_tagSlot = 0;
    static constexpr int s_channelSlot = 1;

    // Called after a sound has ended by itself (a non-looping sound played to its end), with its handle.
    using TFinished = std::function<void(int handle)>;

    CSoundManager(std::shared_ptr<ISoundPlayerFactory> factory, std::shared_ptr<const CSoundLoaders> loaders,
                  std::function<uint32_t()> clock);
    ~CSoundManager();
    CSoundManager(const CSoundManager&) = delete;
    CSoundManager& operator=(const CSoundManager&) = delete;

    // Loads a sound by game file name and opens a player on it. First sweeps the stopped sounds of every manager.
    // Returns the new handle, 0 on failure.
    int Load(const std::string& name, int bufferMs);
    // The same with a sound already decoded. Returns the new handle, 0 on failure.
    int Add(std::shared_ptr<ISound> sound, int bufferMs);
    // Returns true on FAILURE (unknown handle, or the player cannot start).
    [[nodiscard]] bool Play(int handle, int fadeInMs, bool loop);
    void Stop(int handle, int fadeOutMs);
    void SetGain(int handle, int slot, int value, int ms);
    void SetPan(int handle, int value, int ms);
    // 1000 for an unset slot or an unknown handle.
    int GetGain(int handle, int slot) const;
    int GetPan(int handle) const;
    void SetMasterVolume(int volume);
    int GetMasterVolume() const { return m_masterVolume; }
    void SetMute(bool muted);
    bool IsMuted() const { return m_muted; }
    bool IsPlaying(int handle) const;
    bool Exists(int handle) const { return m_objects.count(handle) != 0; }
    // Clock value when the sound started playing, 0 when it never did.
    uint32_t GetStartTime(int handle) const;
    // The volume last given to the sound's player (0..1000), or -1 for an unknown handle.
    int GetAppliedVolume(int handle) const;
    void SetFinished(TFinished finished) { m_finished = std::move(finished); }

    // Advances the fades to the clock and refills every player; once per frame on the engine thread.
    void Update();
    // Removes the sounds whose player has stopped.
    void Sweep();
    size_t GetCount() const { return m_objects.size(); }

private:
    // An integer fade of one value, linear from `from` to `to` over [start, start + duration].
    struct SFade {
        int from = 0;
        int to = 0;
        uint32_t start = 0;
        int duration = 0;
        bool stopAtEnd = false;
        int ValueAt(uint32_t now) const;
        bool IsDoneAt(uint32_t now) const { return int32_t(now - start) >= duration; }
    };

    class CSoundObject {
    public:
        std::shared_ptr<ISoundPlayer> m_player;
        std::map<int, int> m_gains; // slot -> 0..1000; a missing slot counts as 1000
        std::map<int, SFade> m_gainFades;
        int m_pan = 0;
        std::optional<SFade> m_panFade;
    };

    CSoundObject* Find(int handle);
    const CSoundObject* Find(int handle) const;
    void ApplyVolume(CSoundObject& object);
    // Steps the object's fades; returns true when a finished fade-out asks the player to stop.
    bool StepFades(CSoundObject& object, uint32_t now);

    std::shared_ptr<ISoundPlayerFactory> m_factory;
    std::shared_ptr<const CSoundLoaders> m_loaders;
    std::function<uint32_t()> m_clock;
    std::unordered_map<int, CSoundObject> m_objects;
    int m_nextHandle = 1;
    int m_masterVolume = 1000;
    bool m_muted = false;
    TFinished m_finished;
    std::vector<int> m_justFinished;
};

} // namespace orvinta
