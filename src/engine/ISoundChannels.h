#pragma once
// The music and sound-effect channel tables as the engine sees them. The media subsystem provides the real one;
// until then CNullSoundChannels has no channels.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace orvinta {

class ISoundChannels {
public:
    struct CChannelInfo {
        int m_id = 0;
        uint32_t m_startTime = 0; // clock value when the channel last started playing; 0 = never played
    };
    virtual ~ISoundChannels() = default;
    virtual void Update(uint32_t now) = 0;
    // The sound-effect channel of that name, or nothing when there is none.
    virtual std::optional<CChannelInfo> FindChannel(const std::string& name) const = 0;
    virtual bool IsPlaying(int channelId) const = 0;

    // What `get_sound_info` reports of a channel: its name (empty for the music), whether it plays, its tag gain
    // (0..1000) and its pan (-1000..1000).
    struct CChannelState {
        std::string m_id;
        bool m_playing = false;
        int m_gain = 1000;
        int m_pan = 0;
    };
    virtual CChannelState GetMusicState() const { return {}; }
    // The sound-effect channels in name order.
    virtual std::vector<CChannelState> GetEffectStates() const { return {}; }
    // Called on the engine thread with the channel name when an effect channel's sound has played to its end.
    using TFinishHandler = std::function<void(const std::string& channel)>;
    virtual void SetFinishHandler(TFinishHandler) {}
    // Holds every channel where it is (the avoid screen) and lets them go on.
    virtual void SetPaused(bool) {}

    // True while the sound-effect channel of that name plays (automode waits for its synchronised channels).
    bool IsChannelPlaying(const std::string& name) const {
        const std::optional<CChannelInfo> channel = FindChannel(name);
        return channel && IsPlaying(channel->m_id);
    }
};

class CNullSoundChannels final : public ISoundChannels {
public:
    void Update(uint32_t) override {}
    std::optional<CChannelInfo> FindChannel(const std::string&) const override { return std::nullopt; }
    bool IsPlaying(int) const override { return false; }
};

} // namespace orvinta
