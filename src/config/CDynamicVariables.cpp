/*
 * Implements the registry as a lazily created singleton held in a unique_ptr, with typed readers
 * built on Find. Instance creates the registry without locking, so its first call must come before
 * any other thread reads.
 */
#include "config/CDynamicVariables.h"

namespace orvinta {

std::unique_ptr<CDynamicVariables> CDynamicVariables::s_instance;

CDynamicVariables& CDynamicVariables::Instance() {
    if (!s_instance)
        s_instance = std::make_unique<CDynamicVariables>();
    return *s_instance;
}

void CDynamicVariables::Destroy() {
    // References from earlier Instance() calls dangle after this.
    s_instance.reset();
}

void CDynamicVariables::SetValue(const std::string& key, TValue value) {
    // operator[] creates the entry or replaces it, so a key can change kind; later typed reads
    // must then use the new kind.
    m_values[key] = std::move(value);
}

bool CDynamicVariables::Has(const std::string& key) const {
    return m_values.find(key) != m_values.end();
}

void CDynamicVariables::Remove(const std::string& key) {
    m_values.erase(key);
}

const CDynamicVariables::TValue* CDynamicVariables::Find(const std::string& key) const {
    auto it = m_values.find(key);
    return it == m_values.end() ? nullptr : &it->second;
}

std::string CDynamicVariables::GetString(const std::string& key) const {
    const TValue* value = Find(key);
    // An absent key gives an empty string; a key holding another kind throws from std::get.
    return value ? std::get<std::string>(*value) : std::string();
}

int32_t CDynamicVariables::GetInt(const std::string& key) const {
    const TValue* value = Find(key);
    return value ? std::get<int32_t>(*value) : 0;
}

bool CDynamicVariables::GetBool(const std::string& key) const {
    const TValue* value = Find(key);
    return value ? std::get<bool>(*value) : false;
}

const CDynamicVariables::TStringMap& CDynamicVariables::GetStringMap(const std::string& key) const {
    // The function-local static lets an absent key return a reference that stays valid; every
    // missing key gets the same empty map.
    static const TStringMap s_empty;
    const TValue* value = Find(key);
    return value ? std::get<TStringMap>(*value) : s_empty;
}

} // namespace orvinta
