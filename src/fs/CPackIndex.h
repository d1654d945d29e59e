#pragma once
// The byte layout of pack archive indexes: version traits, the two XOR scramblings and the codec of the index
// stream. The stream uses the serializer's two layouts: "inline" (versions '1'-'5': the root's id map first,
// every nested object headed by its end position and id map) and "keyed" (versions '6'-'9': values first, the
// frame table at the end, its position in the last 4 bytes). The field ids are those of PackIndexId below.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace orvinta {

using TPackKey = std::array<uint8_t, 20>;

// Field ids of the index stream of versions '1'-'9', the one place they are defined. The root object holds one
// field, the entry container: a 32-bit count, then per entry its name (a string, no id) and its value. From
// version '2' on that value is a nested CFileInfo object with three fields; version '1' writes the offset and
// length directly after the name, without ids.
namespace PackIndexId {
inline constexpr uint32_t Entries = 1; // root: the entry container
inline constexpr uint32_t Path = 1;    // CFileInfo: archive path (string; readers replace it by the archive read)
inline constexpr uint32_t Offset = 2;  // CFileInfo: absolute file offset of the entry's bytes (32-bit)
inline constexpr uint32_t Length = 3;  // CFileInfo: length of the entry's bytes (32-bit)
} // namespace PackIndexId

struct SPackVersion {
    bool fixedRecords = false;     // '0': 268-byte records, offsets from the archive start
    bool plainPairs = false;       // '1': offset and length written directly after the name
    bool keyed = false;            // '6'-'9': keyed layout, else inline
    bool indexScrambled = false;   // '3', '5', '7', '9'
    bool entriesScrambled = false; // '4', '5', '8', '9'
};

// Traits of version digit '0'..'9'; nullopt-like false return for anything else.
[[nodiscard]] bool DescribePackVersion(char digit, SPackVersion& out);

// The 20-byte table XORed over the index of versions '3', '5', '7' and '9'. It is a setting: the built-in
// default unless the boot sequence or a tool sets another (an archive is readable only with its writer's table).
TPackKey GetDefaultIndexTable();
TPackKey GetIndexTable();
void SetIndexTable(const TPackKey& table);
// 40 hexadecimal digits; false (and `out` untouched) for anything else.
[[nodiscard]] bool ParsePackKeyHex(std::string_view hex, TPackKey& out);

// data[i] ^= key[(keyPosition + i) % 20] for i < n, a machine word at a time.
void XorPackKey(uint8_t* data, size_t n, const TPackKey& key, uint64_t keyPosition);

// The key of scrambled entries: the SHA-1 digest of the whole (descrambled) index.
TPackKey ComputeContentKey(const uint8_t* index, size_t n);

struct SPackIndexEntry {
    std::string name;
    uint32_t offset = 0;
    uint32_t length = 0;
};

// Receives each entry of an index in stream order; `name` points into the index data.
using TPackIndexVisitor = std::function<void(std::string_view name, uint32_t offset, uint32_t length)>;

// Parses the descrambled index of a version '1'..'9' archive, without copying names. Values missing from a short
// index read as zero or empty; the list ends where the data can hold no further entry, whatever count the index
// claims.
void ParsePackIndex(const SPackVersion& version, const uint8_t* data, size_t size, const TPackIndexVisitor& visit);

// Parses the descrambled index of a version '1'..'9' archive. Values missing from a short index read as zero or
// empty; the list ends where the data can hold no further entry, whatever count the index claims.
std::vector<SPackIndexEntry> ParsePackIndex(const SPackVersion& version, const uint8_t* data, size_t size);

// Writes the (unscrambled) index of a version '1'..'9' archive. `archivePath` is stored in each nested entry
// object, where readers ignore it.
std::vector<uint8_t> WritePackIndex(const SPackVersion& version, const std::vector<SPackIndexEntry>& entries,
                                    const std::string& archivePath = std::string());

} // namespace orvinta
