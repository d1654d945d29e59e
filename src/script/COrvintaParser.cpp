#include "script/COrvintaParser.h"

#include "config/CIni.h"
#include "fs/CPackFile.h"
#include "platform/HugePages.h"
#include "encoding/MessageText.h"
#include "script/ScriptMessages.h"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace orvinta {

namespace {
const std::string s_data = "data";
const std::string s_luaEnd = "[/lua]";
} // namespace

COrvintaParser::COrvintaParser(std::shared_ptr<const CIni> tagIni) : m_tagIni(std::move(tagIni)) {}

std::shared_ptr<const CIni> COrvintaParser::LoadTagIni(ETextMode mode) {
    CPackFile file;
    file.SetEncoding(mode);
    if (file.Open("tag.ini"))
        return nullptr;
    std::string text;
    char buffer[16384];
    while (size_t n = file.Read(buffer, sizeof buffer))
        text.append(buffer, n);
    auto ini = std::make_shared<CIni>(mode);
    ini->Parse(text);
    return ini;
}

void COrvintaParser::SetText(std::string_view text) {
    CScriptParser::SetText(text);
    // Nearly every block starts at a line feed, an '@' marker or a '[' tag opener, so counting those estimates the
    // block count closely (compiled jumps and insertions add a few; other marker bytes are rare). The estimate is
    // capped so that a text made of nothing but markers cannot reserve more than a small multiple of its own size; past
    // the cap the list simply grows. The count runs over 64-byte chunks of a fixed length so that the compiler turns it
    // into vector compares.
    const size_t length = static_cast<size_t>(m_end - m_start);
    size_t estimate = 1;
    const char* p = m_start;
    for (; p + 64 <= m_end; p += 64) {
        uint8_t n = 0;
        for (int i = 0; i < 64; ++i)
            n = static_cast<uint8_t>(n + ((p[i] == '\n') | (p[i] == '[') | (p[i] == '@')));
        estimate += n;
    }
    for (; p < m_end; ++p)
        estimate += (*p == '\n') | (*p == '[') | (*p == '@');
    estimate = std::min(estimate, length / 8 + 16);
    m_blocks.reserve(m_blocks.size() + estimate);
    AdviseHugePages(m_blocks.data(), m_blocks.capacity() * sizeof(CScriptBlock));
}

void COrvintaParser::Parse() {
    CScriptParser::Parse();
    // Structures left open at the end of the text: their jump targets would otherwise read as block 0 and send a
    // false condition back to the start of the file. Point them past the last block instead and say so.
    const int32_t end = Count();
    for (size_t i = 0; i < m_ifStack.size(); ++i) {
        AddMessage(m_ifLines[i], kMsgIfWithoutEndIf);
        if (m_ifStack[i] >= 0)
            SetTarget(m_ifStack[i], end);
        for (int32_t jump : m_pendingJumps[i])
            SetTarget(jump, end);
    }
    for (size_t i = 0; i < m_loopStack.size(); ++i) {
        AddMessage(m_loopLines[i], kMsgLoopWithoutEndLoop);
        SetTarget(m_loopStack[i], end);
    }
    m_ifStack.clear();
    m_ifLines.clear();
    m_pendingJumps.clear();
    m_loopStack.clear();
    m_loopLines.clear();
}

void COrvintaParser::ParseSnippet(std::string_view text) {
    if (m_inSnippet || text.empty())
        return;
    // The snippet may itself change the insertion texts (an insertion holding a preprocessor command), so it is
    // parsed from a copy.
    const std::string copy(text);
    const char* start = m_start;
    const char* cur = m_cur;
    const char* end = m_end;
    const char* chunk = m_chunkStart;
    const int32_t lineStart = m_lineStart;
    const int32_t line = m_line;
    m_inSnippet = true;
    m_start = copy.data();
    m_cur = m_start;
    m_end = m_start + copy.size();
    // An insertion is content inside the line: a letter in it is text, not a line tag.
    m_lineStart = 0;
    const size_t first = m_blocks.size();
    CScriptParser::Parse();
    m_inSnippet = false;
    // Blocks of an insertion belong to the line where it was inserted, whatever line feeds the insertion holds.
    for (size_t i = first; i < m_blocks.size(); ++i)
        if (m_blocks[i].GetLine() != 0)
            m_blocks[i].SetLine(line);
    m_start = start;
    m_cur = cur;
    m_end = end;
    m_chunkStart = chunk;
    m_lineStart = lineStart;
    // Line feeds inside the insertion are not source lines.
    m_line = line;
}

