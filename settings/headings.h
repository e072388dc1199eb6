#pragma once
// The six column heading texts: their defaults and the labels of their dialog.

#include <array>
#include <string>

namespace kova {

inline constexpr std::size_t kHeadingCount = 6;

// "パス名", "ファイル名", "サイズ", "属性", "更新日", "更新時間": the texts of a first run and of
// the dialog's "標準" button.
const std::array<std::string, kHeadingCount>& DefaultHeadings();

// "パス名：" ... "更新時間：", each ending with a full-width colon.
const std::array<std::string, kHeadingCount>& HeadingLabels();

}  // namespace kova
