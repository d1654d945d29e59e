/*
 * Decodes and encodes the precompiled scenario form with a bounds-checked cursor and matching put
 * helpers. Read walks the records in order, turning type 0 records into blocks and type 1 records
 * into label indexes. Write emits the same layout, so its output reads back to the same blocks and
 * labels.
 */
#include "engine/CPrecompiledScript.h"

#include <cstring>
#include <map>

namespace orvinta {

namespace {

class CReader {
public:
    CReader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}

    bool ReadInt(int32_t& value) {
        // m_pos never passes m_size, so the subtraction cannot wrap. The bytes 01 02 00 00 give
        // 0x0201, which is 513.
        if (m_size - m_pos < 4)
            return false;
        uint32_t v = uint32_t(m_data[m_pos]) | uint32_t(m_data[m_pos + 1]) << 8 | uint32_t(m_data[m_pos + 2]) << 16 |
                     uint32_t(m_data[m_pos + 3]) << 24;
        value = static_cast<int32_t>(v);
        m_pos += 4;
        return true;
    }

    bool ReadString(std::string& value) {
        int32_t length = 0;
        if (!ReadInt(length) || length < 0)
            return false;
        // L + 1 bytes follow; the text ends at the first zero byte among them.
        size_t stored = static_cast<size_t>(length) + 1;
        if (m_size - m_pos < stored)
            return false;
        const char* start = reinterpret_cast<const char*>(m_data + m_pos);
        // For L = 3 and the bytes "abc\0", value becomes "abc" and four bytes are consumed. A zero
        // earlier in the bytes shortens the text, but all L + 1 bytes are still skipped.
        value.assign(start, strnlen(start, stored));
        m_pos += stored;
        return true;
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
};

void PutInt(std::string& out, int32_t v) {
    uint32_t u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((u >> (8 * i)) & 0xFF));
}

void PutString(std::string& out, const std::string& s) {
    PutInt(out, static_cast<int32_t>(s.size()));
    out += s;
    out.push_back('\0');
}

} // namespace

bool CPrecompiledScript::IsPrecompiled(const uint8_t* data, size_t size) {
    // The version byte at index 3 is not examined.
    return size >= 5 && data[0] == 'O' && data[1] == 'S' && data[2] == 'B' && data[4] == 0;
}

CPrecompiledScript::CResult CPrecompiledScript::Read(const uint8_t* data, size_t size) {
    CResult result;
    if (size < 5) {
        result.m_complete = false;
        return result;
    }
    // Read skips the five header bytes without checking them.
    CReader in(data + 5, size - 5);
    int32_t count = 0;
    if (!in.ReadInt(count)) {
        result.m_complete = false;
        return result;
    }
    std::string text;
    // A negative count reads nothing and still reports complete, and bytes after the last counted
    // record are ignored.
    for (int32_t i = 0; i < count; ++i) {
        int32_t type = 0;
        if (!in.ReadInt(type) || !in.ReadString(text)) {
            result.m_complete = false;
            break;
        }
        if (type == 1) {
            // A label records the index the next block will take, and a later label of the same
            // name overwrites the earlier one.
            result.m_labels[text] = static_cast<int32_t>(result.m_blocks.size());
            continue;
        }
        // Other record types carry only the type and a string, and both have already been consumed
        // here.
        if (type != 0)
            continue;
        int32_t line = 0, pairs = 0;
        if (!in.ReadInt(line) || !in.ReadInt(pairs)) {
            result.m_complete = false;
            break;
        }
        CScriptBlock block(text, {}, line);
        std::string key, value;
        bool ok = true;
        for (int32_t p = 0; p < pairs; ++p) {
            if (!in.ReadString(key) || !in.ReadString(value)) {
                ok = false;
                break;
            }
            block.SetParameter(key, value);
        }
        if (!ok) {
            result.m_complete = false;
            break;
        }
        result.m_blocks.push_back(std::move(block));
    }
    return result;
}

std::string CPrecompiledScript::Write(const std::vector<CScriptBlock>& blocks,
                                      const std::vector<std::pair<std::string, int32_t>>& labels) {
    std::string out = std::string("OSB\x01", 4);
    out.push_back('\0');
    // Labels are emitted just before the block they point at (or at the end when they point past the last).
    std::multimap<int32_t, std::string> labelAt;
    // Labels at the same index keep their input order, because multimap inserts equal keys after
    // the existing ones.
    for (const auto& [name, index] : labels)
        labelAt.emplace(index, name);
    PutInt(out, static_cast<int32_t>(blocks.size() + labels.size()));
    // The loop runs one step past the last block so that labels pointing at blocks.size() are
    // written. For blocks A and B and a label "end" at 2, the records are A, B, then "end", with a
    // count of 3.
    for (size_t i = 0; i <= blocks.size(); ++i) {
        auto range = labelAt.equal_range(static_cast<int32_t>(i));
        for (auto it = range.first; it != range.second; ++it) {
            PutInt(out, 1);
            PutString(out, it->second);
        }
        if (i == blocks.size())
            break;
        const CScriptBlock& b = blocks[i];
        PutInt(out, 0);
        PutString(out, b.GetName());
        PutInt(out, b.GetLine());
        PutInt(out, static_cast<int32_t>(b.GetParameters().size()));
        for (const auto& [k, v] : b.GetParameters()) {
            PutString(out, k);
            PutString(out, v);
        }
    }
    return out;
}

} // namespace orvinta
