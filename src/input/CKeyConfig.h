#pragma once
// Key configuration: numbered roles (0 advance, 1 right click, ... 16 avoid off) bound to sets of key codes and to
// the wheel notches, and the question whether a role is triggered this frame.
#include <cstdint>
#include <map>
#include <set>

#include "save/ISerializable.h"

namespace orvinta {

class CInputBase;

class CKeyConfig {
public:
    using TRoleKeys = std::map<int32_t, std::set<int32_t>>;

    // The input outlives the configuration.
    explicit CKeyConfig(CInputBase& input) : m_input(&input) {}
    virtual ~CKeyConfig() = default;

    // The wheel flags of the role, or any bound code, answers IsDecide (codes in ascending order, stopping at the
    // first). Alt+Enter belongs to the full-screen switch: it triggers no role bound to Enter.
    bool IsRoleTriggered(int32_t role);
    // Role 14 asked with the held query instead of the decision.
    bool IsControlSkipDown();

    // Clears the role's codes and both wheel flags, then adds each code: 136 sets the wheel-up flag, 137 the
    // wheel-down flag, any other code joins the key set.
    void Bind(int32_t role, const std::set<int32_t>& codes);
    const TRoleKeys& GetRoleKeys() const { return m_keys; }
    // Replaces the key sets (a stored configuration); the wheel flags stay.
    void SetRoleKeys(TRoleKeys keys) { m_keys = std::move(keys); }
    bool HasWheelUp(int32_t role) const { return Flag(m_wheelUp, role); }
    bool HasWheelDown(int32_t role) const { return Flag(m_wheelDown, role); }

protected:
    static bool Flag(const std::map<int32_t, bool>& flags, int32_t role) {
        auto it = flags.find(role);
        return it != flags.end() && it->second;
    }

    CInputBase* m_input;
    TRoleKeys m_keys;
    std::map<int32_t, bool> m_wheelUp;
    std::map<int32_t, bool> m_wheelDown;
};

// The engine's configuration: the default bindings, and the role bindings (not the wheel flags) in save data.
class COrvintaKeyConfig : public CKeyConfig, public ISerializable {
public:
    explicit COrvintaKeyConfig(CInputBase& input);

    // Under id 1: the role count, then per role (ascending) the role, its code count and its codes (ascending).
    void Serialize(CSerializer& out) const override;
    // Replaces the role bindings with the stored ones when id 1 is present.
    void Deserialize(CSerializer& in) override;
};

} // namespace orvinta
