/*
 * Writes and reads a caret as tagged fields; the wait flags, sound channel and video layer are not
 * stored.
 */
#include "engine/CCaret.h"

#include "save/CSerializer.h"

namespace orvinta {

void CCaret::ClearWait() {
    m_deadline = 0;
    m_timedWait = m_textWait = m_textWait2 = m_soundWait = m_videoWait = false;
}

void CCaret::Serialize(CSerializer& out) const {
    int32_t status = static_cast<int32_t>(m_status);
    int32_t previous = static_cast<int32_t>(m_previousStatus);
    // Example: a caret Waiting with a text flag is written as status 0 with previous Waiting; a
    // status above Waiting with no flag is written as its previous one.
    if (HasWaitFlag()) {
        previous = status;
        status = 0;
    } else if (status > static_cast<int32_t>(EStatus::Waiting)) {
        status = previous;
    }
    out.WriteInt(1, status);
    out.WriteInt(2, previous);
    out.WriteString(3, m_file);
    out.WriteInt(4, m_index);
    out.WriteObjectList(6, m_pending);
    out.WriteObject(8, m_block);
    out.WriteUInt(5, m_deadline);
}

void CCaret::Deserialize(CSerializer& in) {
    int32_t value = 0;
    // Each status is assigned only when ReadInt returns false; otherwise the current value stays.
    if (!in.ReadInt(1, value))
        m_status = static_cast<EStatus>(value);
    if (!in.ReadInt(2, value))
        m_previousStatus = static_cast<EStatus>(value);
    in.ReadString(3, m_file);
    in.ReadInt(4, m_index);
    in.ReadObjectList(6, m_pending);
    in.ReadObject(8, m_block);
    in.ReadUInt(5, m_deadline);
}

} // namespace orvinta
