#pragma once
// Id-keyed serialisation over a CBinaryStream.
//
// Values are little-endian: 32-bit integers take 4 bytes, bytes and booleans 1, a string is a 32-bit length and its
// bytes, a container a 32-bit count and its elements. A field may be marked with an id (never 0); a reader seeks
// fields by id, so absent fields keep their defaults and unknown ones are skipped. Each object opens a frame that
// maps its ids to stream positions.
//
// Keyed layout (written, and read with ELayout::Keyed): all values from position 0 in writing order, then the frame
// table (frame count; per frame its start, its id count and the id/position pairs), then in the last 4 bytes the
// position of the frame table. Frames are listed in the order their objects were finished: a nested object before
// its parent, the root last.
//
// Inline layout (read only, ELayout::Inline): the stream starts with the root's id map (count and id/position
// pairs); every nested object starts with its end position, its id count and the pairs, all positions counted
// from the byte after the end-position field.
//
// Frames of the keyed layout record only their start, so two frames that start at the same position are either
// nested (an object whose first value is another object) or siblings (an object that wrote nothing, then the next
// one). Readers take them as nested, except that a hollow frame (no ids, and only hollow frames inside it) that
// finished before another frame at its start is a preceding sibling: a list element that wrote no fields. The writer
// keeps its own streams unambiguous within the layout: an object that begins where an object that wrote nothing
// began gets one unread filler byte first, and a hollow object at the very start of its parent carries the id
// s_hollowTag (mapped to its start), so that it reads as nested. s_hollowTag is therefore not a field id.
//
// Plain mode records and seeks no ids and has no frames: values are written and read strictly in order.
//
// Reading never trusts the data: positions and lengths past the end read nothing, counts are bounded by what the
// remaining bytes (or the recorded frames) can hold, and every container loop stops at the first element it cannot
// read.
#include "save/CBinaryStream.h"
#include "save/ISerializable.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_set>
#include <utility>
#include <vector>

namespace orvinta {

class CSerializer {
public:
    enum ELayout : int { Keyed = 0, Inline = 1 };

    // Marks a hollow object that sits at its parent's start (see above); never used for a field.
    static constexpr uint32_t s_hollowTag = 0xFFFFFFFF;

    // A writer; firstChunkSize is the stream's first chunk (a writer that knows its usual size passes it).
    explicit CSerializer(size_t firstChunkSize = CBinaryStream::s_minChunkSize);

    // Plain mode: set before writing or before Open.
    void SetPlain(bool plain) { m_plain = plain; }
    bool IsPlain() const { return m_plain; }

    // ---- writing ----

    // When id is not 0 the current frame maps id to the current position; when beginObject a new frame starting
    // here becomes current (close it with EndObject).
    void Mark(uint32_t id, bool beginObject = false);
    // Closes the current object (writing) or leaves it (reading; the inline layout moves to the object's end, the
    // keyed layout to the furthest point read inside it). The root frame is never closed this way.
    void EndObject();

    void WriteInt(uint32_t id, int32_t value) { WriteUInt(id, static_cast<uint32_t>(value)); }
    void WriteUInt(uint32_t id, uint32_t value);
    void WriteByte(uint32_t id, uint8_t value);
    void WriteBool(uint32_t id, bool value) { WriteByte(id, value ? 1 : 0); }
    void WriteString(uint32_t id, std::string_view value);
    void WriteBytes(const void* bytes, size_t n) { m_stream.Write(bytes, n); }
    // A map of strings: count, then per entry the key and the value (no ids), in the range's order.
    template <class TRange> void WriteStringMap(uint32_t id, const TRange& entries);
    void WriteObject(uint32_t id, const ISerializable& object);
    // A list of objects (or pointers to them): count, then each object framed.
    template <class TRange> void WriteObjectList(uint32_t id, const TRange& objects);
    // A map from string to object (or pointer): count, then per entry the key string and the framed object.
    template <class TRange> void WriteObjectMap(uint32_t id, const TRange& entries);

