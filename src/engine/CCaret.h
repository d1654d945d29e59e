#pragma once
// The execution position of the scenario plus its wait state. The call stack holds copies of carets (the return
// positions); save files store them.
#include <cstdint>
#include <deque>
#include <string>

#include "engine/EStatus.h"
#include "save/ISerializable.h"
#include "script/CScriptBlock.h"

namespace orvinta {

class CCaret : public ISerializable {
public:
    CCaret() = default;
    // A caret at (file, index) with every other field cleared.
    CCaret(std::string file, int32_t index) : m_file(std::move(file)), m_index(index) {}

    // ---- position ----
    const std::string& GetFile() const { return m_file; }
    // The name the file was found under (a script loaded as "foo" may be cached as "foo.iet").
    void SetFile(std::string file) { m_file = std::move(file); }
    // Index of the next block to execute in the file's block vector.
    int32_t GetIndex() const { return m_index; }
    void SetIndex(int32_t index) { m_index = index; }

    // ---- waits ----
    // End of a timed wait, or the moment automode proceeds; 0 = none.
    uint32_t GetDeadline() const { return m_deadline; }
    void SetDeadline(uint32_t deadline) { m_deadline = deadline; }
    void StartTimedWait(uint32_t deadline) {
        m_timedWait = true;
        m_deadline = deadline;
    }
    // Waits until the message layer has typed in (first) or its out-tweens have finished (second).
    void StartTextWait() { m_textWait = true; }
    void StartOutTextWait() { m_textWait2 = true; }
    void StartSoundWait(std::string channel, int32_t channelId) {
        m_soundWait = true;
        m_soundChannel = std::move(channel);
        m_soundChannelId = channelId;
    }
    void StartVideoWait(std::string layer) {
        m_videoWait = true;
        m_videoLayer = std::move(layer);
    }
    bool HasWaitFlag() const { return m_timedWait || m_textWait || m_textWait2 || m_soundWait || m_videoWait; }
    bool IsTimedWait() const { return m_timedWait; }
    bool IsTextWait() const { return m_textWait; }
    bool IsOutTextWait() const { return m_textWait2; }
    bool IsSoundWait() const { return m_soundWait; }
    bool IsVideoWait() const { return m_videoWait; }
    const std::string& GetSoundChannel() const { return m_soundChannel; }
    int32_t GetSoundChannelId() const { return m_soundChannelId; }
    const std::string& GetVideoLayer() const { return m_videoLayer; }
    // Clears the deadline and every wait flag (the state that `Running` leaves behind).
    void ClearWait();

    // ---- pending blocks: run before the next block of the file ----
    bool HasPending() const { return !m_pending.empty(); }
    const std::deque<CScriptBlock>& GetPending() const { return m_pending; }
    void PushPending(CScriptBlock block) { m_pending.push_back(std::move(block)); }
    // Removes and returns the first pending block; there must be one.
    CScriptBlock TakePending() {
        CScriptBlock block = std::move(m_pending.front());
        m_pending.pop_front();
        return block;
    }

    // ---- kept block: a copy of the block at the index, to find the position again on load ----
    const CScriptBlock& GetBlock() const { return m_block; }
    void SetBlock(CScriptBlock block) { m_block = std::move(block); }

    // ---- status ----
    EStatus GetStatus() const { return m_status; }
    EStatus GetPreviousStatus() const { return m_previousStatus; }
    // previous := current, current := status. The engine's SetStatus adds what a status change does.
    void EnterStatus(EStatus status) {
        m_previousStatus = m_status;
        m_status = status;
    }
    // current := previous (the end of a temporary status).
    void ReturnToPreviousStatus() { m_status = m_previousStatus; }
    // The status a temporary status returns to.
    void SetPreviousStatus(EStatus status) { m_previousStatus = status; }

    // Tagged fields: 1 status, 2 previous status, 3 file, 4 index, 6 pending blocks, 8 block, 5 deadline. A caret
    // caught in a flagged wait is stored as running (previous status = the waiting status) and a temporary status
    // above Waiting as its previous status, so loading never resumes into a wait whose cause is gone.
    void Serialize(CSerializer& out) const override;
    void Deserialize(CSerializer& in) override;

private:
    std::string m_file;
    int32_t m_index = 0;
    uint32_t m_deadline = 0;
    bool m_timedWait = false;
    bool m_textWait = false;
    bool m_textWait2 = false;
    bool m_soundWait = false;
    std::string m_soundChannel;
    int32_t m_soundChannelId = 0;
    bool m_videoWait = false;
    std::string m_videoLayer;
    std::deque<CScriptBlock> m_pending;
    CScriptBlock m_block;
    EStatus m_status = EStatus::Running;
    EStatus m_previousStatus = EStatus::Running;
};

} // namespace orvinta
