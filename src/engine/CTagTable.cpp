/*
 * Keeps handlers by tag name, and Find looks names up by string_view through the transparent hash
 * without building a string.
 */
#include "engine/CTagTable.h"

namespace orvinta {

void CTagTable::Add(std::string name, THandler handler) {
    m_handlers.insert_or_assign(std::move(name), std::move(handler));
}

const CTagTable::THandler* CTagTable::Find(std::string_view name) const {
    auto it = m_handlers.find(name);
    return it == m_handlers.end() ? nullptr : &it->second;
}

} // namespace orvinta
