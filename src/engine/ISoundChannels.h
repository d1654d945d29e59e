#pragma once
// The music and sound-effect channel tables as the engine sees them. The media subsystem provides the real one;
// until then CNullSoundChannels has no channels.
#include <cstdint>
#include <optional>
#include <string>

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
};

class CNullSoundChannels final : public ISoundChannels {
public:
    void Update(uint32_t) override {}
    std::optional<CChannelInfo> FindChannel(const std::string&) const override { return std::nullopt; }
    bool IsPlaying(int) const override { return false; }
};

} // namespace orvinta
