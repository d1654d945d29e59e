#include "script/CScriptBlock.h"

#include "save/CSerializer.h"

namespace orvinta {

const std::string CScriptBlock::s_gotoName = "\x0Bgoto";
const std::string CScriptBlock::s_indexName = "\x0Bindex";

CScriptBlock::CParameters::CParameters(std::initializer_list<value_type> entries) {
    m_entries.reserve(entries.size());
    for (const value_type& entry : entries)
        emplace(entry.first, entry.second);
}

CScriptBlock::CParameters CScriptBlock::CParameters::TakeCompact(size_t spare) {
    CParameters out;
    if (m_entries.size() + spare != 0)
        out.m_entries.reserve(m_entries.size() + spare);
    for (value_type& entry : m_entries)
        out.m_entries.push_back(std::move(entry));
    m_entries.clear();
    return out;
}

CScriptBlock::CScriptBlock(std::string name, TParameters parameters, int32_t line, std::string file)
    : m_name(std::move(name)), m_parameters(std::move(parameters)), m_file(std::move(file)), m_line(line) {}

const std::string& CScriptBlock::GetParameter(std::string_view key) const {
    static const std::string s_empty;
    auto it = m_parameters.find(key);
    return it == m_parameters.end() ? s_empty : it->second;
}

void CScriptBlock::SetParameter(std::string_view key, std::string value) {
    auto it = m_parameters.find(key);
    if (it != m_parameters.end())
        it->second = std::move(value);
    else
        m_parameters.emplace(std::string(key), std::move(value));
}

void CScriptBlock::RemoveParameter(std::string_view key) {
    auto it = m_parameters.find(key);
    if (it != m_parameters.end())
        m_parameters.erase(it);
}

std::string CScriptBlock::GetTagText() const {
    std::string out;
    out.reserve(m_name.size() + 2);
    out += '[';
    out += m_name;
    for (const auto& [key, value] : m_parameters) {
        out += ' ';
        out += key;
        out += "=\"";
        out += value;
        out += '"';
    }
    out += ']';
    return out;
}

namespace {
void AppendListItem(std::string& out, const std::string& item) {
    for (char c : item) {
        if (c == ',')
            out += '\\';
        out += c;
    }
}
} // namespace

std::string CScriptBlock::GetListText() const {
    std::string out = m_name;
    for (const auto& [key, value] : m_parameters) {
        out += ',';
        AppendListItem(out, key);
        out += ',';
        AppendListItem(out, value);
    }
    return out;
}

void CScriptBlock::Serialize(CSerializer& out) const {
    out.WriteInt(2, m_line);
    out.WriteString(3, m_name);
    out.WriteStringMap(4, m_parameters);
}

void CScriptBlock::Deserialize(CSerializer& in) {
    in.ReadInt(2, m_line);
    in.ReadString(3, m_name);
    m_parameters.clear();
    in.ReadStringPairs(4, [this](std::string key, std::string value) {
        m_parameters.insert_or_assign(std::move(key), std::move(value));
    });
    // Older versions wrote text blocks with a type field (id 1) of 0 and the text in the name.
    int32_t type = -1;
    if (!in.ReadInt(1, type) && type == 0) {
        m_parameters.insert_or_assign("data", std::move(m_name));
        m_name = "print";
    }
}

} // namespace orvinta
