#pragma once
// User-visible messages of the scenario parser and preprocessor, written as UTF-8. The parser records them in
// Shift_JIS when it reads a Shift_JIS scenario and as they are otherwise.

#include "encoding/MessageText.h"

namespace orvinta {

inline constexpr SMessageText kMsgLineTagNoIni = {"スクリプト内にラインタグを見つけましたが、タグ設定ファイルが見つからないため、無視されます。"};
inline constexpr SMessageText kMsgLineTagNoSetting = {"スクリプト内にラインタグを見つけましたが、タグ設定ファイルに該当のタグの設定が見つからないか、不足しているため、無視されます。"};
inline constexpr SMessageText kMsgElseifWithoutIf = {"elseif に対応する if が見つかりません。"};
inline constexpr SMessageText kMsgElseifAfterElse = {"else の次に elseif がきています。"};
inline constexpr SMessageText kMsgElseWithoutIf = {"else に対応する if が見つかりません。"};
inline constexpr SMessageText kMsgElseAfterElse = {"else の次に else がきています。"};
inline constexpr SMessageText kMsgEndIfWithoutIf = {"/if に対応する if が見つかりません。"};
inline constexpr SMessageText kMsgEndLoopWithoutLoop = {"/loop に対応する loop が見つかりません。"};
inline constexpr SMessageText kMsgScpSupportMode = {"&scpsupport modeパラメータが不正です。"};
inline constexpr SMessageText kMsgUnknownPreprocessorHead = {"未知のプリプロセッサ "};
inline constexpr SMessageText kMsgUnknownPreprocessorTail = {" が見つかりました。無視されます。"};
inline constexpr SMessageText kMsgIfWithoutEndIf = {"if に対応する /if が見つかりません。"};
inline constexpr SMessageText kMsgLoopWithoutEndLoop = {"loop に対応する /loop が見つかりません。"};

} // namespace orvinta
