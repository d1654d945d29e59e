/*
 * Decides whether a numbered role fires this frame from its key set and wheel flags, rebinds
 * roles, and supplies the engine's default table and its save-data form. Bind and the default
 * table keep codes 136 and 137 out of the key sets as per-role flags.
 */
#include "input/CKeyConfig.h"

#include "input/CInputBase.h"
#include "save/CSerializer.h"

namespace orvinta {

bool CKeyConfig::IsRoleTriggered(int32_t role) {
    // Wheel flags are tested first; when a wheel notch decides, the key set is not scanned.
    bool triggered = (HasWheelUp(role) && m_input->IsDecide(keycode::kWheelUp)) ||
                     (HasWheelDown(role) && m_input->IsDecide(keycode::kWheelDown));
    auto it = m_keys.find(role);
    if (!triggered && it != m_keys.end()) {
        for (int32_t code : it->second) {
            if (m_input->IsDecide(code)) {
                triggered = true;
                break;
            }
        }
    }
    if (!triggered)
        return false;
    // Checked after any trigger, even by another key: with role 0's default {1, 13}, holding Alt
    // while Enter decides returns false even if the left button also decided.
    if (it != m_keys.end() && it->second.count(keycode::kEnter) && m_input->IsDown(keycode::kAlt) &&
        m_input->IsDecide(keycode::kEnter))
        return false;
    return true;
}

bool CKeyConfig::IsControlSkipDown() {
    // A fixed role number whose default set is 17 (Control) and 140 with no wheel flags; IsDown
    // makes it answer for as long as a key is held.
    constexpr int32_t role = 14;
    if (HasWheelUp(role) && m_input->IsDown(keycode::kWheelUp))
        return true;
    if (HasWheelDown(role) && m_input->IsDown(keycode::kWheelDown))
        return true;
    auto it = m_keys.find(role);
    if (it == m_keys.end())
        return false;
    for (int32_t code : it->second)
        if (m_input->IsDown(code))
            return true;
    return false;
}

void CKeyConfig::Bind(int32_t role, const std::set<int32_t>& codes) {
    // operator[] creates an empty entry for a new role, so after Bind the role always has a key
    // set, possibly empty.
    std::set<int32_t>& keys = m_keys[role];
    keys.clear();
    m_wheelUp[role] = false;
    m_wheelDown[role] = false;
    // Example: codes {38, 136} leave the key set {38} with wheel-up true and wheel-down false.
    for (int32_t code : codes) {
        if (code == keycode::kWheelUp)
            m_wheelUp[role] = true;
        else if (code == keycode::kWheelDown)
            m_wheelDown[role] = true;
        else
            keys.insert(code);
    }
}

COrvintaKeyConfig::COrvintaKeyConfig(CInputBase& input) : CKeyConfig(input) {
    // Codes 139, 140, 143 and 151-154 come from the touch front end (two- and three-finger touches, long press,
    // flicks up, right, down and left); no keyboard produces them.
    const std::set<int32_t> cancel = {2, 27, 139};
    const std::set<int32_t> any = {1, 2, 13, 16, 17, 27, 32, 38, 40, 65, 139, 140, 143, 151, 152, 153, 154};
    const std::set<int32_t> anyButLeft = {2, 16, 17, 27, 32, 38, 40, 65, 139, 140, 143, 151, 152, 153, 154};
    struct TDefault {
        int32_t role;
        std::set<int32_t> keys;
        bool up, down;
    };
    const TDefault defaults[] = {
        {0, {1, 13}, false, true},     {1, cancel, false, false},   {2, cancel, false, false},
        {3, {32, 154}, false, false},  {4, any, true, true},        {5, {38, 151}, true, false},
        {6, cancel, false, false},     {7, {38, 151}, true, false}, {8, {40, 153}, false, true},
        {9, {65, 143}, false, false},  {10, any, true, true},       {11, anyButLeft, true, false},
        {12, {16, 152}, false, false}, {13, any, true, true},       {14, {17, 140}, false, false},
        {15, {}, false, false},        {16, {}, false, false},
    };
    // Roles 15 and 16 get empty sets, so they still appear in m_keys and are written with a count
    // of 0.
    for (const TDefault& d : defaults) {
        m_keys[d.role] = d.keys;
        m_wheelUp[d.role] = d.up;
        m_wheelDown[d.role] = d.down;
    }
}

void COrvintaKeyConfig::Serialize(CSerializer& out) const {
    out.WriteInt(1, static_cast<int32_t>(m_keys.size()));
    for (const auto& [role, codes] : m_keys) {
        out.WriteInt(0, role);
        out.WriteInt(0, static_cast<int32_t>(codes.size()));
        for (int32_t code : codes)
            out.WriteInt(0, code);
    }
}

void COrvintaKeyConfig::Deserialize(CSerializer& in) {
    int32_t roles = 0;
    // A non-zero ReadInt return or a negative count ends the read before anything changes, so the
    // current bindings stay.
    if (in.ReadInt(1, roles) || roles < 0)
        return;
    TRoleKeys keys;
    for (int32_t r = 0; r < roles; ++r) {
        int32_t role = 0, count = 0;
        // A failed or negative entry stops the loop but keeps the roles already read; m_keys is
        // still replaced below, so roles not reached lose their codes.
        if (in.ReadInt(0, role) || in.ReadInt(0, count) || count < 0)
            break;
        // A role that occurs twice in the data merges its codes into one set.
        std::set<int32_t>& codes = keys[role];
        for (int32_t i = 0; i < count; ++i) {
            int32_t code = 0;
            if (in.ReadInt(0, code))
                break;
            codes.insert(code);
        }
        // A failed code read breaks only the inner loop; this check stops the outer one too.
        if (in.HasFailed())
            break;
    }
    m_keys = std::move(keys);
}

} // namespace orvinta
