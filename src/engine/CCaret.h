#pragma once
// The execution position of the scenario plus its wait state. The call stack holds copies of carets (the return
// positions); save files store them.
#include <cstdint>
#include <deque>
#include <string>

#include "save/ISerializable.h"
#include "script/CScriptBlock.h"

namespace orvinta {

// Engine statuses. Values 10-12 and above 14 exist only when Lua stores them; the loop then ends the frame.
enum class EStatus : int {
    Running = 0,
    ClickWait = 1,
    TransWait = 2,
    Stopped = 3,
    Waiting = 4,
    Hidden = 5,
    Backlog = 6,
    VideoWait = 7,
    HttpWait = 8,
    DialogWait = 9,
    Halted = 13,
    Exit = 14,
};

class CCaret : public ISerializable {
public:
    CCaret() = default;
    // A caret at (file, index) with every other field cleared.
    CCaret(std::string file, int32_t index) : m_file(std::move(file)), m_index(index) {}

    bool HasWaitFlag() const { return m_timedWait || m_textWait || m_textWait2 || m_soundWait || m_videoWait; }
    // Clears the deadline and every wait flag (the state that `Running` leaves behind).
    void ClearWait();

    // Tagged fields: 1 status, 2 previous status, 3 file, 4 index, 6 pending blocks, 8 block, 5 deadline. A caret
    // caught in a flagged wait is stored as running (previous status = the waiting status) and a temporary status
    // above Waiting as its previous status, so loading never resumes into a wait whose cause is gone.
    void Serialize(CSerializer& out) const override;
    void Deserialize(CSerializer& in) override;

    std::string m_file;
    int32_t m_index = 0;
    uint32_t m_deadline = 0; // end of a timed wait or the moment automode proceeds; 0 = none
    bool m_timedWait = false;
    bool m_textWait = false;
    bool m_textWait2 = false;
    bool m_soundWait = false;
    std::string m_soundChannel;
    int32_t m_soundChannelId = 0;
    bool m_videoWait = false;
    std::string m_videoLayer;
    std::deque<CScriptBlock> m_pending; // run before the next block of the file
    CScriptBlock m_block;               // copy of the block at m_index, kept to find the position again on load
    EStatus m_status = EStatus::Running;
    EStatus m_previousStatus = EStatus::Running;
};

} // namespace orvinta
