/*
 * Serializes a Lua value into the tagged byte format described in LuaPluto.h and reads it back.
 * CWriter walks the value depth-first, appending tags to a string and recording each table,
 * function and permanent it meets in a table on the stack (object -> id). CReader consumes the
 * bytes with a cursor and rebuilds the values, filling a table (id + 1 -> object) in the same
 * order, so reference ids agree on both sides. PlutoPersist and PlutoUnpersist wrap the two
 * classes and add the magic prefix and trailing hash. The Lua functions persist and unpersist,
 * registered by OpenPluto, check their arguments and raise the error texts as Lua errors.
 */
#include "lua/LuaPluto.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "lua/CLua.h"
#include "lua/LuaHeaders.h"

namespace orvinta {

namespace {

// Prefix that PlutoUnpersist compares when checkHash is set; the trailing hash covers it along
// with the value.
constexpr char s_magic[4] = {'O', 'P', 'L', '1'};

// Tag byte values; CReader::Read refuses any other byte, and TagNil also serves as the
// end-of-pairs marker inside a table.
enum : uint8_t {
    TagNil = 0,
    TagFalse = 1,
    TagTrue = 2,
    TagNumber = 3,
    TagString = 4,
    TagTable = 5,
    TagFunction = 6,
    TagReference = 7,
    TagPermanent = 8,
};

// 64-bit FNV-1a with the usual offset basis and prime: each byte is XORed in before the multiply.
uint64_t Fnv1a(const char* data, size_t size) {
    uint64_t hash = 0xcbf29ce484222325ull;
    for (size_t i = 0; i < size; ++i) {
        hash ^= static_cast<uint8_t>(data[i]);
        hash *= 0x100000001b3ull;
    }
    return hash;
}

// Unsigned LEB128: seven low bits per byte, with the high bit set on every byte but the last. For
// example, 300 becomes 0xAC 0x02, and any value under 128 takes a single byte.
void PutVarint(std::string& out, uint64_t value) {
    while (value >= 0x80) {
        out += static_cast<char>((value & 0x7F) | 0x80);
        value >>= 7;
    }
    out += static_cast<char>(value);
}

// Always eight bytes, least significant first. It is the inverse of the loops in CReader's number
// case and in PlutoUnpersist's hash check.
void PutU64(std::string& out, uint64_t value) {
    for (int i = 0; i < 8; ++i)
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// lua_dump may call this several times, so the pieces are appended; returning 0 lets the dump go
// on.
int DumpWriter(lua_State*, const void* data, size_t size, void* user) {
    static_cast<std::string*>(user)->append(static_cast<const char*>(data), size);
    return 0;
}

// ---- persist ----

class CWriter {
public:
    // The reference table is pushed here and stays on the stack while the writer lives. permanents
    // must already be an absolute index (0 for none), since the stack grows above it.
    CWriter(lua_State* state, int permanents, std::string& out) : m_state(state), m_permanents(permanents), m_out(out) {
        lua_newtable(state); // object -> reference id
        m_references = lua_gettop(state);
    }
    // Drops the reference table and anything above it, restoring the stack height from before
    // construction on both success and error.
    ~CWriter() { lua_settop(m_state, m_references - 1); }

    // Appends one value and returns null, or returns a static error text. On success the stack is
    // as it was on entry. Depth is checked against s_plutoMaxDepth before anything is pushed.
    const char* Write(int index, int depth) {
        lua_State* L = m_state;
        if (depth > s_plutoMaxDepth)
            return "pluto.persist: the value is nested too deeply";
        if (!lua_checkstack(L, 8))
            return "pluto.persist: out of Lua stack";
        // Relative indices such as -1 are made absolute, because the pushes below would shift what
        // they point at.
        index = index < 0 ? lua_gettop(L) + index + 1 : index;
        int type = lua_type(L, index);
        switch (type) {
        case LUA_TNIL:
            m_out += char(TagNil);
            return nullptr;
        case LUA_TBOOLEAN:
            m_out += char(lua_toboolean(L, index) ? TagTrue : TagFalse);
            return nullptr;
        // The double goes out as its raw bit pattern, so NaN, infinities and the sign of zero
        // survive the round trip.
        case LUA_TNUMBER: {
            lua_Number number = lua_tonumber(L, index);
            uint64_t bits = 0;
            static_assert(sizeof number == sizeof bits);
            std::memcpy(&bits, &number, sizeof bits);
            m_out += char(TagNumber);
            PutU64(m_out, bits);
            return nullptr;
        }
        // Lua strings may hold zero bytes, hence an explicit length rather than a terminator.
        case LUA_TSTRING: {
            size_t length = 0;
            const char* text = lua_tolstring(L, index, &length);
            m_out += char(TagString);
            PutVarint(m_out, length);
            m_out.append(text, length);
            return nullptr;
        }
        default:
            break;
        }
        // Reference types: a second sight is a reference, a permanent is its key.
        lua_pushvalue(L, index);
        // Only tables, functions, userdata and threads reach here. A number in the reference table
        // means the object was already written, so shared objects and cycles become a tag-7 id.
        lua_rawget(L, m_references);
        if (lua_type(L, -1) == LUA_TNUMBER) {
            m_out += char(TagReference);
            PutVarint(m_out, static_cast<uint64_t>(lua_tonumber(L, -1)));
            lua_pop(L, 1);
            return nullptr;
        }
        lua_pop(L, 1);
        // This check comes before the per-type rules below, so a C function, userdata or coroutine
        // can still be written when it is a key of the permanents table.
        if (m_permanents != 0) {
            lua_pushvalue(L, index);
            lua_rawget(L, m_permanents);
            if (!lua_isnil(L, -1)) {
                // Registered before its key is written, so the id numbering lines up with CReader.
                // The key is written as an ordinary value of any type.
                Register(index);
                m_out += char(TagPermanent);
                const char* error = Write(-1, depth + 1);
                lua_pop(L, 1);
                return error;
            }
            lua_pop(L, 1);
        }
        if (type == LUA_TTABLE)
            return WriteTable(index, depth);
        if (type == LUA_TFUNCTION) {
            if (lua_iscfunction(L, index))
                return "pluto.persist: a C function can only be persisted as a permanent";
            return WriteFunction(index, depth);
        }
        if (type == LUA_TUSERDATA || type == LUA_TLIGHTUSERDATA)
            return "pluto.persist: a userdata can only be persisted as a permanent";
        return "pluto.persist: a coroutine can only be persisted as a permanent";
    }

private:
    // Ids count from 0 in registration order. CReader hands out m_count in the same order, so both
    // sides must register an object at the same point in the stream.
    void Register(int index) {
        lua_pushvalue(m_state, index);
        lua_pushnumber(m_state, static_cast<lua_Number>(m_count++));
        lua_rawset(m_state, m_references);
    }

    // The table is registered before its contents, so a table that contains itself is written as a
    // reference to its own id.
    const char* WriteTable(int index, int depth) {
        lua_State* L = m_state;
        Register(index);
        m_out += char(TagTable);
        // The metatable slot is always present: either a value or a nil tag for none.
        if (lua_getmetatable(L, index)) {
            const char* error = Write(-1, depth + 1);
            lua_pop(L, 1);
            if (error)
                return error;
        } else {
            m_out += char(TagNil);
        }
        lua_pushnil(L);
        // Write leaves the stack balanced, so the key stays at -2 for the next lua_next. Number
        // keys are read with lua_tonumber, not lua_tolstring, so lua_next never sees a converted
        // key.
        while (lua_next(L, index) != 0) {
            const char* error = Write(-2, depth + 1);
            if (!error)
                error = Write(-1, depth + 1);
            if (error) {
                lua_pop(L, 2);
                return error;
            }
            lua_pop(L, 1);
        }
        // A nil key ends the pairs; no real key can be nil, so the marker never collides with one.
        m_out += char(TagNil);
        return nullptr;
    }

    const char* WriteFunction(int index, int depth) {
        lua_State* L = m_state;
        // Registered before the upvalues, so a closure that reaches itself through an upvalue
        // comes back as a reference.
        Register(index);
        std::string code;
        // lua_dump works on the value at the top of the stack, hence the copy.
        lua_pushvalue(L, index);
        int failed = lua_dump(L, &DumpWriter, &code);
        lua_pop(L, 1);
        if (failed != 0)
            return "pluto.persist: the function cannot be dumped";
        m_out += char(TagFunction);
        PutVarint(m_out, code.size());
        m_out += code;
        lua_Debug info{};
        lua_pushvalue(L, index);
        // The '>' option pops the pushed function, and 'u' fills nups, the upvalue count written
        // next.
        lua_getinfo(L, ">u", &info);
        PutVarint(m_out, static_cast<uint64_t>(info.nups));
        // Upvalues are written in index order 1..nups, the order in which ReadFunction sets them.
        for (int i = 1; i <= info.nups; ++i) {
            lua_getupvalue(L, index, i);
            const char* error = Write(-1, depth + 1);
            lua_pop(L, 1);
            if (error)
                return error;
        }
        return nullptr;
    }

    lua_State* m_state;
    // Absolute stack index of the permanents table, or 0 for none.
    int m_permanents;
    std::string& m_out;
    int m_references = 0;
    uint64_t m_count = 0;
};

// ---- unpersist ----

struct SChunkReader {
    const char* m_data;
    size_t m_size;
};

// Hands over the whole chunk on the first call; later calls return null with size 0, which ends
// the load.
const char* ChunkRead(lua_State*, void* user, size_t* size) {
    auto* reader = static_cast<SChunkReader*>(user);
    *size = reader->m_size;
    reader->m_size = 0;
    return *size ? reader->m_data : nullptr;
}

class CReader {
public:
    CReader(lua_State* state, int permanents, const char* data, size_t size)
        : m_state(state), m_permanents(permanents), m_cursor(data), m_end(data + size) {
        // Ids are stored at id + 1, because Lua array slots start at 1.
        lua_newtable(state); // reference id -> object
        m_references = lua_gettop(state);
    }

    // Leaves the value above the reference table; the caller moves it down.
    const char* Read(int depth) {
        lua_State* L = m_state;
        if (depth > s_plutoMaxDepth)
            return "pluto.unpersist: the data is nested too deeply";
        if (!lua_checkstack(L, 8))
            return "pluto.unpersist: out of Lua stack";
        uint8_t tag = 0;
        if (!Byte(tag))
            return s_truncated;
        switch (tag) {
        case TagNil:
            lua_pushnil(L);
            return nullptr;
        case TagFalse:
        case TagTrue:
            lua_pushboolean(L, tag == TagTrue);
            return nullptr;
        case TagNumber: {
            // A number is exactly eight bytes, read least significant first to mirror PutU64.
            if (Left() < 8)
                return s_truncated;
            uint64_t bits = 0;
            for (int i = 0; i < 8; ++i)
                bits |= uint64_t(static_cast<uint8_t>(m_cursor[i])) << (8 * i);
            m_cursor += 8;
            lua_Number number;
            std::memcpy(&number, &bits, sizeof number);
            lua_pushnumber(L, number);
            return nullptr;
        }
        case TagString: {
            uint64_t length = 0;
            // The length is checked against the bytes left before the cursor moves, so a huge
            // varint cannot read past the end.
            if (!Varint(length) || length > Left())
                return s_truncated;
            lua_pushlstring(L, m_cursor, static_cast<size_t>(length));
            m_cursor += length;
            return nullptr;
        }
        case TagTable:
            return ReadTable(depth);
        case TagFunction:
            return ReadFunction(depth);
        case TagReference: {
            uint64_t id = 0;
            if (!Varint(id))
                return s_truncated;
            // Only ids already handed out are accepted, so a reference can never name a slot that
            // has not been set.
            if (id >= m_count)
                return "pluto.unpersist: a reference to an undefined value";
            lua_rawgeti(L, m_references, static_cast<int>(id) + 1);
            return nullptr;
        }
        case TagPermanent: {
            uint64_t id = m_count++;
            // The slot is taken before the key is read, as on the writing side.
            lua_pushboolean(L, 0);
            lua_rawseti(L, m_references, static_cast<int>(id) + 1);
            if (const char* error = Read(depth + 1))
                return error;
            // With no permanents table (index 0) or a nil key there is nothing to look up, so both
            // cases are refused before lua_rawget.
            if (m_permanents == 0 || lua_isnil(L, -1)) {
                lua_pop(L, 1);
                return "pluto.unpersist: a permanent key is missing from the permanents table";
            }
            lua_rawget(L, m_permanents);
            if (lua_isnil(L, -1)) {
                lua_pop(L, 1);
                return "pluto.unpersist: a permanent key is missing from the permanents table";
            }
            // One copy replaces the false placeholder in the id slot; the other stays on the stack
            // as the result.
            lua_pushvalue(L, -1);
            lua_rawseti(L, m_references, static_cast<int>(id) + 1);
            return nullptr;
        }
        default:
            return "pluto.unpersist: unknown value tag";
        }
    }

    // True once every byte is consumed; PlutoUnpersist treats any bytes left over as an error.
    bool AtEnd() const { return m_cursor == m_end; }
    int GetReferenceIndex() const { return m_references; }

private:
    static constexpr const char* s_truncated = "pluto.unpersist: the data is cut short or malformed";

    size_t Left() const { return static_cast<size_t>(m_end - m_cursor); }
    bool Byte(uint8_t& out) {
        if (m_cursor == m_end)
            return false;
        out = static_cast<uint8_t>(*m_cursor++);
        return true;
    }
    // Reads at most ten bytes, as the inverse of PutVarint. At shift 63 only one bit still fits in
    // 64 bits, so a tenth byte above 1 is refused as overflow.
    bool Varint(uint64_t& out) {
        out = 0;
        for (int shift = 0; shift < 70; shift += 7) {
            uint8_t byte = 0;
            if (!Byte(byte))
                return false;
            if (shift == 63 && byte > 1)
                return false;
            out |= uint64_t(byte & 0x7F) << shift;
            if ((byte & 0x80) == 0)
                return true;
        }
        return false;
    }
    // Reference ids are table slots; more than int's range cannot come from real data.
    bool NewReference(uint64_t& id) {
        if (m_count >= 0x7FFFFFF0u)
            return false;
        id = m_count++;
        return true;
    }

    // The table is pushed and stored under its id before its metatable and pairs are read, so
    // references to it inside its own contents resolve.
    const char* ReadTable(int depth) {
        lua_State* L = m_state;
        uint64_t id = 0;
        if (!NewReference(id))
            return "pluto.unpersist: too many references";
        lua_newtable(L);
        int table = lua_gettop(L);
        lua_pushvalue(L, table);
        lua_rawseti(L, m_references, static_cast<int>(id) + 1);
        // The metatable comes first, as WriteTable writes it: a table is set, and nil means none.
        if (const char* error = Read(depth + 1))
            return Fail(table, error);
        if (lua_istable(L, -1)) {
            lua_setmetatable(L, table);
        } else if (lua_isnil(L, -1)) {
            lua_pop(L, 1);
        } else {
            return Fail(table, "pluto.unpersist: a metatable that is not a table");
        }
        for (;;) {
            // Pairs are read until a nil key. Fail drops the table and anything read above it.
            if (const char* error = Read(depth + 1))
                return Fail(table, error);
            if (lua_isnil(L, -1)) {
                lua_pop(L, 1);
                return nullptr;
            }
            // A NaN key would make lua_rawset raise a Lua error, so it is refused here; NaN is the
            // only number unequal to itself.
            if (lua_type(L, -1) == LUA_TNUMBER && lua_tonumber(L, -1) != lua_tonumber(L, -1))
                return Fail(table, "pluto.unpersist: a table key is NaN");
            if (const char* error = Read(depth + 1))
                return Fail(table, error);
            // lua_rawset pops the key and the value, leaving the table on top for the next pair.
            lua_rawset(L, table);
        }
    }

    const char* ReadFunction(int depth) {
        lua_State* L = m_state;
        uint64_t id = 0;
        // The id is taken before the chunk loads, matching WriteFunction, which registers before
        // dumping.
        if (!NewReference(id))
            return "pluto.unpersist: too many references";
        uint64_t length = 0;
        if (!Varint(length) || length > Left())
            return s_truncated;
        // Only binary chunks of this Lua: source text here would be compiled from save data.
        if (length < 4 || std::memcmp(m_cursor, LUA_SIGNATURE, 4) != 0)
            return "pluto.unpersist: the function data is not a binary chunk";
        SChunkReader chunk{m_cursor, static_cast<size_t>(length)};
        m_cursor += length;
        // On failure lua_load pushes an error message, which is popped here.
        if (lua_load(L, &ChunkRead, &chunk, "=pluto") != 0) {
            lua_pop(L, 1);
            return "pluto.unpersist: the function data does not load";
        }
        int function = lua_gettop(L);
        lua_pushvalue(L, function);
        // The slot is filled before the upvalues are read, so an upvalue that refers back to this
        // function resolves.
        lua_rawseti(L, m_references, static_cast<int>(id) + 1);
        uint64_t count = 0;
        if (!Varint(count))
            return Fail(function, s_truncated);
        lua_Debug info{};
        lua_pushvalue(L, function);
        lua_getinfo(L, ">u", &info);
        // The count in the data must equal the chunk's own, so every upvalue the function has is
        // set and no value is left over.
        if (count != static_cast<uint64_t>(info.nups))
            return Fail(function, "pluto.unpersist: the upvalue count does not match the function");
        for (int i = 1; i <= info.nups; ++i) {
            if (const char* error = Read(depth + 1))
                return Fail(function, error);
            // lua_setupvalue pops the value just read into upvalue i.
            lua_setupvalue(L, function, i);
        }
        return nullptr;
    }

    // Drops the object at top and everything above it, leaving the stack as it was before that
    // object was pushed.
    const char* Fail(int top, const char* error) {
        lua_settop(m_state, top - 1);
        return error;
    }

    lua_State* m_state;
    int m_permanents;
    const char* m_cursor;
    const char* m_end;
    int m_references = 0;
    uint64_t m_count = 0;
};

// Positive indices and pseudo-indices such as LUA_REGISTRYINDEX pass through unchanged, as does 0,
// which means no permanents table.
int AbsoluteIndex(lua_State* state, int index) {
    return index < 0 && index > LUA_REGISTRYINDEX ? lua_gettop(state) + index + 1 : index;
}

// ---- the Lua functions ----

// The permanents argument: a table, or nil for none; returns false for anything else.
bool PermanentsArgument(lua_State* state, int& index) {
    if (lua_istable(state, 1)) {
        index = 1;
        return true;
    }
    index = 0;
    return lua_isnoneornil(state, 1);
}

int Persist(lua_State* state) {
    const char* error = nullptr;
    {
        // Declared in an inner block that closes before luaL_error, which does not return, so the
        // string is destroyed first. The magic goes in first, and the hash appended after the
        // value covers it.
        std::string out(s_magic, sizeof s_magic);
        int permanents = 0;
        if (!PermanentsArgument(state, permanents)) {
            error = "pluto.persist: the permanents argument must be a table";
        } else {
            // Pins the value at index 2 (nil if absent) while the writer's reference table goes
            // above it.
            lua_settop(state, 2);
            error = PlutoPersist(state, permanents, 2, out);
            if (!error) {
                PutU64(out, Fnv1a(out.data(), out.size()));
                lua_pushlstring(state, out.data(), out.size());
            }
        }
    }
    if (error)
        return luaL_error(state, "%s", error);
    return 1;
}

int Unpersist(lua_State* state) {
    int permanents = 0;
    if (!PermanentsArgument(state, permanents))
        return luaL_error(state, "pluto.unpersist: the permanents argument must be a table");
    // The string stays at index 2 during reading, which keeps data valid.
    if (lua_type(state, 2) != LUA_TSTRING)
        return luaL_error(state, "pluto.unpersist: the data must be a string");
    size_t size = 0;
    const char* data = lua_tolstring(state, 2, &size);
    const char* error = PlutoUnpersist(state, permanents, data, size, true);
    if (error)
        return luaL_error(state, "%s", error);
    return 1;
}

} // namespace

// Indices are made absolute before CWriter pushes its reference table. An exception thrown while
// out grows becomes an error text, and CWriter's destructor restores the stack as the exception
// leaves the scope.
const char* PlutoPersist(lua_State* state, int permanentsIndex, int valueIndex, std::string& out) {
    permanentsIndex = AbsoluteIndex(state, permanentsIndex);
    valueIndex = AbsoluteIndex(state, valueIndex);
    try {
        CWriter writer(state, permanentsIndex, out);
        return writer.Write(valueIndex, 0);
    } catch (...) {
        return "pluto.persist: out of memory";
    }
}

const char* PlutoUnpersist(lua_State* state, int permanentsIndex, const char* data, size_t size, bool checkHash) {
    permanentsIndex = AbsoluteIndex(state, permanentsIndex);
    if (checkHash) {
        // The shortest acceptable input is magic, one tag byte and eight hash bytes: 4 + 1 + 8 =
        // 13.
        if (size < sizeof s_magic + 9 || std::memcmp(data, s_magic, sizeof s_magic) != 0)
            return "pluto.unpersist: the data is not persisted by pluto";
        // The hash covers the first size - 8 bytes, magic and value. The magic is then skipped so
        // CReader starts at the tag.
        size -= 8;
        uint64_t stored = 0;
        for (int i = 0; i < 8; ++i)
            stored |= uint64_t(static_cast<uint8_t>(data[size + size_t(i)])) << (8 * i);
        if (stored != Fnv1a(data, size))
            return "pluto.unpersist: the data is damaged (hash mismatch)";
        data += sizeof s_magic;
        size -= sizeof s_magic;
    }
    int top = lua_gettop(state);
    CReader reader(state, permanentsIndex, data, size);
    const char* error = reader.Read(0);
    // The value must use up every byte. With checkHash false the input is the bare value, without
    // magic or hash.
    if (!error && !reader.AtEnd())
        error = "pluto.unpersist: bytes after the value";
    if (error) {
        // Removes the reference table and any partial values a failed Read left behind.
        lua_settop(state, top);
        return error;
    }
    lua_replace(state, reader.GetReferenceIndex()); // the value takes the reference table's place
    lua_settop(state, top + 1);
    return nullptr;
}

// luaL_register leaves the pluto table on the stack, so it is popped to keep the caller's stack
// unchanged.
void OpenPluto(lua_State* state) {
    static const luaL_Reg functions[] = {{"persist", &Persist}, {"unpersist", &Unpersist}, {nullptr, nullptr}};
    luaL_register(state, "pluto", functions);
    lua_pop(state, 1);
}

} // namespace orvinta