COrvintaParser::TBlocks COrvintaParser::TakeBlocks() {
    TBlocks out;
    out.reserve(m_blocks.size());
    for (CScriptBlock& block : m_blocks)
        out.push_back(std::make_shared<CScriptBlock>(std::move(block)));
    m_blocks.clear();
    return out;
}

CScriptBlock& COrvintaParser::Emit(const std::string& name, CScriptBlock::TParameters&& parameters, int32_t line) {
    return Emit(Intern(name), std::move(parameters), line);
}

CScriptBlock& COrvintaParser::Emit(const CScriptBlock::CSharedText& name, CScriptBlock::TParameters&& parameters,
                                   int32_t line) {
    // Filled in place: the block list is reserved, so this touches the new block's memory once.
    CScriptBlock& block = m_blocks.emplace_back();
    block.SetName(name);
    block.GetParameters() = std::move(parameters);
    block.SetLine(line);
    return block;
}

// A jump gets room for the target it receives later.
const CScriptBlock::CSharedText& COrvintaParser::Intern(const std::string& name) {
    const size_t n = name.size();
    const size_t slot =
        n == 0 ? 0 : (static_cast<uint8_t>(name[0]) * 5u + static_cast<uint8_t>(name[n - 1]) * 3u + n) & 255u;
    const CScriptBlock::CSharedText*& recent = m_recentNames[slot];
    if (recent && recent->Get() == name)
        return *recent;
    auto it = m_names.find(std::string_view(name));
    if (it == m_names.end())
        it = m_names.emplace(name, CScriptBlock::CSharedText(name)).first;
    recent = &it->second; // map nodes stay where they are
    return it->second;
}

void COrvintaParser::EmitGoto() {
    Emit(m_gotoName, CScriptBlock::TParameters::WithCapacity(1, &m_pool), 0);
}

void COrvintaParser::SetTarget(int32_t block, int32_t target) {
    if (block < 0 || block >= Count())
        return;
    char digits[16];
    const auto written = std::to_chars(digits, digits + sizeof digits, target);
    m_blocks[static_cast<size_t>(block)].GetParameters().insert_or_assign(
        CScriptBlock::s_indexName, std::string_view(digits, static_cast<size_t>(written.ptr - digits)));
}

void COrvintaParser::AddMessage(int32_t line, SMessageText message, const std::string& insert,
                                const SMessageText* tail) {
    // Shift_JIS scenarios get their messages in Shift_JIS; every other mode gets them as UTF-8.
    const ETextMode mode = m_mode == Sjis ? Sjis : Utf8;
    std::string text = "(";
    text += std::to_string(line);
    text += "): ";
    text += ToTextMode(message, mode);
    text += insert;
    if (tail)
        text += ToTextMode(*tail, mode);
    m_messages.push_back(std::move(text));
}

void COrvintaParser::OnMarker(char marker) {
    Emit(std::string(1, marker), {}, m_line);
}

void COrvintaParser::OnLineCommand(char lead, const std::string& name, const TArguments& arguments) {
    if (lead == '*') {
        m_labels.insert_or_assign(name, Count());
        return;
    }
    if (name.empty())
        return;
    CScriptBlock::TParameters parameters;
    if (!arguments.empty()) {
        if (!m_tagIni) {
            AddMessage(m_line, kMsgLineTagNoIni);
            return;
        }
        for (size_t i = 0; i < arguments.size(); ++i) {
            const std::string* key = m_tagIni->Find(name, std::to_string(i));
            if (!key || key->empty()) {
                AddMessage(m_line, kMsgLineTagNoSetting);
                return;
            }
            parameters.insert_or_assign(*key, arguments[i]);
        }
    }
    EmitTag(lead, 0, name, parameters);
}

