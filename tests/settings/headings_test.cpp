// The heading texts' defaults and the dialog's labels.

#include "settings/headings.h"

#include <gtest/gtest.h>

namespace kova {
namespace {

TEST(HeadingsTest, DefaultTextsAndLabelsInColumnOrder) {
  EXPECT_EQ(DefaultHeadings(), (std::array<std::string, 6>{"パス名", "ファイル名", "サイズ", "属性",
                                                          "更新日", "更新時間"}));
  for (std::size_t i = 0; i < kHeadingCount; ++i) {
    // Each label is its default text followed by the full-width colon U+FF1A.
    EXPECT_EQ(HeadingLabels()[i], DefaultHeadings()[i] + "\xEF\xBC\x9A");
  }
}

}  // namespace
}  // namespace kova
