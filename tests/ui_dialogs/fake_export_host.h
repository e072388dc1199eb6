/*
 * Takes the place of the window in tests of the commands. The overridden methods keep the latest
 * state of each control, caption and activity text, and append a line to one shared log, so a test
 * can check the outcome as well as the order of calls across different kinds. Tests fill the
 * public fields directly before running a command and read them afterwards.
 */
#pragma once
// An ExportHost that records, in order, every enabled-state change, activity text, column caption
// and save the commands ask for, and holds the rows and settings values of a test.

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/result_row.h"
#include "settings/ini_store.h"
#include "ui/export_host.h"

namespace kova::ui::testing {

// These names become part of the log lines, so a changed spelling breaks the expected lists in the
// tests. The "?" after the switch covers a value outside the listed cases.
inline const char* ControlName(Control c) {
  switch (c) {
    case Control::CancelBitBtn: return "CancelBitBtn";
    case Control::StartBitBtn: return "StartBitBtn";
    case Control::EndBitBtn: return "EndBitBtn";
    case Control::ClipBitBtn: return "ClipBitBtn";
    case Control::CsvBitBtn: return "CsvBitBtn";
    case Control::TextBitBtn: return "TextBitBtn";
    case Control::ComboBox1: return "ComboBox1";
    case Control::DriveComboBox1: return "DriveComboBox1";
    case Control::DirectoryListBox1: return "DirectoryListBox1";
    case Control::M_File: return "M_File";
    case Control::M_File_Clip: return "M_File_Clip";
    case Control::M_File_Csv: return "M_File_Csv";
    case Control::M_File_Text: return "M_File_Text";
    case Control::M_Option: return "M_Option";
    case Control::M_Help: return "M_Help";
  }
  return "?";
}

class FakeExportHost : public ExportHost {
 public:
  FakeExportHost() {
    values.Head = {"パス名", "ファイル名", "サイズ", "属性", "更新日", "更新時間"};
  }

  const std::vector<ResultRow>& ListRows() const override { return rows.rows(); }
  Settings& Values() override { return values; }
  void SaveSettings() override {
    // Thrown before anything is recorded: a failed save leaves neither a copy in saved nor a line
    // in log.
    if (fail_save) throw SettingsWriteError("KOVA.INI");
    // A copy, so later changes to values do not alter what a test sees as saved.
    saved.push_back(values);
    log.push_back("save");
  }
  bool HeadingChecked() const override { return heading; }
  void SetColumnCaption(int column, std::string_view caption) override {
    captions[column] = std::string(caption);
    log.push_back("caption " + std::to_string(column) + " " + std::string(caption));
  }
  void SetEnabled(Control c, bool on) override {
    enabled[c] = on;
    log.push_back(std::string(on ? "enable " : "disable ") + ControlName(c));
  }
  void ShowActivity(std::string_view text) override {
    activity = std::string(text);
    log.push_back("activity [" + activity + "]");
  }

  // A control that was not set is missing from the map and counts as enabled.
  bool IsEnabled(Control c) const {
    auto it = enabled.find(c);
    return it == enabled.end() || it->second;  // as designed: enabled
  }
  // The log entries that are activity texts, in order.
  std::vector<std::string> Activities() const {
    std::vector<std::string> out;
    // Cuts the nine characters of "activity " and keeps the brackets: "activity [出力中]" gives
    // "[出力中]", and an empty text gives "[]".
    for (const std::string& e : log)
      if (e.rfind("activity ", 0) == 0) out.push_back(e.substr(9));
    return out;
  }

  RowTable rows;
  Settings values;
  bool heading = false;
  bool fail_save = false;
  std::vector<Settings> saved;
  std::map<int, std::string> captions;
  std::map<Control, bool> enabled;
  std::string activity;
  std::vector<std::string> log;
};

}  // namespace kova::ui::testing
