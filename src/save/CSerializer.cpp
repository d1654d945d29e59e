#include "save/CSerializer.h"

#include <algorithm>

namespace orvinta {

namespace {

void PutU32(uint8_t* out, uint32_t value) {
    out[0] = static_cast<uint8_t>(value);
    out[1] = static_cast<uint8_t>(value >> 8);
    out[2] = static_cast<uint8_t>(value >> 16);
    out[3] = static_cast<uint8_t>(value >> 24);
}

uint32_t GetU32(const uint8_t* in) {
    return static_cast<uint32_t>(in[0]) | static_cast<uint32_t>(in[1]) << 8 | static_cast<uint32_t>(in[2]) << 16 |
           static_cast<uint32_t>(in[3]) << 24;
}

constexpr size_t s_maxRealignedKey = 4096;

// The last entry for an id wins, as in a map that was assigned twice.
const std::pair<uint32_t, uint32_t>* FindId(const std::vector<std::pair<uint32_t, uint32_t>>& ids, uint32_t id) {
    for (auto it = ids.rbegin(); it != ids.rend(); ++it)
        if (it->first == id)
            return &*it;
    return nullptr;
}

} // namespace

CSerializer::CSerializer(size_t firstChunkSize) : m_stream(firstChunkSize) {
    m_writeStack.emplace_back();
}

// ---- writing ----

void CSerializer::Mark(uint32_t id, bool beginObject) {
    if (m_plain || m_reading)
        return;
    uint32_t position = WritePosition();
    // An object that begins where the object finished last began (that one wrote nothing) would share its frame
    // start, and a reader could not tell the two siblings from nested objects: one filler byte keeps them apart.
    if (beginObject && position == m_lastFinishedStart) {
        const uint8_t filler = 0;
        m_stream.Write(&filler, 1);
        ++position;
    }
    if (id != 0) {
        m_writeStack.back().ids.emplace_back(id, position);
        m_writeStack.back().hollow = false;
    }
    if (beginObject)
        m_writeStack.push_back({position, {}, true});
}

void CSerializer::FinishFrame() {
    CWriteFrame frame = std::move(m_writeStack.back());
    m_writeStack.pop_back();
    if (!m_writeStack.empty()) {
        CWriteFrame& parent = m_writeStack.back();
        // A hollow object at its parent's start would read as a sibling written before the parent: tag it.
        if (frame.hollow && frame.start == parent.start) {
            frame.ids.emplace_back(s_hollowTag, frame.start);
            frame.hollow = false;
        }
        parent.hollow = parent.hollow && frame.hollow;
    }
    m_lastFinishedStart = frame.start;
    m_finished.push_back(std::move(frame));
}

void CSerializer::WriteUInt(uint32_t id, uint32_t value) {
    Mark(id);
    uint8_t bytes[4];
    PutU32(bytes, value);
    m_stream.Write(bytes, 4);
}

void CSerializer::WriteByte(uint32_t id, uint8_t value) {
    Mark(id);
    m_stream.Write(&value, 1);
}

void CSerializer::WriteString(uint32_t id, std::string_view value) {
    WriteUInt(id, static_cast<uint32_t>(value.size()));
    m_stream.Write(value.data(), value.size());
}

void CSerializer::WriteObject(uint32_t id, const ISerializable& object) {
    Mark(id, true);
    object.Serialize(*this);
    EndObject();
}

const CMemory& CSerializer::GetData() {
    if (!m_plain && !m_reading) {
        while (!m_writeStack.empty())
            FinishFrame();
        const uint32_t tablePosition = WritePosition();
        WriteUInt(0, static_cast<uint32_t>(m_finished.size()));
        for (auto& frame : m_finished) {
            // One position per id (the last mark wins), in id order.
            std::stable_sort(frame.ids.begin(), frame.ids.end(),
                             [](const auto& a, const auto& b) { return a.first < b.first; });
            TIdMap unique;
            for (const auto& entry : frame.ids) {
                if (!unique.empty() && unique.back().first == entry.first)
                    unique.back() = entry;
                else
                    unique.push_back(entry);
            }
            WriteUInt(0, frame.start);
            WriteUInt(0, static_cast<uint32_t>(unique.size()));
            for (const auto& [id, position] : unique) {
                WriteUInt(0, id);
                WriteUInt(0, position);
            }
        }
        WriteUInt(0, tablePosition);
        m_finished.clear();
        m_reading = true; // the data is complete; further marks would not be recorded anywhere
        ResetRead();
    }
    return m_stream.GetData();
}

// ---- reading ----

void CSerializer::ResetRead() {
    m_frames.assign(1, CReadFrame{});
    m_frames[0].entered = true;
    m_readStack.assign(1, 0);
}

bool CSerializer::Open(CMemory block, ELayout layout) {
    m_reading = true;
    m_layout = layout;
    m_shortReads = 0;
    m_writeStack.clear();
    m_finished.clear();
    m_stream.Attach(std::move(block));
    m_enteredInline.clear();
    ResetRead();
    if (m_plain)
        return false;
    const bool failed = layout == Keyed ? OpenKeyed() : OpenInline();
    if (failed) {
        ResetRead();
        m_stream.SetPosition(0);
    }
    return failed;
}

bool CSerializer::ReadRaw(void* bytes, size_t n) {
    if (m_stream.Read(bytes, n) != n) {
        ++m_shortReads;
        return false;
    }
    if (!m_plain && m_layout == Keyed) {
        CReadFrame& frame = m_frames[m_readStack.back()];
        frame.highWater = std::max(frame.highWater, m_stream.GetPosition());
    }
    return true;
}

bool CSerializer::ReadU32(uint32_t& value) {
    uint8_t bytes[4];
    if (!ReadRaw(bytes, 4))
        return false;
    value = GetU32(bytes);
    return true;
}

bool CSerializer::ReadIdMap(TIdMap& ids, size_t base) {
    uint32_t count = 0;
    if (!ReadU32(count) || count > m_stream.GetRemaining() / 8)
        return false;
    ids.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t id = 0, position = 0;
        if (!ReadU32(id) || !ReadU32(position))
            return false;
        ids.emplace_back(id, static_cast<uint32_t>(std::min<size_t>(base + position, UINT32_MAX)));
    }
    return true;
}

