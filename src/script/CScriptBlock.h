#pragma once
// One scenario block: a tag name with its parameters, the file it came from and its source line. Text lines are
// blocks named "print" with the text in the parameter "data"; names beginning with the byte 0x0B are internal
// blocks the parser invents (the jump of compiled if/loop structures) and are never written by authors.
#include "save/ISerializable.h"

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <map> // parameters used to be a std::map; files that relied on this include keep compiling
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvinta {

class CScriptBlock : public ISerializable {
public:
    // Parameters ordered by the unsigned byte order of their names (std::string's ordering); one value per name.
    // Held as one sorted array rather than a tree: a block has a handful of parameters, so a block costs one
    // allocation for all of them (none when it has none), and lookups are a binary search over adjacent entries.
    // The interface is the subset of std::map's that the code uses, with string_view lookups.
    class CParameters {
    public:
        using value_type = std::pair<std::string, std::string>;
        using TEntries = std::vector<value_type>;
        using iterator = TEntries::iterator;
        using const_iterator = TEntries::const_iterator;

        CParameters() = default;
        // As std::map: entries are sorted, and of repeated names the first one is kept.
        CParameters(std::initializer_list<value_type> entries);

        iterator begin() { return m_entries.begin(); }
        iterator end() { return m_entries.end(); }
        const_iterator begin() const { return m_entries.begin(); }
        const_iterator end() const { return m_entries.end(); }
        size_t size() const { return m_entries.size(); }
        bool empty() const { return m_entries.empty(); }
        void clear() { m_entries.clear(); }
        void reserve(size_t n) { m_entries.reserve(n); }

        iterator find(std::string_view key) {
            auto it = LowerBound(key);
            return it != m_entries.end() && it->first == key ? it : m_entries.end();
        }
        const_iterator find(std::string_view key) const {
            auto it = LowerBound(m_entries.begin(), m_entries.end(), key);
            return it != m_entries.end() && it->first == key ? it : m_entries.end();
        }
        bool contains(std::string_view key) const { return find(key) != end(); }
        size_t count(std::string_view key) const { return contains(key) ? 1 : 0; }

        // Stores the value under `key`, replacing an earlier one; true in .second when the name was new.
        template <class K, class V> std::pair<iterator, bool> insert_or_assign(K&& key, V&& value) {
            const std::string_view name(key);
            auto it = LowerBound(name);
            if (it != m_entries.end() && it->first == name) {
                it->second = std::forward<V>(value);
                return {it, false};
            }
            return {Insert(it, std::forward<K>(key), std::forward<V>(value)), true};
        }
        // Stores the value only when the name is new.
        template <class K, class V> std::pair<iterator, bool> emplace(K&& key, V&& value) {
            const std::string_view name(key);
            auto it = LowerBound(name);
            if (it != m_entries.end() && it->first == name)
                return {it, false};
            return {Insert(it, std::forward<K>(key), std::forward<V>(value)), true};
        }
        std::string& operator[](std::string_view key) { return emplace(key, std::string()).first->second; }
        iterator erase(const_iterator it) { return m_entries.erase(it); }
        size_t erase(std::string_view key) {
            auto it = find(key);
            if (it == m_entries.end())
                return 0;
            m_entries.erase(it);
            return 1;
        }

        // Moves the entries into a set whose storage holds exactly them (and room for `spare` more), leaving this
        // one empty with its storage kept for reuse: the parser collects each tag's parameters in one reused set and
        // hands out compact ones.
        CParameters TakeCompact(size_t spare = 0);

        bool operator==(const CParameters& other) const = default;

    private:
        // std::string's order (unsigned bytes, then length). Names mostly differ in their first byte, which is
        // compared inline before the full comparison.
        static bool Less(const std::string& a, std::string_view b) {
            if (!a.empty() && !b.empty() && a[0] != b[0])
                return static_cast<unsigned char>(a[0]) < static_cast<unsigned char>(b[0]);
            return std::string_view(a) < b;
        }
        iterator LowerBound(std::string_view key) { return LowerBound(m_entries.begin(), m_entries.end(), key); }
        template <class TIt> static TIt LowerBound(TIt first, TIt last, std::string_view key) {
            return std::lower_bound(first, last, key,
                                    [](const value_type& entry, std::string_view k) { return Less(entry.first, k); });
        }
        template <class K, class V> iterator Insert(iterator at, K&& key, V&& value) {
            return m_entries.emplace(at, std::string(std::forward<K>(key)), std::string(std::forward<V>(value)));
        }

        TEntries m_entries;
    };
    using TParameters = CParameters;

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
