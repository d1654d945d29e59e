/*
 * Parses INI text into sections of trimmed key and value pairs. A byte-level state machine steps
 * over whole multi-byte characters in the current text mode, so trail bytes are never read as '[',
 * '=', ';' or '\\'. Entries before the first header go to the section with the empty name. The
 * typed getters look entries up through Find, and numbers go through ToInt, which saturates.
 */
#include "config/CIni.h"

#include <limits>

namespace orvinta {

namespace {

enum class EState { LineStart, Comment, SectionName, Key, Value };

// Only tab, LF, CR and space count; vertical tab and form feed survive Trim.
bool IsIniSpace(char c) {
    return c == '\t' || c == '\n' || c == '\r' || c == ' ';
}

std::string Trim(const std::string& s) {
    size_t begin = 0;
    size_t end = s.size();
    while (begin < end && IsIniSpace(s[begin]))
        ++begin;
    while (end > begin && IsIniSpace(s[end - 1]))
        --end;
    return s.substr(begin, end - begin);
}

} // namespace

CIni::CIni() : m_mode(GetTextMode()) {}

void CIni::Parse(std::string_view text) {
    m_sections.clear();
    // A byte-order mark written by an editor is no key: left in place it would swallow the first section header.
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);
    // Everything after the first NUL byte is ignored.
    const size_t zero = text.find('\0');
    if (zero != std::string_view::npos)
        text = text.substr(0, zero);

    EState state = EState::LineStart;
    std::string sectionName;
    TSection section;
    std::string key;
    std::string value;

    // Length of the character at i, cut at the end of the text and before a line feed.
    auto charAt = [&](size_t i) { return CharLengthAt(m_mode, text, i); };
    // Trimming happens when an entry is stored. A repeated key in one section keeps its last
    // value.
    auto storeEntry = [&]() {
        section[Trim(key)] = Trim(value);
        key.clear();
        value.clear();
    };

    size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        // In Comment state the length is fixed at 1, so comments are scanned byte by byte.
        const size_t len = state == EState::Comment ? 1 : charAt(i);
        if (len > 1) {
            // A multi-byte character is payload in every state; at line start it begins a key.
            std::string_view ch = text.substr(i, len);
            switch (state) {
            case EState::LineStart:
                key.assign(ch);
                state = EState::Key;
                break;
            case EState::Comment: // comments are skipped byte by byte (below)
                break;
            case EState::SectionName:
                sectionName.append(ch);
                break;
            case EState::Key:
                key.append(ch);
                break;
            case EState::Value:
                value.append(ch);
                break;
            }
            i += len;
            continue;
        }
        ++i;
        switch (state) {
        case EState::LineStart:
            if (IsIniSpace(c))
                break;
            if (c == ';') {
                state = EState::Comment;
            } else if (c == '[') {
                // Each '[' stores the section built so far under its name by assignment.
                // "[a]\nx=1\n[a]\ny=2" therefore leaves section a holding only y.
                m_sections[sectionName] = std::move(section);
                section.clear();
                sectionName.clear();
                state = EState::SectionName;
            } else {
                key.assign(1, c);
                state = EState::Key;
            }
            break;
        case EState::Comment:
            // Skipped byte by byte: no Shift_JIS or UTF-8 character has a LF as a trail byte, and a malformed lead
            // byte must not swallow the end of the comment line.
            if (c == '\n')
                state = EState::LineStart;
            break;
        case EState::SectionName:
        case EState::Key: {
            std::string& buffer = state == EState::Key ? key : sectionName;
            if (state == EState::SectionName && c == ']') {
                state = EState::LineStart;
            } else if (state == EState::Key && c == '=') {
                state = EState::Value;
            } else if (c == '\\') {
                if (i < text.size()) {
                    const size_t n = charAt(i);
                    buffer.append(text.substr(i, n));
                    i += n;
                }
            } else if (c != '\r') {
                buffer.push_back(c);
            }
            break;
        }
        case EState::Value:
            // A value ends at LF and CRs are dropped, so CRLF lines work. Values have no escapes:
            // '\\' and ';' stay in them literally.
            if (c == '\n') {
                storeEntry();
                state = EState::LineStart;
            } else if (c != '\r') {
                value.push_back(c);
            }
            break;
        }
    }
    // A last line without an LF is still stored; a key with no '=' at the end of the text gets an
    // empty value.
    if (state == EState::Key || state == EState::Value)
        storeEntry();
    // The final section is stored here. The empty-named section is always present, even when it
    // holds no entries.
    m_sections[sectionName] = std::move(section);
}

const std::string* CIni::Find(const std::string& section, const std::string& key) const {
    auto s = m_sections.find(section);
    if (s == m_sections.end())
        return nullptr;
    auto k = s->second.find(key);
    return k == s->second.end() ? nullptr : &k->second;
}

std::string CIni::GetString(const std::string& section, const std::string& key, const std::string& def) const {
    const std::string* value = Find(section, key);
    return value ? *value : def;
}

int32_t CIni::GetInt(const std::string& section, const std::string& key, int32_t def) const {
    const std::string* value = Find(section, key);
    // An empty value falls back to the default, just like a missing one. Text with no digits, such
    // as "abc", gives 0.
    return value && !value->empty() ? ToInt(*value) : def;
}

bool CIni::GetBool(const std::string& section, const std::string& key, bool def) const {
    const std::string* value = Find(section, key);
    // Any nonzero number is true; "yes" parses to 0 and so reads as false.
    return value && !value->empty() ? ToInt(*value) != 0 : def;
}

int32_t CIni::ToInt(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
    // The negative limit is one larger, so "-2147483648" comes out exact. "99999999999" clamps to
    // 2147483647, and "-99999999999" clamps to -2147483648. Parsing stops at the first non-digit,
    // so "12px" gives 12.
    const int64_t limit = negative ? kMax + 1 : kMax;
    int64_t result = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        result = result * 10 + (text[i] - '0');
        if (result > limit)
            result = limit; // saturate; keep consuming digits
    }
    return static_cast<int32_t>(negative ? -result : result);
}

} // namespace orvinta
