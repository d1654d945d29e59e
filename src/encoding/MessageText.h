#pragma once
// The engine's own user-visible messages. Each subsystem keeps its messages in one XxxMessages.h as readable UTF-8
// literals of this type; they are converted to the game's text encoding where they are reported. The type keeps
// them apart from game text, which is already in the game's encoding and is never converted again.
#include "encoding/TextMode.h"

#include <string>
#include <string_view>

namespace orvinta {

struct SMessageText {
    std::string_view utf8;
};

// The message in a text encoding mode: CP932 under Sjis, EUC-JP under EucJp, as written under Utf8.
std::string ToTextMode(SMessageText message, ETextMode mode);

} // namespace orvinta
