#pragma once
// User-visible messages of the input tags, written as UTF-8; the engine's LogBlock converts them to the game's
// text encoding.

#include "encoding/MessageText.h"

namespace orvinta {

inline constexpr SMessageText kMsgRoleRequired = {"roleパラメータが必要です。"};
// A key code that is not a decimal number 0-319.
inline constexpr SMessageText kMsgBadKeyCode = {"パラメータが不正です。"};

} // namespace orvinta
