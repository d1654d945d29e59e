#pragma once
// The engine's scenario parser: turns one scenario file into a flat block list and a label table. Control
// structures are compiled here into internal jump blocks, so the engine never scans the source. Tags whose names
// start with '&' are preprocessor commands that change how the rest of the same file is parsed (line tags,
// automatic insertions at line heads, line ends and blank lines).
#include "script/CScriptParser.h"

#include <array>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace orvinta {

class CIni;
struct SMessageText;

class COrvintaParser : public CScriptParser {
public:
    using TBlocks = std::vector<std::shared_ptr<CScriptBlock>>;
    using TBlockValues = std::vector<CScriptBlock>;
    using TLabels = std::map<std::string, int32_t>;

    // `tagIni` is the parsed tag.ini (line-tag parameter names); null when the game has none.
    explicit COrvintaParser(std::shared_ptr<const CIni> tagIni = nullptr);

    // Reads "tag.ini" from the game data (loose file or pack entry, no alias prefixes) in the given text mode;
    // null when the file does not exist. The loader reads it once per parse (or caches it) and passes it in.
    [[nodiscard]] static std::shared_ptr<const CIni> LoadTagIni(ETextMode mode);

    // Also reserves the block list for the text, so that large scenarios do not move their blocks while growing.
    void SetText(std::string_view text) override;

    // Parses `text` in place of the current text (position, end and line state are restored afterwards).
    // Used by the insertions; while a snippet is being parsed, further snippets are ignored.
    void ParseSnippet(std::string_view text);

    // Closes what the text left open. Runs at the end of Parse.
    void Parse() override;

    // The blocks in emission order; a block's index is its position. Held by value (one allocation less per
    // block than shared pointers, which matters for large scenarios); TakeBlocks hands them out as shared pointers
    // for callers that share them, TakeBlockValues without any copy.
    const TBlockValues& GetBlocks() const { return m_blocks; }
    TBlockValues TakeBlockValues() { return std::move(m_blocks); }
    TBlocks TakeBlocks();
    // Label name -> index of the block that follows the label.
    const TLabels& GetLabels() const { return m_labels; }
    // "(line): text" in the parser's encoding: Shift_JIS in Shift_JIS mode, UTF-8 otherwise.
    const std::vector<std::string>& GetMessages() const { return m_messages; }

protected:
    void OnMarker(char marker) override;
    void OnLineCommand(char lead, const std::string& name, const TArguments& arguments) override;
    void EmitTag(char open, char close, const std::string& name, CScriptBlock::TParameters& parameters) override;
    void OnLineHead() override;
    void OnText(const std::string& text) override;
    void OnLineEnd(std::string_view last) override;
    void OnBlankLine() override;
    size_t ParameterRoom(const std::string& name) const override;

private:
    CScriptBlock& Emit(const std::string& name, CScriptBlock::TParameters&& parameters, int32_t line);
    CScriptBlock& Emit(const CScriptBlock::CSharedText& name, CScriptBlock::TParameters&& parameters, int32_t line);
    // The one shared copy of a block name in this parse.
    const CScriptBlock::CSharedText& Intern(const std::string& name);
    void EmitGoto();
    void SetTarget(int32_t block, int32_t target);
    void CompileTag(const std::string& name, CScriptBlock::TParameters& parameters, int32_t line);
    void Preprocess(const std::string& name, const CScriptBlock::TParameters& parameters);
    void AddMessage(int32_t line, SMessageText message, const std::string& insert = {},
                    const SMessageText* tail = nullptr);
    int32_t Count() const { return static_cast<int32_t>(m_blocks.size()); }

    TBlockValues m_blocks;
    TLabels m_labels;
    std::vector<std::string> m_messages;

    // Preprocessor settings; they last to the end of the file.
    std::string m_blankLineText;
    std::string m_lineHeadText;
    std::string m_lineEndText;
    // Character (one, possibly multi-byte; "" = default entry) -> text inserted after a line ending with it.
    std::map<std::string, std::string, std::less<>> m_autoInsert;
    std::shared_ptr<const CIni> m_tagIni;

    // Open control structures: the if-stack holds the block whose jump target is still open (-1 after else),
    // with one list of pending jumps to the end of each open if; the loop stack holds open loop blocks.
    std::vector<int32_t> m_ifStack;
    std::vector<int32_t> m_ifLines;
    std::vector<std::vector<int32_t>> m_pendingJumps;
    std::vector<int32_t> m_loopStack;
    std::vector<int32_t> m_loopLines;
    CScriptBlock::TParameters::value_type m_textEntry;
    struct SNameHash {
        using is_transparent = void;
        size_t operator()(std::string_view name) const { return std::hash<std::string_view>()(name); }
    };
    std::unordered_map<std::string, CScriptBlock::CSharedText, SNameHash, std::equal_to<>> m_names;
    // Recently used names by a cheap hash of their first and last byte and length; hashing every name in full
    // costs more than the rest of emitting its block.
    std::array<const CScriptBlock::CSharedText*, 256> m_recentNames{};
    // The names of the blocks the parser makes itself.
    const CScriptBlock::CSharedText m_printName{"print"};
    const CScriptBlock::CSharedText m_gotoName{CScriptBlock::s_gotoName};
};

} // namespace orvinta
