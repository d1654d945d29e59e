#pragma once
// The scenario tokenizer. It walks a byte string in the game's text encoding and calls overridable steps for
// markers, tags, line commands and text; subclasses turn those steps into blocks. Multi-byte characters are always
// stepped over whole, so their trail bytes (which in Shift_JIS may equal '[', '\\' or '@') never act as syntax.
#include "encoding/TextMode.h"
#include "script/CScriptBlock.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvinta {

class CScriptParser {
public:
    // A set of byte values, used for delimiters and syntax characters.
    class CByteSet {
    public:
        constexpr CByteSet() = default;
        constexpr CByteSet(std::string_view bytes) {
            for (char c : bytes)
                Add(c);
        }
        constexpr void Add(char c) { Add(static_cast<uint8_t>(c)); }
        constexpr void Add(uint8_t b) { m_words[b >> 6] |= uint64_t{1} << (b & 63); }
        constexpr void Clear() { m_words = {}; }
        constexpr bool Has(char c) const { return Has(static_cast<uint8_t>(c)); }
        constexpr bool Has(uint8_t b) const { return (m_words[b >> 6] >> (b & 63)) & 1; }
        constexpr CByteSet operator|(const CByteSet& other) const {
            CByteSet out;
            for (size_t i = 0; i < 4; ++i)
                out.m_words[i] = m_words[i] | other.m_words[i];
            return out;
        }

    private:
        std::array<uint64_t, 4> m_words{};
    };

    // Copies the process-wide text mode.
    CScriptParser();
    virtual ~CScriptParser() = default;
    CScriptParser(const CScriptParser&) = delete;
    CScriptParser& operator=(const CScriptParser&) = delete;

    // The text to parse, owned by the caller until parsing ends. It ends at its first zero byte or at its end.
    // Line 1, at line start.
    virtual void SetText(std::string_view text);
    virtual ETextMode GetEncoding() const { return m_mode; }
    virtual void SetEncoding(ETextMode mode);
    // Runs over the whole text, calling the steps below.
    virtual void Parse();

    int32_t GetLine() const { return m_line; }

protected:
    using TArguments = std::vector<std::string>;

    // Steps for subclasses; the base does nothing.
    virtual void OnMarker(char marker);
    virtual void OnLineCommand(char lead, const std::string& name, const TArguments& arguments);
    virtual void EmitTag(char open, char close, const std::string& name, CScriptBlock::TParameters& parameters);
    virtual void OnLineHead();
    virtual void OnText(const std::string& text);
    // `last` is the last character of the line's text (whole when multi-byte; empty for an empty text).
    virtual void OnLineEnd(std::string_view last);
    virtual void OnBlankLine();
    // Free places the parameter set of a tag named `name` gets beyond its parameters, for values a subclass adds
    // later (a compiled jump target); the base gives none.
    virtual size_t ParameterRoom(const std::string& name) const;

    // Reads a line command after its lead character (0 for a line starting with a letter).
    virtual void ReadLineCommand(char lead);
    // Reads a bracketed tag after its opening character.
    virtual void ReadTag(char open);
    // Reads one text chunk up to a marker, a tag opener, a line feed or the end.
    virtual void ReadText();
    // Skips TAB, CR, comments and (when asked) spaces and line feeds; true when anything was skipped.
    virtual bool SkipBlank(bool spaces, bool newlines);
    // Reads up to a delimiter (not consumed), dropping escape characters; comments and filler are kept.
    virtual void ReadRaw(const CByteSet& delimiters, std::string& out);
    // As ReadRaw, but filler or a comment also ends the token (and is skipped).
    virtual void ReadToken(const CByteSet& delimiters, std::string& out);

    // Syntax setup for subclasses; call RebuildTables afterwards.
    void RebuildTables();

    bool AtEnd() const { return m_cur >= m_end; }
    // Length of the character at `p`, never reaching past the end of the text or over a line feed.
    size_t CharAt(const char* p) const { return CharLengthIn(m_mode, p, m_end); }
    // Steps over one byte that is a line feed, counting it.
    void StepNewline() {
        ++m_cur;
        ++m_line;
        ++m_lineStart;
    }
    // Appends the character at m_cur (whole) to `out`, counting a line feed as a source line.
    void TakeChar(std::string& out);
    // Steps over bytes not in `stop` and over whole multi-byte characters whose lead byte is not in `breaks`, so
    // that a run of plain and multi-byte text is copied at once. Returns the start of the last character stepped
    // over, or null when nothing was.
    const char* SkipRun(const CByteSet& stop, const CByteSet& breaks) {
        const char* last = nullptr;
        while (m_cur < m_end) {
            const uint8_t b = static_cast<uint8_t>(*m_cur);
            if (!stop.Has(b)) {
                last = m_cur++;
            } else if (m_multiByte.Has(b) && !breaks.Has(b)) {
                last = m_cur;
                m_cur += CharAt(m_cur);
            } else {
                break;
            }
        }
        return last;
    }

    // Parser state. The text is [m_start, m_end).
    const char* m_start = nullptr;
    const char* m_cur = nullptr;
    const char* m_end = nullptr;
    int32_t m_line = 1;
    // Line feeds since the last character that was neither a line feed nor filler; at line start while non-zero.
    int32_t m_lineStart = 1;
    ETextMode m_mode;
    CByteSet m_markers;
    CByteSet m_lineCommandChars;
    std::array<char, 256> m_brackets{};
    std::vector<std::string> m_lineComments;
    std::vector<std::pair<std::string, std::string>> m_blockComments;
    bool m_lineCommands = true;
    char m_escape = '\\';
    bool m_inSnippet = false;
    // Start of the current text chunk in the source, for subclasses that look at the raw bytes.
    const char* m_chunkStart = nullptr;
    // Storage for the parameter sets handed out (they keep what they use alive after the parser is gone).
    CScriptBlock::TParameters::CPool m_pool;

private:
    bool SkipComment();
    bool IsMultiByteLead(uint8_t b) const { return m_multiByte.Has(b); }

    // Bytes that may start filler or a comment, multi-byte lead bytes, and the bytes that stop a text run.
    CByteSet m_blankStart;
    CByteSet m_multiByte;
    CByteSet m_textStop;
    CByteSet m_rawStop;
    CByteSet m_tokenStop;
    std::string m_text;
    std::vector<CScriptBlock::TParameters::value_type> m_tagScratch;
};

} // namespace orvinta
