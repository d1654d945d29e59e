#include "script/CScriptParser.h"

#include <cstring>

namespace orvinta {

namespace {
bool StartsWith(const char* p, const char* end, const std::string& s) {
    // The first byte alone rules out nearly every position.
    return static_cast<size_t>(end - p) >= s.size() && (s.empty() || *p == s[0]) &&
           std::memcmp(p, s.data(), s.size()) == 0;
}
bool IsAsciiLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
} // namespace

CScriptParser::CScriptParser() : m_mode(GetTextMode()) {
    m_markers.Add('@');
    m_lineCommandChars.Add('*');
    m_brackets[static_cast<uint8_t>('[')] = ']';
    m_lineComments = {"//", ";"};
    m_blockComments = {{"/*", "*/"}};
    RebuildTables();
}

void CScriptParser::SetText(std::string_view text) {
    // Editors that save UTF-8 often write a byte-order mark first; it is no text, and left in place it would keep
    // the first line from starting with a label or a line tag.
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);
    m_start = text.data();
    m_cur = m_start;
    const void* nul = text.empty() ? nullptr : std::memchr(text.data(), 0, text.size());
    m_end = nul ? static_cast<const char*>(nul) : text.data() + text.size();
    m_line = 1;
    m_lineStart = 1;
}

void CScriptParser::SetEncoding(ETextMode mode) {
    m_mode = mode;
    RebuildTables();
}

void CScriptParser::RebuildTables() {
    m_multiByte.Clear();
    for (int b = 0x80; b < 0x100; ++b)
        if (CharLength(m_mode, static_cast<uint8_t>(b)) > 1)
            m_multiByte.Add(static_cast<uint8_t>(b));
    m_blankStart = CByteSet(std::string_view("\t\r \n"));
    for (const auto& opener : m_lineComments)
        if (!opener.empty())
            m_blankStart.Add(opener[0]);
    for (const auto& pair : m_blockComments)
        if (!pair.first.empty())
            m_blankStart.Add(pair.first[0]);
    // A text run stops at anything that is syntax inside text; plain spaces are ordinary text.
    m_textStop = m_multiByte | m_markers;
    for (int b = 0; b < 0x100; ++b)
        if (m_brackets[b])
            m_textStop.Add(static_cast<uint8_t>(b));
    m_textStop.Add('\n');
    m_textStop.Add(m_escape);
    for (int b = 0; b < 0x100; ++b)
        if (b != ' ' && m_blankStart.Has(static_cast<uint8_t>(b)))
            m_textStop.Add(static_cast<uint8_t>(b));
    // Raw values stop at their delimiters and at escapes, line feeds and multi-byte characters; tokens also at filler
    // and comment openers.
    m_rawStop = m_multiByte;
    m_rawStop.Add(m_escape);
    m_rawStop.Add('\n');
    m_tokenStop = m_rawStop | m_blankStart;
}

void CScriptParser::OnMarker(char) {}
void CScriptParser::OnLineCommand(char, const std::string&, const TArguments&) {}
void CScriptParser::EmitTag(char, char, const std::string&, CScriptBlock::TParameters&) {}
void CScriptParser::OnLineHead() {}
void CScriptParser::OnText(const std::string&) {}
void CScriptParser::OnLineEnd(std::string_view) {}
void CScriptParser::OnBlankLine() {}
size_t CScriptParser::ParameterRoom(const std::string&) const {
    return 0;
}

void CScriptParser::TakeChar(std::string& out) {
    size_t n = CharAt(m_cur);
    if (*m_cur == '\n') {
        // A line feed taken as content (escaped or quoted) still counts as a source line, but it is not line
        // structure: it does not put the parser at line start.
        out += '\n';
        ++m_cur;
        ++m_line;
        return;
    }
    out.append(m_cur, n);
    m_cur += n;
}

