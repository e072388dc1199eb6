#pragma once
// The window's own texts, exactly as the user sees them. The phase texts are padded to one length
// (16 bytes in the program's original encoding) with the blanks they carry: full-width U+3000
// in most, ten ASCII blanks after 検索中.

#include <string_view>

namespace kova::ui {

inline constexpr std::string_view kAppTitle = "ザンテル";

// The hints of the search buttons.
inline constexpr std::string_view kStartHint = "検索開始";
inline constexpr std::string_view kCancelHint = "検索取消";

// Activity panel of the search command.
inline constexpr std::string_view kPhasePreparing = "検索準備中　　　";
inline constexpr std::string_view kPhaseWalking = "検索中          ";
inline constexpr std::string_view kPhaseFilling = "画面表示中　　　";
inline constexpr std::string_view kPhaseSorting = "ソート処理中　　";
inline constexpr std::string_view kSearchDone = "検索終了";
inline constexpr std::string_view kCancelling = "検索キャンセル中";
inline constexpr std::string_view kCancelled = "検索をキャンセルしました";

// File count panel: followed directly by the count in decimal.
inline constexpr std::string_view kFileCountPrefix = "ファイル数　";

// A search whose list is too large to show within the window's memory: the activity panel, and
// the box that offers to write the whole list instead (its message is LargeListMessage()).
inline constexpr std::string_view kListNotShown = "一覧は表示していません";
inline constexpr std::string_view kLargeListCsv = "CSVﾌｧｲﾙ(&C)";
inline constexpr std::string_view kLargeListText = "ﾃｷｽﾄﾌｧｲﾙ(&T)";
inline constexpr std::string_view kLargeListNeither = "出力しない(&N)";

// The drive check's not-ready box: "ドライブ " + root + ": の準備ができていません。".
inline constexpr std::string_view kNotReadyCaption = "ｴﾗｰ";
inline constexpr std::string_view kNotReadyHead = "ドライブ ";
inline constexpr std::string_view kNotReadyTail = ": の準備ができていません。";
inline constexpr std::string_view kNotReadyCancel = "ｷｬﾝｾﾙ";
inline constexpr std::string_view kNotReadyRetry = "再試行(&R)";

}  // namespace kova::ui
