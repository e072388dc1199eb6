#pragma once
// A survey of a real temporary folder through the POSIX folder source, with the rows kept by name.

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <map>
#include <optional>
#include <string>

#include "core/survey.h"
#include "platform/posix_folder_source.h"
#include "tests/core/recording_host.h"
#include "tests/core/temp_tree.h"

namespace kova::test {

class PosixSurveyTest : public ::testing::Test {
 protected:
  // Local time texts depend on the zone: every test here runs in Tokyo time.
  void SetUp() override {
    const char* old = std::getenv("TZ");
    if (old != nullptr) old_tz_ = old;
    setenv("TZ", "Asia/Tokyo", 1);
    PrepareLocalTime();
  }
  void TearDown() override {
    if (old_tz_)
      setenv("TZ", old_tz_->c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }

  // Walks `folder` (the temporary folder when empty) and fills; the rows by name, which must be
  // unique in the tree.
  std::map<std::string, RecordedRow> ListRows(const std::string& folder = {}) {
    host.Reset();
    std::string top = folder.empty() ? tree.Path() : folder;
    Walk(survey, top);
    survey.SetListView();
    std::map<std::string, RecordedRow> by_name;
    for (const RecordedRow& r : host.Rows()) {
      EXPECT_TRUE(by_name.emplace(r.name, r).second) << "listed twice: " << r.name;
    }
    return by_name;
  }

  TempTree tree;
  PosixFolderSource source;
  RecordingHost host;
  kova::Survey survey{source, host};

 private:
  std::optional<std::string> old_tz_;
};

}  // namespace kova::test