void COrvintaParser::EmitTag(char, char, const std::string& name, CScriptBlock::TParameters& parameters) {
    if (!name.empty() && name[0] == '&')
        Preprocess(name, parameters);
    else
        CompileTag(name, parameters, m_line);
}

size_t COrvintaParser::ParameterRoom(const std::string& name) const {
    // if, elseif and loop blocks receive their jump target later, a lua block its script.
    const char first = name.empty() ? 0 : name[0];
    if (first != 'i' && first != 'e' && first != 'l')
        return 0;
    return name == "if" || name == "elseif" || name == "loop" || name == "lua" ? 1 : 0;
}

void COrvintaParser::CompileTag(const std::string& name, CScriptBlock::TParameters& parameters, int32_t line) {
    // Most tags are none of the structures below: one look at the first byte sends them straight out.
    const char first = name.empty() ? 0 : name[0];
    const std::string_view word(name);
    // if, elseif and loop blocks get room for the jump target they receive later.
    if (first != 'i' && first != 'e' && first != 'l' && first != '/') {
        Emit(name, parameters.TakeCompact(0, &m_pool), line);
    } else if (word == "if") {
        m_ifStack.push_back(Count());
        m_ifLines.push_back(line);
        m_pendingJumps.emplace_back();
        Emit(name, parameters.TakeCompact(1, &m_pool), line);
    } else if (word == "elseif") {
        if (m_ifStack.empty())
            return AddMessage(line, kMsgElseifWithoutIf);
        if (m_ifStack.back() < 0)
            return AddMessage(line, kMsgElseifAfterElse);
        m_pendingJumps.back().push_back(Count());
        EmitGoto();
        SetTarget(m_ifStack.back(), Count());
        m_ifStack.back() = Count();
        Emit(name, parameters.TakeCompact(1, &m_pool), line);
    } else if (word == "else") {
        if (m_ifStack.empty())
            return AddMessage(line, kMsgElseWithoutIf);
        if (m_ifStack.back() < 0)
            return AddMessage(line, kMsgElseAfterElse);
        m_pendingJumps.back().push_back(Count());
        EmitGoto();
        SetTarget(m_ifStack.back(), Count());
        m_ifStack.back() = -1;
    } else if (word == "/if") {
        if (m_ifStack.empty())
            return AddMessage(line, kMsgEndIfWithoutIf);
        if (m_ifStack.back() >= 0)
            SetTarget(m_ifStack.back(), Count());
        for (int32_t jump : m_pendingJumps.back())
            SetTarget(jump, Count());
        m_ifStack.pop_back();
        m_ifLines.pop_back();
        m_pendingJumps.pop_back();
    } else if (word == "loop") {
        m_loopStack.push_back(Count());
        m_loopLines.push_back(line);
        Emit(name, parameters.TakeCompact(1, &m_pool), line);
    } else if (word == "/loop") {
        if (m_loopStack.empty())
            return AddMessage(line, kMsgEndLoopWithoutLoop);
        EmitGoto();
        SetTarget(Count() - 1, m_loopStack.back());
        SetTarget(m_loopStack.back(), Count());
        m_loopStack.pop_back();
        m_loopLines.pop_back();
    } else if (word == "lua") {
        // The source up to "[/lua]" is the script, taken verbatim (comments and brackets included). Without the
        // closing tag the rest of the text is consumed and the block has no script.
        const char* begin = m_cur;
        while (m_cur < m_end) {
            if (*m_cur == '[' && static_cast<size_t>(m_end - m_cur) >= s_luaEnd.size() &&
                std::memcmp(m_cur, s_luaEnd.data(), s_luaEnd.size()) == 0) {
                parameters.insert_or_assign("script", std::string(begin, m_cur));
                m_cur += s_luaEnd.size();
                break;
            }
            if (*m_cur == '\n') {
                ++m_line;
                ++m_cur;
            } else {
                m_cur += CharAt(m_cur);
            }
        }
        Emit(name, parameters.TakeCompact(0, &m_pool), line);
    } else {
        Emit(name, parameters.TakeCompact(0, &m_pool), line);
    }
}

