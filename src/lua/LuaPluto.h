#pragma once
// The persistence module `pluto`: persist(permanents, value) turns a Lua value into a byte string and
// unpersist(permanents, bytes) turns it back.
//
// Byte format (all integers little-endian; "varint" is an unsigned LEB128 number of at most 10 bytes):
//   "OPL1"                      magic
//   value                       the persisted value
//   8 bytes                     FNV-1a 64-bit hash of everything before it (magic and value)
// A value is one tag byte and its data:
//   0 nil | 1 false | 2 true
//   3 number: 8 bytes IEEE-754 double
//   4 string: varint length, bytes
//   5 table: new reference; the metatable as a value (nil for none); then key/value pairs of values, ended by a
//     nil key (tag 0)
//   6 Lua function: new reference; varint length and the function's string.dump bytes; varint upvalue count;
//     each upvalue as a value
//   7 reference: varint id of a table, function or permanent written before (ids count from 0 in the order in
//     which the "new reference" values appear), so shared references and cycles are kept
//   8 permanent: new reference; the key as a value
// Rules: tables, functions, userdata and coroutines found as keys of `permanents` (persist: object -> key) are
// written as permanents and looked up by key in unpersist's table (key -> object). Other userdata, C functions
// and coroutines raise an error. Function environments are not stored: a restored function sees the globals.
// Lua 5.1's API cannot rejoin an upvalue that two closures share: each restored closure gets its own copy of the
// shared value (a table value stays one table, as references are kept). Nesting deeper than s_maxDepth levels is
// refused. Unpersist raises a Lua error for anything malformed: bad magic or hash, unknown tags, lengths beyond
// the data, references to ids not yet defined, function data that is not a binary chunk of this Lua, upvalue
// counts that differ from the chunk's, missing permanents, trailing bytes.
#include <cstddef>
#include <string>

struct lua_State;

namespace orvinta {

constexpr int s_plutoMaxDepth = 200;

// Persists the value at `valueIndex` with the permanents table at `permanentsIndex` into `out`. Returns null on
// success, else a static error text. Uses the Lua stack but never raises (short of a memory error).
const char* PlutoPersist(lua_State* state, int permanentsIndex, int valueIndex, std::string& out);
// Pushes the value read from `data` with the permanents table at `permanentsIndex`. With `checkHash` false the
// trailing hash is not expected (for the fuzz target, which needs to reach the parser). Returns null on success
// (one value pushed), else a static error text (nothing pushed).
const char* PlutoUnpersist(lua_State* state, int permanentsIndex, const char* data, size_t size, bool checkHash);

} // namespace orvinta
