#pragma once
// A store of named variants. Names are byte strings; a dotted name such as "a.0" is an ordinary name, and the
// dots only matter to Erase, which removes a whole dotted group when no variable of exactly that name exists.
#include "engine/CVariant.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace orvinta {

class CVariables {
public:
    struct CNameHash {
        using is_transparent = void;
        size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
    };
    using TMap = std::unordered_map<std::string, CVariant, CNameHash, std::equal_to<>>;

    CVariables() = default;
    virtual ~CVariables() = default;
    CVariables(const CVariables&) = delete;
    CVariables& operator=(const CVariables&) = delete;

    // The variable or null. The pointer stays valid until the variable is erased.
    virtual CVariant* Find(std::string_view name);
    // 0 / the empty string for an absent variable.
    virtual int32_t GetInt(std::string_view name);
    virtual const std::string& GetString(std::string_view name);
    // Create the variable when absent.
    virtual void SetInt(std::string_view name, int32_t number);
    virtual void SetString(std::string_view name, std::string text);
    // Empty name: every variable. A variable of exactly that name: only it. Otherwise every variable whose name
    // starts with name + "." (an array or a dotted group).
    virtual void Erase(std::string_view name);

    const TMap& GetMap() const { return m_map; }

protected:
    CVariant* FindHere(std::string_view name) {
        const auto it = m_map.find(name);
        return it == m_map.end() ? nullptr : &it->second;
    }
    CVariant& Obtain(std::string_view name);
    template <class F> void EraseIf(F&& predicate) {
        for (auto it = m_map.begin(); it != m_map.end();)
            it = predicate(it->first) ? m_map.erase(it) : std::next(it);
    }

    static const std::string s_empty;
    TMap m_map;
};

} // namespace orvinta