void COrvintaParser::Preprocess(const std::string& name, const CScriptBlock::TParameters& parameters) {
    auto get = [&](const char* key) -> const std::string* {
        auto it = parameters.find(std::string_view(key));
        return it == parameters.end() ? nullptr : &it->second;
    };
    if (name == "&linetag") {
        const std::string* allow = get("allow");
        const std::string* prefix = get("prefix");
        const bool allowed = allow && CIni::ToInt(*allow) != 0;
        if (allowed && prefix && !prefix->empty()) {
            m_lineCommandChars.Add((*prefix)[0]);
            m_lineCommands = false;
        } else {
            m_lineCommandChars = CByteSet(std::string_view("*"));
            m_lineCommands = allowed;
        }
    } else if (name == "&scpsupport") {
        const std::string* mode = get("mode");
        if (parameters.empty() || (mode && *mode == "init")) {
            m_autoInsert.clear();
        } else if (mode && (*mode == "add" || *mode == "addsp")) {
            const std::string* command = get("command");
            const std::string* character = get("char");
            std::string text;
            if (command && !command->empty() && (*command)[0] == '@') {
                text.push_back('@');
            } else {
                text.push_back('[');
                if (command)
                    text.append(*command);
                text.push_back(']');
            }
            m_autoInsert[character ? *character : std::string()] += text;
        } else {
            AddMessage(m_line, kMsgScpSupportMode);
        }
    } else if (name == "&autoinsert") {
        const std::string* target = get("target");
        const std::string* command = get("command");
        std::string text = command ? *command : std::string();
        if (!target)
            return;
        if (*target == "blankline")
            m_blankLineText = std::move(text);
        else if (*target == "linehead")
            m_lineHeadText = std::move(text);
        else if (*target == "lineend")
            m_lineEndText = std::move(text);
    } else {
        AddMessage(m_line, kMsgUnknownPreprocessorHead, name, &kMsgUnknownPreprocessorTail);
    }
}

void COrvintaParser::OnText(const std::string& text) {
    size_t n = 0;
    while (n < text.size() && text[n] == ' ')
        ++n;
    // The one entry is built in a reused scratch entry and moved into a pooled set.
    auto emit = [this](std::string_view data) {
        m_textEntry.first = s_data;
        m_textEntry.second.assign(data);
        Emit(m_printName, CScriptBlock::TParameters::FromUnsorted(&m_textEntry, 1, 0, &m_pool), m_line);
    };
    if (n == 0)
        return emit(text);
    if (n == text.size())
        return;
    // Leading spaces are dropped, except that an escaped space keeps itself and what follows: look at the source,
    // where the escape is still visible (filler there was cut out of the text).
    size_t spaces = 0;
    for (const char* p = m_chunkStart; p < m_end; ++p) {
        if (*p == ' ') {
            ++spaces;
        } else if (*p == '\t' || *p == '\r') {
            continue;
        } else {
            if (*p == m_escape && p + 1 < m_end && p[1] == ' ' && spaces < n)
                n = spaces;
            break;
        }
    }
    emit(std::string_view(text).substr(n));
}

void COrvintaParser::OnLineHead() {
    if (!m_inSnippet)
        ParseSnippet(m_lineHeadText);
}

void COrvintaParser::OnLineEnd(std::string_view last) {
    if (m_inSnippet)
        return;
    auto it = m_autoInsert.find(last);
    if (it == m_autoInsert.end())
        it = m_autoInsert.find(std::string_view());
    if (it != m_autoInsert.end())
        ParseSnippet(it->second);
    ParseSnippet(m_lineEndText);
}

void COrvintaParser::OnBlankLine() {
    if (!m_inSnippet)
        ParseSnippet(m_blankLineText);
}

} // namespace orvinta