bool CSerializer::OpenKeyed() {
    const size_t size = m_stream.GetRemaining();
    if (size < 4)
        return true;
    m_stream.SetPosition(size - 4);
    uint32_t tablePosition = 0;
    if (!ReadU32(tablePosition) || tablePosition > size - 4)
        return true;
    m_stream.SetPosition(tablePosition);
    uint32_t count = 0;
    // Every frame takes at least 8 bytes of the table, which ends where the table position starts.
    if (!ReadU32(count) || count == 0 || m_stream.GetPosition() > size - 4 ||
        count > (size - 4 - m_stream.GetPosition()) / 8)
        return true;
    std::vector<CReadFrame> frames(count);
    for (auto& frame : frames) {
        uint32_t start = 0;
        if (!ReadU32(start) || !ReadIdMap(frame.ids, 0))
            return true;
        frame.start = frame.highWater = start;
    }
    // The table lists frames as their objects finished (post-order), so the frames finished earlier that start at
    // or after a frame's start are nested in it. Rebuild the tree; the last frame is the root.
    // Of the earlier frames at the same start, at most one is a direct child (the object's first value; others at
    // that start are nested in it already). A hollow one is not: it is a sibling that wrote nothing before this
    // frame began (writers tag hollow objects that really sit at their parent's start).
    std::vector<uint32_t> open;
    for (uint32_t i = 0; i < count; ++i) {
        CReadFrame& frame = frames[i];
        std::vector<uint32_t>& children = frame.children;
        bool sameStartAdopted = false;
        while (!open.empty() && frames[open.back()].start >= frame.start) {
            const CReadFrame& top = frames[open.back()];
            // The root (last) has nothing before it: everything still open is inside it.
            if (top.start == frame.start && i + 1 < count) {
                if (sameStartAdopted || top.hollow)
                    break;
                sameStartAdopted = true;
            }
            children.push_back(open.back());
            open.pop_back();
        }
        std::reverse(children.begin(), children.end());
        frame.hollow = frame.ids.empty() &&
                       std::all_of(children.begin(), children.end(), [&](uint32_t c) { return frames[c].hollow; });
        open.push_back(i);
    }
    m_frames = std::move(frames);
    m_frames.back().entered = true;
    m_readStack.assign(1, count - 1);
    m_stream.SetPosition(0);
    return false;
}

