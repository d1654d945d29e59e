/*
 * Compile-time message constants, one SMessageText literal each, logged at level 1 through
 * LogBlock by the display tags. The edit tags choose among them by which check failed, for example
 * a missing layer, a missing surface or a non-editable frame, so each failure gets its own text.
 */
#pragma once
// User-visible messages of the display tags (layers, pixel edits, tweens, transitions), written as UTF-8; the
// engine's LogBlock converts them to the game's text encoding.

#include "encoding/MessageText.h"

namespace orvinta {

inline constexpr SMessageText kMsgFileNotLoaded = {"指定されたファイルは見つからないか、非対応形式です。"};
inline constexpr SMessageText kMsgLayerNotFound = {"指定されたレイヤーが見つかりません。"};
inline constexpr SMessageText kMsgFileMissing = {"指定されたファイルが見つかりません。"};
inline constexpr SMessageText kMsgShaderFailed = {"シェーダーのコンパイルに失敗しました。"};
inline constexpr SMessageText kMsgRuleNotLoaded = {"エクスターナルトランジション用のルール画像が読み込めません。"};
inline constexpr SMessageText kMsgRuleNotGrey = {"エクスターナルトランジション用のルール画像のフォーマットがグレースケールではありません。"};
inline constexpr SMessageText kMsgNoSurface = {"このレイヤーにはサーフェイスがありません。"};
inline constexpr SMessageText kMsgNotEditable = {"このレイヤーはピクセル操作できません。"};
inline constexpr SMessageText kMsgFrameWithoutSurface = {"このアニメーションレイヤーにはサーフェイスが含まれていないフレームがあります。"};
inline constexpr SMessageText kMsgFrameNotEditable = {"このアニメーションレイヤーにはピクセル操作できないフレームがあります。"};
inline constexpr SMessageText kMsgAnimationNotFound = {"指定されたアニメーションが見つかりません。"};
inline constexpr SMessageText kMsgBadMode = {"modeパラメータが不正です。"};
// savess logs this for a missing, non-positive or too large width or height, and also when its
// output surface cannot be created.
inline constexpr SMessageText kMsgBadSize = {"不正なパラメータです。"};
// Logged by savess when no capture is stored, which includes the case where the last takess
// failed, since that clears the capture.
inline constexpr SMessageText kMsgNoCapture = {"takessタグを実行せずにsavessタグが実行されました。"};
inline constexpr SMessageText kMsgVideoNotFound = {"指定されたファイルは見つかりません。"};
inline constexpr SMessageText kMsgVideoUnsupported = {"指定されたファイルは非対応形式です。"};

} // namespace orvinta
