#pragma once
// User-visible messages of the sound tags, written as UTF-8; the engine's LogBlock converts them to the game's text
// encoding.

#include "encoding/MessageText.h"

namespace orvinta {

inline constexpr SMessageText kMsgSoundNotLoaded = {"指定されたファイルは見つからないか、非対応形式です。"};

} // namespace orvinta
