/*
 * Words the messages for a list too big for memory and a failed spill to disk, and turns the
 * user's answer to the first into an export.
 */
#include "ui/large_list_offer.h"

namespace kova::ui {

std::string LargeListMessage(uint64_t files) {
  return std::to_string(files) +
         " 個のファイルの一覧は大きすぎるため、ウィンドウのメモリの中では表示できません。\n"
         "一覧全体をファイルへ出力できます。どの形式で出力しますか？";
}

std::string SpillFailureMessage(std::string_view reason) {
  return "一覧を一時ファイルに書き込めないため、検索を中止しました (" + std::string(reason) + ")";
}

void OfferWholeList(const ListRows& list, WindowDialogs& dialogs, ExportCommands& exports) {
  // The box returns its answer before any export starts; Neither leaves the list unwritten.
  switch (dialogs.LargeListBox(LargeListMessage(list.size()))) {
    case LargeListAnswer::Csv: exports.WriteWholeList("csv", list); break;
    case LargeListAnswer::Text: exports.WriteWholeList("txt", list); break;
    case LargeListAnswer::Neither: break;
  }
}

}  // namespace kova::ui