bool CScriptParser::SkipComment() {
    for (const auto& opener : m_lineComments) {
        if (opener.empty() || !StartsWith(m_cur, m_end, opener))
            continue;
        // To the next line feed, which stays for the caller. No encoding has a line feed as a trail byte, so a plain
        // byte search finds the same place, and a broken lead byte at the end of a comment cannot eat the line feed.
        m_cur += opener.size();
        const void* lf = std::memchr(m_cur, '\n', static_cast<size_t>(m_end - m_cur));
        m_cur = lf ? static_cast<const char*>(lf) : m_end;
        return true;
    }
    for (const auto& [opener, closer] : m_blockComments) {
        if (opener.empty() || !StartsWith(m_cur, m_end, opener))
            continue;
        m_cur += opener.size();
        while (m_cur < m_end) {
            if (StartsWith(m_cur, m_end, closer) && !closer.empty()) {
                m_cur += closer.size();
                return true;
            }
            if (*m_cur == '\n')
                StepNewline();
            else
                m_cur += CharAt(m_cur);
        }
        return true; // an unclosed block comment runs to the end of the text
    }
    return false;
}

bool CScriptParser::SkipBlank(bool spaces, bool newlines) {
    bool skipped = false;
    while (m_cur < m_end) {
        char c = *m_cur;
        if (!m_blankStart.Has(c))
            break;
        if (c == '\t' || c == '\r') {
            ++m_cur;
        } else if (c == ' ') {
            if (!spaces)
                break;
            ++m_cur;
        } else if (c == '\n') {
            if (!newlines)
                break;
            StepNewline();
        } else if (!SkipComment()) {
            break;
        }
        skipped = true;
    }
    return skipped;
}

void CScriptParser::ReadRaw(const CByteSet& delimiters, std::string& out) {
    const CByteSet stop = delimiters | m_rawStop;
    while (m_cur < m_end) {
        const char* run = m_cur;
        SkipRun(stop, delimiters);
        out.append(run, static_cast<size_t>(m_cur - run));
        if (m_cur >= m_end || delimiters.Has(*m_cur))
            return;
        if (*m_cur == m_escape) {
            ++m_cur;
            if (m_cur >= m_end)
                return;
        }
        TakeChar(out);
    }
}

void CScriptParser::ReadToken(const CByteSet& delimiters, std::string& out) {
    const CByteSet stop = delimiters | m_tokenStop;
    const CByteSet breaks = delimiters | m_blankStart;
    while (m_cur < m_end) {
        const char* run = m_cur;
        SkipRun(stop, breaks);
        out.append(run, static_cast<size_t>(m_cur - run));
        if (m_cur >= m_end || delimiters.Has(*m_cur))
            return;
        if (m_blankStart.Has(*m_cur) && SkipBlank(false, false))
            return;
        if (*m_cur == m_escape) {
            ++m_cur;
            if (m_cur >= m_end)
                return;
        }
        TakeChar(out);
    }
}

void CScriptParser::Parse() {
    while (m_cur < m_end) {
        SkipBlank(false, false);
        if (m_cur >= m_end)
            break;
        char c = *m_cur;
        if (m_markers.Has(c)) {
            m_lineStart = 0;
            OnMarker(c);
            ++m_cur;
        } else if (char close = m_brackets[static_cast<uint8_t>(c)]) {
            (void)close;
            m_lineStart = 0;
            ++m_cur;
            ReadTag(c);
            // Line feeds inside a tag do not put the parser at line start.
            m_lineStart = 0;
        } else if (c == '\n') {
            if (m_lineStart)
                OnBlankLine();
            StepNewline();
        } else if (m_lineStart && c != m_escape && m_lineCommandChars.Has(c)) {
            m_lineStart = 0;
            ++m_cur;
            ReadLineCommand(c);
        } else if (m_lineStart && c != m_escape && m_lineCommands && (IsAsciiLetter(c) || c == '&')) {
            m_lineStart = 0;
            ReadLineCommand(0);
        } else {
            ReadText();
        }
    }
}