    // Finishes the root frame, appends the frame table and its position (not in plain mode) and returns the data.
    const CMemory& GetData();

    // ---- reading ----

    // Attaches block for reading in the given layout (ignored in plain mode). Returns true when the block is not a
    // valid stream of that layout; the serializer then reads every field as absent.
    [[nodiscard]] bool Open(CMemory block, ELayout layout = Keyed);

    // Returns true when id is not 0 and the current frame has no such id (the caller leaves the field untouched),
    // or when beginObject and no object can be entered there. Otherwise moves to the field and, when beginObject,
    // enters the object (leave it with EndObject).
    [[nodiscard]] bool Seek(uint32_t id, bool beginObject = false);

    // Typed reads return true when the field is absent or cannot be read whole; the target is then unchanged.
    bool ReadInt(uint32_t id, int32_t& value);
    bool ReadUInt(uint32_t id, uint32_t& value);
    bool ReadByte(uint32_t id, uint8_t& value);
    bool ReadBool(uint32_t id, bool& value);
    bool ReadString(uint32_t id, std::string& value);
    bool ReadBytes(void* bytes, size_t n);
    // Replaces map with the stored entries.
    bool ReadStringMap(uint32_t id, std::map<std::string, std::string>& map);
    // Calls onEntry(key, value) for each stored entry, in stored order.
    template <class F> bool ReadStringPairs(uint32_t id, F&& onEntry);
    bool ReadObject(uint32_t id, ISerializable& object);
    // Calls readElement(serializer) once per stored element, inside the element's frame; the callback creates the
    // element and deserializes it. Stops at the first element that cannot be entered or read.
    template <class F> bool ReadObjects(uint32_t id, F&& readElement);
    // As ReadObjects for maps: readElement(key, serializer).
    template <class F> bool ReadObjectMap(uint32_t id, F&& readElement);
    // Replaces a container of default-constructible ISerializable values with the stored list.
    template <class TContainer> bool ReadObjectList(uint32_t id, TContainer& objects);

    // True when any read so far ran past the end of the data.
    bool HasFailed() const { return m_shortReads != 0; }
    ELayout GetLayout() const { return m_layout; }
    CBinaryStream& GetStream() { return m_stream; }

private:
    using TIdMap = std::vector<std::pair<uint32_t, uint32_t>>;

    struct CWriteFrame {
        uint32_t start = 0;
        TIdMap ids;
        bool hollow = true; // no id marked and only hollow objects inside so far
    };

    struct CReadFrame {
        size_t start = 0;
        size_t end = 0;       // inline layout: the object's end
        size_t highWater = 0; // keyed layout: the furthest position read inside the object
        TIdMap ids;
        std::vector<uint32_t> children; // keyed layout: indices of nested frames, by start position
        size_t nextChild = 0;           // first child not yet entered
        bool entered = false;
        bool hollow = false; // no ids and only hollow frames inside
    };

    uint32_t WritePosition() const { return static_cast<uint32_t>(m_stream.GetSize()); }
    [[nodiscard]] bool ReadRaw(void* bytes, size_t n);
    [[nodiscard]] bool ReadU32(uint32_t& value);
    [[nodiscard]] bool ReadIdMap(TIdMap& ids, size_t base);
    [[nodiscard]] bool OpenKeyed();
    [[nodiscard]] bool OpenInline();
    [[nodiscard]] bool EnterKeyed(bool sequential);
    [[nodiscard]] bool EnterInline();
    size_t FindChild(const CReadFrame& frame, size_t position, bool exact) const;
    void MarkEntered(CReadFrame& frame, size_t child);
    void RealignKey(size_t keyStart);
    void ResetRead();
    void FinishFrame();

    template <class T> static const ISerializable& AsObject(const T& item) {
        if constexpr (std::is_base_of_v<ISerializable, T>)
            return item;
        else
            return *item;
    }

