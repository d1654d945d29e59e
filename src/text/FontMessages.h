#pragma once
// User-visible messages of the font tags, written as UTF-8; LogBlock converts them to the game's text encoding.
#include "encoding/MessageText.h"

namespace orvinta {

inline constexpr SMessageText kMsgNoMatchingFont = {"対になるfontタグが見つかりません。"};
// Followed by the face and the back ends' reasons (print preview).
inline constexpr SMessageText kMsgFontNotSelected = {"font not selected: "};

} // namespace orvinta
