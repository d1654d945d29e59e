// pluto.persist / pluto.unpersist: round trips of every kind of value and malformed byte strings.
#include <gtest/gtest.h>

#include <string>

#include "lua/CLua.h"
#include "lua/LuaHeaders.h"
#include "lua/LuaPluto.h"

namespace orvinta::test {

namespace {

// Owns one CLua whose state is used by Lua chunks and, in the later tests, directly through the C
// API.
class Pluto : public ::testing::Test {
protected:
    // Runs a chunk that must succeed.
    void Run(const std::string& code) {
        auto error = m_lua.RunChunk(code, "pluto");
        ASSERT_FALSE(error) << *error;
    }
    // Runs a chunk; returns the error text or "".
    std::string Error(const std::string& code) { return m_lua.RunChunk(code, "pluto").value_or(""); }

    CLua m_lua;
};

} // namespace

// pluto.persist takes a permanents table and pluto.unpersist the reverse table; roundtrip passes
// empty ones. 2^53 + 2 checks that a double beyond integer precision comes back exactly.
// "a\0b\255" checks an embedded zero and a high byte, and the 100000-character string checks long
// lengths. NaN is checked with nan ~= nan because NaN never equals itself. Negative zero is
// checked through 1/x, which is -inf only when the sign survives. The table case covers float and
// boolean keys.
TEST_F(Pluto, ValuesSurviveARoundTrip) {
    Run(R"(
        function roundtrip(v, perms, unperms) return pluto.unpersist(unperms or {}, pluto.persist(perms or {}, v)) end
        local zero = 0
        local cases = { false, true, 0, -1.5, 1e300, 2^53 + 2, "", "a\0b\255", string.rep("x", 100000) }
        for i, v in ipairs(cases) do
            local back = roundtrip(v)
            assert(back == v and type(back) == type(v), "case " .. i)
        end
        assert(roundtrip(nil) == nil)
        local nan = roundtrip(0/0)
        assert(nan ~= nan)
        assert(1/roundtrip(-zero) < 0)
        local t = roundtrip({1, 2, "three", nested = {deep = {deeper = true}}, [4.5] = "float key", [true] = false})
        assert(t[1] == 1 and t[2] == 2 and t[3] == "three" and t.nested.deep.deeper == true)
        assert(t[4.5] == "float key" and t[true] == false)
    )");
}

// Identity must hold inside one persisted value. The three uses of shared come back as one table,
// both cycles come back, and two tables sharing a metatable still share one restored metatable. A
// metatable on the root itself keeps its __call.
TEST_F(Pluto, SharedReferencesCyclesAndMetatablesAreKept) {
    Run(R"(
        local shared = {n = 1}
        local root = {a = shared, b = shared, list = {shared}}
        root.self = root
        shared.back = root
        local mt = {__index = function(t, k) return "default " .. k end}
        root.withMeta = setmetatable({}, mt)
        root.otherMeta = setmetatable({}, mt)
        local back = pluto.unpersist({}, pluto.persist({}, root))
        assert(back ~= root)
        assert(back.a == back.b and back.a == back.list[1])
        assert(back.self == back and back.a.back == back)
        assert(back.withMeta.anything == "default anything")
        assert(getmetatable(back.withMeta) == getmetatable(back.otherMeta))
        -- a metatable of the root itself
        local cls = setmetatable({}, {__call = function() return 42 end})
        assert(pluto.unpersist({}, pluto.persist({}, cls))() == 42)
    )");
}

// c() leaves n at 11, so the copy continues 12, 13 while the original separately returns 12. After
// inc(), the shared value is 1; restored inc returns 2 but get still returns 1, so restored
// closures do not share a plain upvalue. The table upvalue is restored as one table, so two bumps
// read 2. The restored function reads marker from the current globals.
TEST_F(Pluto, ClosuresKeepTheirUpvaluesAndSharedUpvaluesAreCopied) {
    Run(R"(
        local function counter(start)
            local n = start
            return function() n = n + 1; return n end
        end
        local c = counter(10)
        c()
        local back = pluto.unpersist({}, pluto.persist({}, c))
        assert(back() == 12 and back() == 13)
        assert(c() == 12) -- the original is untouched

        -- a recursive local function refers to itself through an upvalue
        local function fact(n) if n <= 1 then return 1 end return n * fact(n - 1) end
        assert(pluto.unpersist({}, pluto.persist({}, fact))(5) == 120)

        -- two closures over one upvalue: each restored closure has its own copy of the value
        local function pair()
            local shared = 0
            return function() shared = shared + 1 return shared end, function() return shared end
        end
        local inc, get = pair()
        inc()
        local t = pluto.unpersist({}, pluto.persist({}, {inc = inc, get = get}))
        assert(t.inc() == 2 and t.get() == 1)

        -- a table upvalue stays one table for both closures
        local function box()
            local state = {v = 0}
            return function() state.v = state.v + 1 end, function() return state.v end
        end
        local bump, read = box()
        local u = pluto.unpersist({}, pluto.persist({}, {bump = bump, read = read}))
        u.bump(); u.bump()
        assert(u.read() == 2)
        -- restored functions see the globals
        marker = "global"
        local f = pluto.unpersist({}, pluto.persist({}, function() return marker end))
        assert(f() == "global")
    )");
}

// perms maps each value to a key string and unperms maps that key back to a value. print appears
// twice yet restores as the same function, and an upvalue that is a permanent is written by key
// too.
TEST_F(Pluto, PermanentsAreWrittenByKeyAndOthersOfTheirKindRefused) {
    Run(R"(
        local perms = {[print] = "print", [io.stdout] = "stdout"}
        local unperms = {print = print, stdout = io.stdout}
        local back = pluto.unpersist(unperms, pluto.persist(perms, {p = print, out = io.stdout, again = print}))
        assert(back.p == print and back.out == io.stdout and back.again == print)
        -- a function whose upvalue is a permanent
        local write = io.write
        local f = function(s) return write end
        local g = pluto.unpersist({w = io.write}, pluto.persist({[io.write] = "w"}, f))
        assert(g() == io.write)
    )");
    // Error returns "" when the chunk succeeds, so each check also fails if the call is accepted.
    EXPECT_NE(Error("pluto.persist({}, print)").find("a C function can only be persisted as a permanent"),
              std::string::npos);
    EXPECT_NE(Error("pluto.persist({}, {io.stdout})").find("a userdata can only be persisted as a permanent"),
              std::string::npos);
    EXPECT_NE(Error("pluto.persist({}, coroutine.create(function() end))").find("a coroutine can only be persisted"),
              std::string::npos);
    EXPECT_NE(Error("local s = pluto.persist({[print]='p'}, print) pluto.unpersist({}, s)").find("permanent key is missing"),
              std::string::npos);
    EXPECT_NE(Error("pluto.persist(5, 1)").find("permanents argument must be a table"), std::string::npos);
    // Nesting beyond the limit is refused on both sides instead of exhausting the C stack.
    EXPECT_NE(Error("local t = {} for i = 1, 1000 do t = {t} end pluto.persist({}, t)").find("nested too deeply"),
              std::string::npos);
}

// Every prefix of lengths 0 to #good - 1 must fail, so failures must reach #good. The flip reads
// bit m as floor(b / m) % 2 and subtracts or adds m to toggle it; for b = 5 and bit 0, 5 becomes
// 4. A non-string, the bare magic and a trailing extra byte are refused, the last with a hash
// error.
TEST_F(Pluto, DamagedOrForgedBytesRaiseLuaErrors) {
    Run(R"(
        local good = pluto.persist({}, {1, "two", {three = 3}, function(x) return x end})
        local failures = 0
        -- every truncation, and every single flipped bit, is refused with an error
        for n = 0, #good - 1 do
            local ok = pcall(pluto.unpersist, {}, good:sub(1, n))
            if not ok then failures = failures + 1 end
        end
        assert(failures == #good, "truncations")
        for i = 1, #good do
            for bit = 0, 7 do
                local b, m = good:byte(i), 2^bit
                local flippedByte = math.floor(b / m) % 2 == 1 and b - m or b + m
                local flipped = good:sub(1, i - 1) .. string.char(flippedByte) .. good:sub(i + 1)
                assert(not pcall(pluto.unpersist, {}, flipped), "flip " .. i .. ":" .. bit)
            end
        end
        assert(not pcall(pluto.unpersist, {}, 42))
        assert(not pcall(pluto.unpersist, {}, "OPL1"))
        assert(select(2, pcall(pluto.unpersist, {}, good .. "x")):find("hash mismatch"))
    )");
}

// The parser behind the hash: forged payloads (as an attacker with the hash function would write them) fail cleanly.
TEST_F(Pluto, ForgedPayloadsFailCleanly) {
    // PlutoUnpersist takes the payload without the magic and hash that the Lua-facing string
    // carries, so these payloads reach the parser directly.
    lua_State* state = m_lua.GetState();
    struct SCase {
        std::string payload;
        const char* error;
    };
    // Each payload is paired with a substring its error message must contain.
    const SCase cases[] = {
        {std::string("\x09", 1), "unknown value tag"},
        {std::string("\x07\x00", 2), "reference to an undefined value"},
        {std::string("\x05\x07\x05", 3), "reference to an undefined value"},
        {std::string("\x04\xFF\xFF\xFF\xFF\x0F", 6), "cut short"},
        {std::string("\x04\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x7F", 11), "cut short"},
        {std::string("\x05\x03\x00\x00\x00\x00\x00\x00\x00\x00\x00", 11), "metatable that is not a table"},
        {std::string("\x05\x00\x03\x00\x00\x00\x00\x00\x00\xF8\x7F\x02\x00", 13), "NaN"},
        {std::string("\x06\x04return", 8), "not a binary chunk"},
        {std::string("\x06\x05\x1BLuaQ\x00", 8), "does not load"},
        {std::string("\x08\x04\x01x", 4), "permanent key is missing"},
        {std::string("\x01\x01", 2), "bytes after the value"},
        {std::string(), "cut short"},
    };
    // An empty permanents table is pushed and passed by absolute index for every case.
    lua_newtable(state);
    int permanents = lua_gettop(state);
    for (const SCase& c : cases) {
        int top = lua_gettop(state);
        const char* error = PlutoUnpersist(state, permanents, c.payload.data(), c.payload.size(), false);
        ASSERT_NE(error, nullptr) << c.error;
        EXPECT_NE(std::string(error).find(c.error), std::string::npos) << error;
        // A failing unpersist must leave the stack as it found it.
        EXPECT_EQ(lua_gettop(state), top) << c.error;
    }
    // Deep nesting in forged data stops at the limit.
    std::string nested;
    // The 1000 nested tables are never finished, so expecting the depth error rather than "cut
    // short" shows the limit is hit before the data runs out.
    for (int i = 0; i < 1000; ++i)
        nested += std::string("\x05\x00\x02", 3); // table, no metatable, key true ...
    const char* error = PlutoUnpersist(state, permanents, nested.data(), nested.size(), false);
    ASSERT_NE(error, nullptr);
    EXPECT_NE(std::string(error).find("nested too deeply"), std::string::npos) << error;
    lua_pop(state, 1);
}

// The byte format as documented, written out by hand: persist produces exactly these bytes and unpersist reads them.
TEST_F(Pluto, WritesAndReadsTheDocumentedFormat) {
    // {s = <the same table>, [1] = "hi"}: table (new reference 0), no metatable, pairs, nil end. Pair order follows
    // the table's internal order, so the test table has an array part and one hash key.
    const std::string payload("\x05\x00"                                  // table, no metatable
                              "\x03\x00\x00\x00\x00\x00\x00\xF0\x3F"      // key 1.0
                              "\x04\x02hi"                                // "hi"
                              "\x04\x01s"                                 // key "s"
                              "\x07\x00"                                  // reference 0 (the table itself)
                              "\x00",                                     // end of pairs
                              21);
    lua_State* state = m_lua.GetState();
    Run("doc = {'hi'} doc.s = doc");
    lua_getglobal(state, "doc");
    std::string written;
    // -1 is the value just pushed by lua_getglobal; a null result means success.
    ASSERT_EQ(PlutoPersist(state, 0, -1, written), nullptr);
    lua_pop(state, 1);
    EXPECT_EQ(written, payload);
    // On success the restored value is left on the stack, where lua_setglobal takes it as back.
    ASSERT_EQ(PlutoUnpersist(state, 0, payload.data(), payload.size(), false), nullptr);
    lua_setglobal(state, "back");
    Run("assert(back[1] == 'hi' and back.s == back)");
    // The Lua-facing string adds the magic and the FNV-1a hash (of "OPL1" + payload), little-endian.
    Run("full = pluto.persist({}, doc)");
    lua_getglobal(state, "full");
    size_t size = 0;
    const char* full = lua_tolstring(state, -1, &size);
    // 4 bytes of magic, 21 of payload and 8 of hash make 33.
    ASSERT_EQ(size, 4 + payload.size() + 8);
    EXPECT_EQ(std::string(full, 4), "OPL1");
    EXPECT_EQ(std::string(full + 4, payload.size()), payload);
    // These are the 64-bit FNV-1a offset basis and prime; each byte of the magic and payload is
    // XORed in and the hash multiplied, and the stored hash itself is excluded.
    uint64_t hash = 0xcbf29ce484222325ull;
    for (size_t i = 0; i < 4 + payload.size(); ++i)
        hash = (hash ^ static_cast<uint8_t>(full[i])) * 0x100000001b3ull;
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(static_cast<uint8_t>(full[4 + payload.size() + size_t(i)]), (hash >> (8 * i)) & 0xFF) << i;
    lua_pop(state, 1);
}

} // namespace orvinta::test
