#pragma once
// Messages of the sound tags, held as Shift_JIS (CP932) bytes like every engine message (Log and LogBlock convert
// them to UTF-8 in the UTF-8 text mode). Each line shows the text first.

namespace orvinta {

// 指定されたファイルは見つからないか、非対応形式です。
inline constexpr char kMsgSoundNotLoaded[] =
    "\x8E\x77\x92\xE8\x82\xB3\x82\xEA\x82\xBD\x83\x74\x83\x40\x83\x43\x83\x8B\x82\xCD"
    "\x8C\xA9\x82\xC2\x82\xA9\x82\xE7\x82\xC8\x82\xA2\x82\xA9\x81\x41\x94\xF1\x91\xCE"
    "\x89\x9E\x8C\x60\x8E\xAE\x82\xC5\x82\xB7\x81\x42";

} // namespace orvinta
