#pragma once
// One scenario block: a tag name with its parameters, the file it came from and its source line. Text lines are
// blocks named "print" with the text in the parameter "data"; names beginning with the byte 0x0B are internal
// blocks the parser invents (the jump of compiled if/loop structures) and are never written by authors.
#include "save/ISerializable.h"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace orvinta {

class CScriptBlock : public ISerializable {
public:
    // Parameters ordered by the unsigned byte order of their names (std::string's ordering); one value per name.
    // The transparent comparator lets callers look names up with string_view or literals without a copy.
    using TParameters = std::map<std::string, std::string, std::less<>>;

    // Name of the internal jump block and of the parameter holding a block index ("\x0Bgoto", "\x0Bindex").
    static const std::string s_gotoName;
    static const std::string s_indexName;
    static constexpr char s_internalLead = '\x0B';

    CScriptBlock() = default;
    explicit CScriptBlock(std::string name, TParameters parameters = {}, int32_t line = 0, std::string file = {});
    ~CScriptBlock() override = default;
    CScriptBlock(const CScriptBlock&) = default;
    CScriptBlock(CScriptBlock&&) noexcept = default;
    CScriptBlock& operator=(const CScriptBlock&) = default;
    CScriptBlock& operator=(CScriptBlock&&) noexcept = default;

    const std::string& GetName() const { return m_name; }
    void SetName(std::string name) { m_name = std::move(name); }
    // True for the blocks the parser invents (name starting with 0x0B).
    bool IsInternal() const { return !m_name.empty() && m_name[0] == s_internalLead; }

    const TParameters& GetParameters() const { return m_parameters; }
    TParameters& GetParameters() { return m_parameters; }
    // The value of a parameter; an absent parameter reads as the empty string.
    const std::string& GetParameter(std::string_view key) const;
    bool HasParameter(std::string_view key) const { return m_parameters.find(key) != m_parameters.end(); }
    // Stores a value, replacing an earlier one under the same name.
    void SetParameter(std::string_view key, std::string value);
    void RemoveParameter(std::string_view key);

    // Empty for blocks that come from the parser; the engine fills it for blocks it creates elsewhere.
    const std::string& GetFile() const { return m_file; }
    void SetFile(std::string file) { m_file = std::move(file); }
    // 1-based source line; 0 for blocks the parser invents.
    int32_t GetLine() const { return m_line; }
    void SetLine(int32_t line) { m_line = line; }

    // Log form: [name key="value" ...] in parameter order; quotes inside values are not escaped.
    std::string GetTagText() const;
    // Script-function form: name,key,value,... with every ',' inside a key or value written as "\,".
    std::string GetListText() const;

    // Serializer ids: 2 line, 3 name, 4 parameter count followed by the key/value pairs (no ids). The file is
    // not saved. Reading clears the parameters first and converts the old text-block form (id 1 holding 0, the
    // text in the name) into a "print" block with the text in "data".
    void Serialize(CSerializer& out) const override;
    void Deserialize(CSerializer& in) override;

    bool operator==(const CScriptBlock& other) const {
        return m_name == other.m_name && m_parameters == other.m_parameters && m_file == other.m_file &&
               m_line == other.m_line;
    }

private:
    std::string m_name;
    TParameters m_parameters;
    std::string m_file;
    int32_t m_line = 0;
};

} // namespace orvinta