bool CSerializer::OpenInline() {
    m_stream.SetPosition(0);
    return !ReadIdMap(m_frames[0].ids, 0);
}

bool CSerializer::Seek(uint32_t id, bool beginObject) {
    if (m_plain)
        return false;
    if (!m_reading)
        return true;
    if (id != 0) {
        const auto* entry = FindId(m_frames[m_readStack.back()].ids, id);
        if (!entry)
            return true;
        m_stream.SetPosition(entry->second);
    }
    if (!beginObject)
        return false;
    return m_layout == Keyed ? EnterKeyed(id == 0) : EnterInline();
}

// Index of the first child not yet entered that starts exactly at position (exact) or at or after it; SIZE_MAX when
// there is none.
size_t CSerializer::FindChild(const CReadFrame& frame, size_t position, bool exact) const {
    const auto& children = frame.children;
    auto it = std::lower_bound(children.begin() + static_cast<std::ptrdiff_t>(frame.nextChild), children.end(),
                               position, [this](uint32_t child, size_t pos) { return m_frames[child].start < pos; });
    for (; it != children.end(); ++it) {
        const CReadFrame& child = m_frames[*it];
        if (exact && child.start != position)
            break;
        if (!child.entered)
            return static_cast<size_t>(it - children.begin());
    }
    return SIZE_MAX;
}

void CSerializer::MarkEntered(CReadFrame& frame, size_t child) {
    m_frames[frame.children[child]].entered = true;
    while (frame.nextChild < frame.children.size() && m_frames[frame.children[frame.nextChild]].entered)
        ++frame.nextChild;
}

bool CSerializer::EnterKeyed(bool sequential) {
    const size_t parentIndex = m_readStack.back();
    const size_t position = m_stream.GetPosition();
    size_t child = FindChild(m_frames[parentIndex], position, true);
    // An element read in sequence may sit after bytes of an earlier element that this reader did not read.
    if (child == SIZE_MAX && sequential)
        child = FindChild(m_frames[parentIndex], position, false);
    if (child == SIZE_MAX)
        return true;
    const uint32_t index = m_frames[parentIndex].children[child];
    MarkEntered(m_frames[parentIndex], child);
    m_readStack.push_back(index);
    m_frames[index].highWater = m_frames[index].start;
    m_stream.SetPosition(m_frames[index].start);
    return false;
}

bool CSerializer::EnterInline() {
    // Each object is entered at most once per stream: forged id maps that point many lists at the same bytes would
    // otherwise multiply the work with every level of nesting.
    if (!m_enteredInline.insert(m_stream.GetPosition()).second)
        return true;
    uint32_t end = 0;
    if (!ReadU32(end))
        return true;
    CReadFrame frame;
    const size_t base = m_stream.GetPosition();
    if (!ReadIdMap(frame.ids, base))
        return true;
    // An end before the header would let a forged list revisit the same bytes forever.
    frame.start = base;
    frame.end = std::max(base + end, m_stream.GetPosition());
    m_frames.push_back(std::move(frame));
    m_readStack.push_back(m_frames.size() - 1);
    return false;
}

