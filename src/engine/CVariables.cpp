/*
 * Backs every lookup with one hash map. The Get methods go through the virtual Find and the Set
 * methods through Obtain, so an override of Find changes reads only.
 */
#include "engine/CVariables.h"

namespace orvinta {

const std::string CVariables::s_empty;

CVariant* CVariables::Find(std::string_view name) {
    return FindHere(name);
}

int32_t CVariables::GetInt(std::string_view name) {
    const CVariant* variant = Find(name);
    return variant ? variant->GetInt() : 0;
}

const std::string& CVariables::GetString(std::string_view name) {
    const CVariant* variant = Find(name);
    return variant ? variant->GetString() : s_empty;
}

CVariant& CVariables::Obtain(std::string_view name) {
    if (CVariant* variant = FindHere(name))
        return *variant;
    // try_emplace default-constructs the variant, which is an integer 0, for a new name.
    return m_map.try_emplace(std::string(name)).first->second;
}

void CVariables::SetInt(std::string_view name, int32_t number) {
    Obtain(name).SetInt(number);
}

void CVariables::SetString(std::string_view name, std::string text) {
    Obtain(name).SetString(std::move(text));
}

void CVariables::Erase(std::string_view name) {
    if (name.empty()) {
        m_map.clear();
        return;
    }
    if (const auto it = m_map.find(name); it != m_map.end()) {
        m_map.erase(it);
        return;
    }
    // Erase("a") with no "a" removes "a.0" and "a.x.y" but keeps "ab.0".
    EraseIf([name](const std::string& key) {
        return key.size() > name.size() && key[name.size()] == '.' && key.compare(0, name.size(), name) == 0;
    });
}

} // namespace orvinta
