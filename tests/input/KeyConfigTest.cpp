// Roles over the key configuration: the default bindings, wheel flags, Alt+Enter, rebinding, and the save-data
// form of the role bindings (read back through the serializer, and checked against the byte layout).
#include <gtest/gtest.h>

#include <cstring>

#include "input/CKeyConfig.h"
#include "input/COrvintaInput.h"
#include "platform/CInputDevices.h"
#include "save/CSerializer.h"

namespace orvinta {
namespace {

class KeyConfigTest : public ::testing::Test {
protected:
    void SetUp() override {
        devices.SetClientSize(640, 480);
        devices.SetCursor(10, 10);
    }
    // Frames step 17 ms at a time from 1 ms, so the first Frame samples at 18 ms.
    void Frame() { input.Update(now += 17); }
    // Presses the key and samples one frame, but leaves the key down; callers release it.
    void Tap(int vk) {
        devices.SetKey(vk, true);
        Frame();
    }

    CInputDevices devices;
    COrvintaInput input{devices};
    // Built on the same input, so roles read its sampled states and wheel notches.
    COrvintaKeyConfig keys{input};
    uint32_t now = 1;
};

TEST_F(KeyConfigTest, DefaultBindingsTriggerTheirRoles) {
    struct TCase {
        int vk;
        std::vector<int> roles;
    };
    // Roles 0-16 each key triggers by default.
    const TCase cases[] = {
        {1, {0, 4, 10, 13}},
        {13, {0, 4, 10, 13}},
        {2, {1, 2, 4, 6, 10, 11, 13}},
        {27, {1, 2, 4, 6, 10, 11, 13}},
        {32, {3, 4, 10, 11, 13}},
        {38, {4, 5, 7, 10, 11, 13}},
        {40, {4, 8, 10, 11, 13}},
        {65, {4, 9, 10, 11, 13}},
        {16, {4, 10, 11, 12, 13}},
        {17, {4, 10, 11, 13, 14}},
        {66, {}},
    };
    for (const TCase& c : cases) {
        // Every bound key in the table also triggers roles 4, 10 and 13, while key 66 triggers
        // none.
        Tap(c.vk);
        std::vector<int> roles;
        for (int role = 0; role <= 16; ++role)
            if (keys.IsRoleTriggered(role))
                roles.push_back(role);
        EXPECT_EQ(roles, c.roles) << "key " << c.vk;
        // The release and two frames (Released, then Up) give the next key's tap a clean start.
        devices.SetKey(c.vk, false);
        Frame();
        Frame();
    }
}

TEST_F(KeyConfigTest, WheelNotchTriggersOnlyTheFirstRoleAsked) {
    Frame();
    input.SetWheelNotch(136);
    // A role without the matching wheel flag leaves the notch untouched. Role 5 then takes 136,
    // and role 7 finds it gone.
    EXPECT_FALSE(keys.IsRoleTriggered(0)); // role 0 has only the wheel-down flag
    EXPECT_TRUE(keys.IsRoleTriggered(5));
    EXPECT_FALSE(keys.IsRoleTriggered(7));
    // Notch 137 is the one role 0 takes by default; once it is taken, role 8 sees nothing.
    input.SetWheelNotch(137);
    EXPECT_TRUE(keys.IsRoleTriggered(0));
    EXPECT_FALSE(keys.IsRoleTriggered(8));
}

TEST_F(KeyConfigTest, AltEnterTriggersNoRoleBoundToEnter) {
    // Alt (18) held with Enter keeps Enter's roles from triggering. After both are released and
    // two frames pass, a plain Enter triggers role 0.
    devices.SetKey(18, true);
    devices.SetKey(13, true);
    Frame();
    EXPECT_FALSE(keys.IsRoleTriggered(0));
    devices.SetKey(13, false);
    devices.SetKey(18, false);
    Frame();
    Frame();
    Tap(13);
    EXPECT_TRUE(keys.IsRoleTriggered(0));
}

TEST_F(KeyConfigTest, RebindingReplacesKeysAndWheelFlags) {
    // Bind moves wheel codes out of the key set into flags. Here 136 sets wheel-up, leaves the
    // keys as {1}, and clears the default wheel-down flag.
    keys.Bind(0, {136, 1});
    EXPECT_EQ(keys.GetRoleKeys().at(0), (std::set<int32_t>{1}));
    EXPECT_TRUE(keys.HasWheelUp(0));
    EXPECT_FALSE(keys.HasWheelDown(0));
    Tap(13);
    EXPECT_FALSE(keys.IsRoleTriggered(0));
    input.SetWheelNotch(137);
    EXPECT_FALSE(keys.IsRoleTriggered(0));
    input.SetWheelNotch(136);
    EXPECT_TRUE(keys.IsRoleTriggered(0));

    keys.Bind(3, {});
    EXPECT_TRUE(keys.GetRoleKeys().at(3).empty());
    // A pad button code binds like a key: pressing button 0 (code 256) triggers role 0.
    keys.Bind(0, {256});
    SPadState pad;
    pad.buttons[0] = 0x80;
    devices.SetPad(pad);
    Frame();
    EXPECT_TRUE(keys.IsRoleTriggered(0));
}

TEST_F(KeyConfigTest, ControlSkipIsAskedWithTheHeldQuery) {
    devices.SetKey(17, true);
    for (int i = 0; i < 5; ++i)
        Frame();
    EXPECT_FALSE(keys.IsRoleTriggered(14));
    EXPECT_TRUE(keys.IsControlSkipDown());
    devices.SetKey(17, false);
    Frame();
    EXPECT_FALSE(keys.IsControlSkipDown());
}

TEST_F(KeyConfigTest, RoleBindingsRoundTripThroughSaveDataWithoutWheelFlags) {
    // The wheel code 136 must not show up among the saved codes. Role 9, now empty, is still
    // written, with a count of 0.
    keys.Bind(0, {1, 136, 260});
    keys.Bind(9, {});
    CSerializer out;
    keys.Serialize(out);
    const CMemory& data = out.GetData();

    // The values come first in writing order: the role count, then role, count and codes.
    const auto& roleKeys = keys.GetRoleKeys();
    // Expected values follow GetRoleKeys's iteration order, with each role's codes in set order.
    std::vector<int32_t> expected = {static_cast<int32_t>(roleKeys.size())};
    for (const auto& [role, codes] : roleKeys) {
        expected.push_back(role);
        expected.push_back(static_cast<int32_t>(codes.size()));
        expected.insert(expected.end(), codes.begin(), codes.end());
    }
    ASSERT_GE(data.GetSize(), expected.size() * 4);
    std::vector<int32_t> stored(expected.size());
    // Reads the front of the data as native int32 values, 4 bytes each.
    std::memcpy(stored.data(), data.GetData(), expected.size() * 4);
    EXPECT_EQ(stored, expected);

    COrvintaKeyConfig loaded(input);
    CSerializer in;
    ASSERT_FALSE(in.Open(data));
    loaded.Deserialize(in);
    EXPECT_EQ(loaded.GetRoleKeys(), keys.GetRoleKeys());
    // The wheel flags stay at their defaults.
    EXPECT_FALSE(loaded.HasWheelUp(0));
    EXPECT_TRUE(loaded.HasWheelDown(0));
}

TEST_F(KeyConfigTest, TruncatedSaveDataKeepsWhatItCouldRead) {
    CSerializer out;
    // After the claimed count come one role (3), its count of 2 and only one code (32); the data
    // ends there.
    out.WriteInt(1, 1000000); // claims a million roles
    out.WriteInt(0, 3);
    out.WriteInt(0, 2);
    out.WriteInt(0, 32);
    COrvintaKeyConfig loaded(input);
    CSerializer in;
    ASSERT_FALSE(in.Open(out.GetData()));
    loaded.Deserialize(in);
    ASSERT_TRUE(loaded.GetRoleKeys().count(3));
    EXPECT_TRUE(loaded.GetRoleKeys().at(3).count(32));
    // Holding fewer than 17 entries shows the claimed million roles were not filled in.
    EXPECT_LT(loaded.GetRoleKeys().size(), 17u);
}

} // namespace
} // namespace orvinta
