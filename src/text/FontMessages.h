#pragma once
// Messages of the font tags, held as Shift_JIS (CP932) bytes; LogBlock converts them to UTF-8 in the UTF-8 text
// mode. Each line shows the text first.

namespace orvinta {

// 対になるfontタグが見つかりません。
inline constexpr char kMsgNoMatchingFont[] =
    "\x91\xCE\x82\xC9\x82\xC8\x82\xE9\x66\x6F\x6E\x74\x83\x5E\x83\x4F\x82\xAA\x8C\xA9\x82\xC2\x82\xA9\x82\xE8\x82"
    "\xDC\x82\xB9\x82\xF1\x81\x42";

} // namespace orvinta