void CSerializer::EndObject() {
    if (m_plain)
        return;
    if (!m_reading) {
        if (m_writeStack.size() > 1)
            FinishFrame();
        return;
    }
    if (m_readStack.size() <= 1)
        return;
    const size_t index = m_readStack.back();
    m_readStack.pop_back();
    if (m_layout == Inline) {
        const size_t end = m_frames[index].end;
        if (index + 1 == m_frames.size())
            m_frames.pop_back();
        m_stream.SetPosition(end);
        return;
    }
    // The keyed layout records no object ends: continue after the furthest byte read inside the object.
    const size_t end = std::max(m_frames[index].highWater, m_stream.GetPosition());
    CReadFrame& parent = m_frames[m_readStack.back()];
    parent.highWater = std::max(parent.highWater, end);
    m_stream.SetPosition(end);
}

void CSerializer::RealignKey(size_t keyStart) {
    const size_t child = FindChild(m_frames[m_readStack.back()], keyStart, false);
    if (child == SIZE_MAX) {
        m_stream.SetPosition(keyStart);
        return;
    }
    const size_t frameStart = m_frames[m_frames[m_readStack.back()].children[child]].start;
    const CMemory& data = m_stream.GetData();
    if (frameStart > data.GetSize()) { // a forged frame start; nothing to find
        m_stream.SetPosition(keyStart);
        return;
    }
    // The key string ends where the element's frame starts: its length field sits 4 + length bytes before it. Keys
    // are short names; the search stops at s_maxRealignedKey so that forged data cannot make it quadratic.
    for (size_t length = 0; keyStart + 4 + length <= frameStart && length <= s_maxRealignedKey; ++length) {
        const size_t at = frameStart - 4 - length;
        if (GetU32(data.GetData() + at) == length) {
            m_stream.SetPosition(at);
            return;
        }
    }
    m_stream.SetPosition(keyStart);
}

bool CSerializer::ReadUInt(uint32_t id, uint32_t& value) {
    if (Seek(id))
        return true;
    return !ReadU32(value);
}

bool CSerializer::ReadInt(uint32_t id, int32_t& value) {
    uint32_t raw = 0;
    if (ReadUInt(id, raw))
        return true;
    value = static_cast<int32_t>(raw);
    return false;
}

bool CSerializer::ReadByte(uint32_t id, uint8_t& value) {
    if (Seek(id))
        return true;
    return !ReadRaw(&value, 1);
}

bool CSerializer::ReadBool(uint32_t id, bool& value) {
    uint8_t raw = 0;
    if (ReadByte(id, raw))
        return true;
    value = raw != 0;
    return false;
}

bool CSerializer::ReadString(uint32_t id, std::string& value) {
    if (Seek(id))
        return true;
    const size_t start = m_stream.GetPosition();
    uint32_t length = 0;
    if (!ReadU32(length))
        return true;
    if (length > m_stream.GetRemaining()) {
        ++m_shortReads;
        m_stream.SetPosition(start);
        return true;
    }
    std::string text(length, '\0');
    if (!ReadRaw(text.data(), length))
        return true;
    value = std::move(text);
    return false;
}

bool CSerializer::ReadBytes(void* bytes, size_t n) {
    return !ReadRaw(bytes, n);
}

bool CSerializer::ReadStringMap(uint32_t id, std::map<std::string, std::string>& map) {
    std::map<std::string, std::string> read;
    if (ReadStringPairs(id, [&read](const std::string& k, const std::string& v) { read[k] = v; }))
        return true;
    map = std::move(read);
    return false;
}

bool CSerializer::ReadObject(uint32_t id, ISerializable& object) {
    if (Seek(id, true))
        return true;
    object.Deserialize(*this);
    EndObject();
    return false;
}

} // namespace orvinta
