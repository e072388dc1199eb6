/*
 * Keeps two tables in the same column order, each built once on its first call and returned by
 * reference, so later calls share it.
 */
#include "settings/headings.h"

namespace kova {

const std::array<std::string, kHeadingCount>& DefaultHeadings() {
  static const std::array<std::string, kHeadingCount> texts = {
      "パス名", "ファイル名", "サイズ", "属性", "更新日", "更新時間"};
  return texts;
}

const std::array<std::string, kHeadingCount>& HeadingLabels() {
  static const std::array<std::string, kHeadingCount> labels = {
      "パス名：", "ファイル名：", "サイズ：", "属性：", "更新日：", "更新時間："};
  return labels;
}

}  // namespace kova
