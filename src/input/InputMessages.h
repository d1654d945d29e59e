#pragma once
// Messages of the input tags, held as Shift_JIS (CP932) bytes like the engine's (Log and LogBlock convert them in
// the UTF-8 text mode). Each line shows the text first.

namespace orvinta {

// roleパラメータが必要です。
inline constexpr char kMsgRoleRequired[] = "role\x83\x70\x83\x89\x83\x81\x81\x5B\x83\x5E\x82\xAA\x95\x4B\x97\x76\x82\xC5"
                                           "\x82\xB7\x81\x42";
// パラメータが不正です。 (a key code that is not a decimal number 0-319)
inline constexpr char kMsgBadKeyCode[] = "\x83\x70\x83\x89\x83\x81\x81\x5B\x83\x5E\x82\xAA\x95\x73\x90\xB3\x82\xC5\x82"
                                         "\xB7\x81\x42";

} // namespace orvinta
