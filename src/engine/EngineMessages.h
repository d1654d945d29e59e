#pragma once
// User-visible messages of the script engine, written as UTF-8. Log and LogBlock convert them to the game's text
// encoding (Shift_JIS under Sjis), and the log converts everything to UTF-8 again for the terminal.

#include "encoding/MessageText.h"

namespace orvinta {

inline constexpr SMessageText kMsgUnknownTag = {"未知のタグ、または未定義のマクロです。"};
inline constexpr SMessageText kMsgNotFound = {"指定された場所は見つかりません。"};
inline constexpr SMessageText kMsgBadParameter = {"パラメータが不正です。"};
inline constexpr SMessageText kMsgDebugTitle = {"デバッグ"};
inline constexpr SMessageText kMsgReloaded = {
    "読み込み済みのスクリプトを全て破棄し、\n"
    "現在のスクリプトを再読み込みしました。\n"
    "スクリプトを編集した場合は、\n"
    "実行位置がずれることによって、\n"
    "異常な動作になることがあります。"};
inline constexpr SMessageText kMsgFileNotFound = {"ファイルが見つかりません。"};
inline constexpr SMessageText kMsgCannotCreate = {"書き込み先ファイルが作成できません。"};
inline constexpr SMessageText kMsgCallTooDeep = {"呼び出しの入れ子が深すぎます。"};
inline constexpr SMessageText kMsgNotAvailable = {"このタグはまだ使えません。"};
inline constexpr SMessageText kMsgPathRefused = {"このパスには書き込めません。"};
inline constexpr SMessageText kMsgBrokenPrecompiled = {"コンパイル済みスクリプトが壊れています。"};
inline constexpr SMessageText kMsgNativeFailed = {"ネイティブモジュールの関数を呼び出せません。"};
inline constexpr SMessageText kMsgTagFailed = {"タグの処理中にエラーが発生しました。"};

// The `var` functions.
inline constexpr SMessageText kMsgSubstrNegative = {"positionパラメータまたはlengthパラメータに負の値が設定されています。"};
inline constexpr SMessageText kMsgSubstrTooLong = {"positionパラメータとlengthパラメータの合計が、sourceパラメータの長さを超えています。"};
inline constexpr SMessageText kMsgNoTargetEncoding = {"変換先文字コード(to)の指定がありません。"};
inline constexpr SMessageText kMsgNoSource = {"変換元(source)の指定がありません。"};
inline constexpr SMessageText kMsgBadTargetEncoding = {"変換先文字コード(to)の指定が不正です。"};

} // namespace orvinta
