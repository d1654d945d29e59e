#pragma once
// The built-in functions of the `var` tag, selected by its `system` parameter: one table row per function name.
// Results go into the variable named by `name` (arrays and records into `name.`member variables). Byte strings are
// in the game's encoding; character-counting functions walk them with CharLengthAt so that a multi-byte character
// is never split.
#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "encoding/TextMode.h"

namespace orvinta {

class COrvinta;
class CScriptBlock;

// Runs the function named by the block's `system` parameter. Returns false when there is no such function (an
// unknown or absent name does nothing).
[[nodiscard]] bool RunVarFunction(COrvinta& engine, const CScriptBlock& block);

// Whether `system` names a function of the table (built or waiting for its subsystem).
bool IsVarFunction(std::string_view system);

// Names of the functions whose subsystem is not built yet: they report at level 2 and change nothing.
std::vector<std::string_view> PendingVarFunctions();

// A `var` function provided by a subsystem above the engine (the display's `get_layer_info`, ...): it takes the
// place of the pending entry of that name, or joins the table. An empty function removes the registration.
// Registration happens on the engine thread.
using TVarFunction = std::function<void(COrvinta& engine, const CScriptBlock& block, const std::string& name)>;
void RegisterVarFunction(std::string_view name, TVarFunction function);

// Source of the current Unix time in seconds for `unixtime` and `date`; the default reads the system clock. Tests
// install a fixed one; an empty function restores the default.
using TUnixTimeSource = std::function<int64_t()>;
void SetUnixTimeSource(TUnixTimeSource source);

// The engine's random generator (MT19937 seeded with the time in seconds on first use): uniform 0 to 65535.
uint32_t NextEngineRandom();
void SeedEngineRandom(uint32_t seed);

// ---- the text transformations behind the functions ----

// Every byte other than A-Z, a-z, 0-9, '-', '.', '_', '~' as '%' and two upper-case hexadecimal digits.
std::string UrlEncode(std::string_view text);
// '+' becomes a space; '%' and the (up to) two characters after it become the byte their hexadecimal prefix spells
// (no digit gives 0). Never reads past the end.
std::string UrlDecode(std::string_view text);
// Standard alphabet with '=' padding.
std::string Base64Encode(std::string_view bytes);
// Base64 of the HMAC-SHA1 of `message` under `key`; empty when the key is shorter than 20 bytes.
std::string HmacSha1Base64(std::string_view message, std::string_view key);
// Replaces "&#" decimal and "&#x" hexadecimal references (16-bit code points; the character after the digits is
// dropped) by the character in UTF-8.
std::string CharacterReferenceToUtf8(std::string_view text);
// Splits at `delimiter` (empty: no split); `escape` (0 = none) protects the character after it.
std::vector<std::string> ExplodeText(std::string_view text, std::string_view delimiter, std::string_view escape,
                                     ETextMode mode);
// Byte position of the first occurrence of `needle` that starts on a character boundary; -1 when absent.
int64_t FindText(std::string_view text, std::string_view needle, ETextMode mode);
// Number of characters under `mode`.
size_t CountCharacters(std::string_view text, ETextMode mode);
// The date tokens of `file_update_time` ("yyyy"/"yy", "MM"/"M", "dd"/"d", "hh"/"h", "mm"/"m", "ss"/"s") replaced
// in that order; an empty format means "yyyy/MM/dd hh:mm:ss".
std::string FormatFileTime(const std::tm& date, std::string_view format, ETextMode mode);

} // namespace orvinta
