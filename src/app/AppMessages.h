#pragma once
// User-visible messages of the application shell, written as UTF-8. Message boxes take UTF-8, so these are shown
// as they are whatever the game's text encoding.

#include "encoding/MessageText.h"

namespace orvinta {

inline constexpr SMessageText kMsgBootErrorCaption = {"起動エラー"};
inline constexpr SMessageText kMsgWindowFailure = {
    "ウィンドウの生成に失敗しました。\nデスクトップ解像度が低すぎることが原因の可能性があります。"};
inline constexpr SMessageText kMsgDesktopTooSmall = {"デスクトップ解像度が不足しているため起動できません。"};

// The boot failure report, in this order: head + pack path + " <OK>" or " <NG>", patches + the patch numbers,
// home + game folder, save + save folder, boot + boot scenario + "\n".
inline constexpr SMessageText kMsgReportHead = {"起動スクリプトの読み込みに失敗しました。\n\nパックファイルパス: "};
inline constexpr SMessageText kMsgReportPatches = {"\nパッチファイル状況: "};
inline constexpr SMessageText kMsgReportHome = {"\nホームディレクトリ: "};
inline constexpr SMessageText kMsgReportSave = {"\nセーブディレクトリ: "};
inline constexpr SMessageText kMsgReportBoot = {"\n起動スクリプトパス: "};

// A screen size that no display can show (a corrupted system.ini): head + "WIDTH=w HEIGHT=h" + tail + the limit.
inline constexpr SMessageText kMsgScreenTooLarge = {"画面サイズが大きすぎます: "};
inline constexpr SMessageText kMsgScreenTooLargeLimit = {"\n各辺の上限: "};

} // namespace orvinta