    CBinaryStream m_stream;
    ELayout m_layout = Keyed;
    bool m_plain = false;
    bool m_reading = false;
    size_t m_shortReads = 0;
    std::vector<CWriteFrame> m_writeStack;
    std::vector<CWriteFrame> m_finished;
    uint32_t m_lastFinishedStart = UINT32_MAX; // start of the object finished last (writing)
    std::vector<CReadFrame> m_frames;
    std::vector<size_t> m_readStack;
    std::unordered_set<size_t> m_enteredInline; // header positions of inline objects entered so far
};

template <class TRange> void CSerializer::WriteStringMap(uint32_t id, const TRange& entries) {
    Mark(id);
    const auto count = static_cast<uint32_t>(std::distance(std::begin(entries), std::end(entries)));
    WriteUInt(0, count);
    for (const auto& [key, value] : entries) {
        WriteString(0, key);
        WriteString(0, value);
    }
}

template <class TRange> void CSerializer::WriteObjectList(uint32_t id, const TRange& objects) {
    Mark(id);
    WriteUInt(0, static_cast<uint32_t>(std::distance(std::begin(objects), std::end(objects))));
    for (const auto& item : objects)
        WriteObject(0, AsObject(item));
}

template <class TRange> void CSerializer::WriteObjectMap(uint32_t id, const TRange& entries) {
    Mark(id);
    WriteUInt(0, static_cast<uint32_t>(std::distance(std::begin(entries), std::end(entries))));
    for (const auto& [key, item] : entries) {
        WriteString(0, key);
        WriteObject(0, AsObject(item));
    }
}

template <class F> bool CSerializer::ReadStringPairs(uint32_t id, F&& onEntry) {
    uint32_t count = 0;
    if (ReadUInt(id, count))
        return true;
    std::string key, value;
    for (uint32_t i = 0; i < count; ++i) {
        if (ReadString(0, key) || ReadString(0, value))
            break;
        onEntry(key, value);
    }
    return false;
}

template <class F> bool CSerializer::ReadObjects(uint32_t id, F&& readElement) {
    uint32_t count = 0;
    if (ReadUInt(id, count))
        return true;
    for (uint32_t i = 0; i < count; ++i) {
        const size_t before = m_stream.GetPosition();
        const size_t failures = m_shortReads;
        if (Seek(0, true))
            break;
        readElement(*this);
        EndObject();
        // A plain-mode element that read nothing could repeat a forged count forever.
        if (m_shortReads != failures || (m_plain && m_stream.GetPosition() == before))
            break;
    }
    return false;
}

template <class F> bool CSerializer::ReadObjectMap(uint32_t id, F&& readElement) {
    uint32_t count = 0;
    if (ReadUInt(id, count))
        return true;
    std::string key;
    for (uint32_t i = 0; i < count; ++i) {
        const size_t before = m_stream.GetPosition();
        const size_t failures = m_shortReads;
        const bool keyMissing = ReadString(0, key);
        if (!m_plain && m_layout == Keyed) {
            // The keyed layout does not record where an object ends: when the previous element held fields this
            // reader skipped, find the key again just before the next element's frame.
            if (keyMissing || FindChild(m_frames[m_readStack.back()], m_stream.GetPosition(), true) == SIZE_MAX) {
                m_shortReads = failures;
                RealignKey(before);
                if (ReadString(0, key))
                    break;
            }
        } else if (keyMissing) {
            break;
        }
        if (Seek(0, true))
            break;
        readElement(static_cast<const std::string&>(key), *this);
        EndObject();
        if (m_shortReads != failures || (m_plain && m_stream.GetPosition() == before))
            break;
    }
    return false;
}

template <class TContainer> bool CSerializer::ReadObjectList(uint32_t id, TContainer& objects) {
    TContainer read;
    if (ReadObjects(id, [&read](CSerializer& in) { read.emplace_back().Deserialize(in); }))
        return true;
    objects = std::move(read);
    return false;
}

} // namespace orvinta
