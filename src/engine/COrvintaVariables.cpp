/*
 * Adds engine scope rules to the base variable store. Reads look in the top local frame before the
 * global map, writes are skipped when the value is unchanged, and erasing spares system names.
 * Each frame is a whole store of its own, held in a deque. Only the outermost store saves frames,
 * and every frame is flagged so it saves none.
 */
#include "engine/COrvintaVariables.h"

#include "save/CSerializer.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace orvinta {

namespace {

bool HasPrefix(std::string_view name, std::string_view prefix) {
    return name.substr(0, prefix.size()) == prefix;
}
// Both persistent prefixes need the dot, so "gx" or "g" alone is per-playthrough data.
bool IsPersistentScope(std::string_view name) {
    return HasPrefix(name, "g.") || HasPrefix(name, "s.");
}

} // namespace

CVariant* COrvintaVariables::Find(std::string_view name) {
    if (!m_frames.empty())
        if (CVariant* local = m_frames.back()->FindHere(name))
            return local;
    return FindHere(name);
}

int32_t COrvintaVariables::GetInt(std::string_view name) {
    const CVariant* variant = Find(name);
    return variant ? variant->GetInt() : 0;
}

const std::string& COrvintaVariables::GetString(std::string_view name) {
    const CVariant* variant = Find(name);
    return variant ? variant->GetString() : s_empty;
}

void COrvintaVariables::SetInt(std::string_view name, int32_t number) {
    // Only the global map is looked up, so a local of the same name is neither compared nor
    // written.
    CVariant* variant = FindHere(name);
    if (variant && variant->EqualsInt(number))
        return;
    if (HasPrefix(name, "g."))
        m_globalsChanged = true;
    (variant ? *variant : Obtain(name)).SetInt(number);
}

void COrvintaVariables::SetString(std::string_view name, std::string text) {
    CVariant* variant = FindHere(name);
    // An integer variable holding 5 that is written with "5" returns here and keeps its integer
    // kind.
    if (variant && variant->GetString() == text)
        return;
    if (HasPrefix(name, "g."))
        m_globalsChanged = true;
    (variant ? *variant : Obtain(name)).SetString(std::move(text));
}

void COrvintaVariables::Erase(std::string_view name) {
    // The empty name also removes the "g." variables, which ClearTransient keeps.
    if (name.empty())
        EraseIf([](const std::string& key) { return !HasPrefix(key, "s."); });
    else
        CVariables::Erase(name);
}

void COrvintaVariables::ClearTransient() {
    EraseIf([](const std::string& key) { return !IsPersistentScope(key); });
}

void COrvintaVariables::PushFrame() {
    m_frames.push_back(std::make_unique<COrvintaVariables>());
    m_frames.back()->m_isFrame = true;
}

void COrvintaVariables::PopFrame() {
    if (!m_frames.empty())
        m_frames.pop_back();
}

void COrvintaVariables::Serialize(CSerializer& out) const {
    const std::string& quotes = GetQuotes();
    out.WriteUInt(1, static_cast<uint32_t>(quotes.size()));
    for (char c : quotes)
        out.WriteByte(0, static_cast<uint8_t>(c));

    // In name order, so that equal stores give equal data.
    std::vector<std::pair<std::string_view, std::string_view>> saved;
    // The views point into m_map's names and the variants' cached text, and nothing changes either
    // before WriteStringMap reads them.
    for (const auto& [name, variant] : m_map)
        if (!IsPersistentScope(name) && !HasPrefix(name, "t."))
            saved.emplace_back(name, variant.GetString());
    std::sort(saved.begin(), saved.end());
    out.WriteStringMap(2, saved);

    if (!m_isFrame)
        out.WriteObjectList(3, m_frames);
}

void COrvintaVariables::Deserialize(CSerializer& in) {
    // Transient variables are dropped first so that names absent from the save do not survive the
    // load.
    ClearTransient();
    uint32_t count = 0;
    if (!in.ReadUInt(1, count)) {
        std::string quotes;
        uint8_t c = 0;
        for (uint32_t i = 0; i < count && !in.ReadByte(0, c); ++i)
            quotes.push_back(static_cast<char>(c));
        SetQuotes(std::move(quotes));
    }
    in.ReadStringPairs(2, [this](const std::string& name, const std::string& text) { SetString(name, text); });
    if (m_isFrame)
        return;
    std::deque<std::unique_ptr<COrvintaVariables>> frames;
    // The frames replace m_frames only when ReadObjects returns false; otherwise the current
    // frames stay.
    if (in.ReadObjects(3, [&frames](CSerializer& s) {
            auto frame = std::make_unique<COrvintaVariables>();
            frame->m_isFrame = true;
            frame->Deserialize(s);
            frames.push_back(std::move(frame));
        }))
        return;
    m_frames = std::move(frames);
}

} // namespace orvinta