void CScriptParser::ReadLineCommand(char lead) {
    SkipBlank(true, false);
    std::string name;
    ReadToken(CByteSet(std::string_view(" \n")), name);
    TArguments arguments;
    // Trailing spaces (or a CR of a CRLF line) after the name are not an empty argument.
    while (m_cur < m_end && (*m_cur == ' ' || *m_cur == '\t' || *m_cur == '\r'))
        ++m_cur;
    if (m_cur < m_end && *m_cur != '\n') {
        static const CByteSet s_argumentEnd(std::string_view(",\r\n"));
        while (true) {
            std::string& argument = arguments.emplace_back();
            ReadRaw(s_argumentEnd, argument);
            if (m_cur >= m_end)
                break;
            char t = *m_cur;
            if (t == ',') {
                ++m_cur;
                continue;
            }
            // A CR is stepped over; the line feed stays for the main loop so the command keeps its own line.
            if (t != '\n')
                ++m_cur;
            break;
        }
    }
    OnLineCommand(lead, name, arguments);
}

void CScriptParser::ReadTag(char open) {
    const char close = m_brackets[static_cast<uint8_t>(open)];
    CByteSet nameEnd(std::string_view(" \n"));
    nameEnd.Add(close);
    CByteSet keyEnd = nameEnd;
    keyEnd.Add('=');
    static const CByteSet s_quoteEnd(std::string_view("\""));

    SkipBlank(true, false);
    std::string name;
    ReadToken(nameEnd, name);
    if (m_cur < m_end && *m_cur == close) {
        ++m_cur;
        if (!name.empty()) {
            CScriptBlock::TParameters parameters;
            EmitTag(open, close, name, parameters);
        }
        return;
    }
    // The parameters are read in source order into scratch entries whose strings keep their storage from tag to
    // tag, then sorted into the tag's set in one allocation. Nothing is called back while they are read, so the
    // scratch is free again before the tag is handed on.
    size_t count = 0;
    int positional = 0;
    while (true) {
        SkipBlank(true, true);
        if (m_cur >= m_end)
            return; // unterminated: the tag is dropped
        if (*m_cur == close) {
            ++m_cur;
            break;
        }
        if (count == m_tagScratch.size())
            m_tagScratch.emplace_back();
        auto& [key, value] = m_tagScratch[count];
        key.clear();
        ReadToken(keyEnd, key);
        SkipBlank(true, false);
        if (m_cur < m_end && *m_cur == '=') {
            ++m_cur;
            SkipBlank(true, false);
            value.clear();
            if (m_cur < m_end && *m_cur == '"') {
                ++m_cur;
                ReadRaw(s_quoteEnd, value);
                if (m_cur < m_end)
                    ++m_cur;
            } else {
                ReadToken(nameEnd, value);
            }
            count += !key.empty();
        } else if (!key.empty()) {
            // A word without '=' is a positional parameter named by its number.
            value.swap(key);
            key = std::to_string(positional++);
            ++count;
        }
    }
    CScriptBlock::TParameters parameters =
        CScriptBlock::TParameters::FromUnsorted(m_tagScratch.data(), count, ParameterRoom(name), &m_pool);
    EmitTag(open, close, name, parameters);
}

void CScriptParser::ReadText() {
    if (m_lineStart)
        OnLineHead();
    m_lineStart = 0;
    m_chunkStart = m_cur;
    m_text.clear();
    size_t lastLength = 0; // length of the last character appended to m_text
    while (true) {
        const char* run = m_cur;
        if (const char* last = SkipRun(m_textStop, CByteSet())) {
            m_text.append(run, static_cast<size_t>(m_cur - run));
            lastLength = static_cast<size_t>(m_cur - last);
        }
        if (m_cur >= m_end) {
            OnText(m_text);
            return;
        }
        // The run stopped at syntax: multi-byte characters are part of runs.
        const char c = *m_cur;
        const uint8_t b = static_cast<uint8_t>(c);
        if (m_markers.Has(b) || m_brackets[b]) {
            OnText(m_text);
            return;
        } else if (c == '\n') {
            OnText(m_text);
            // The line-end hook may parse an insertion, which reuses m_text: keep the character apart.
            std::string last = m_text.substr(m_text.size() - lastLength);
            OnLineEnd(last);
            StepNewline();
            return;
        } else if (c == m_escape) {
            ++m_cur;
            if (m_cur < m_end) {
                size_t before = m_text.size();
                TakeChar(m_text);
                lastLength = m_text.size() - before;
            }
        } else if (!SkipBlank(false, false)) {
            m_text += c;
            ++m_cur;
            lastLength = 1;
        }
    }
}

} // namespace orvinta
