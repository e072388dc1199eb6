#pragma once
// The export host over the main window's own list, settings values and controls.

#include "ui/export_host.h"
#include "ui/main_form.h"

namespace kova::ui {

class MainExportHost final : public ExportHost {
 public:
  explicit MainExportHost(TMainForm& form) : form_(form) {}

  const std::vector<ResultRow>& ListRows() const override { return form_.Model().Rows().rows(); }
  Settings& Values() override { return form_.Values(); }
  void SaveSettings() override { form_.Save_Ini(); }
  bool HeadingChecked() const override { return form_.Ops().HeadingChecked(); }
  void SetColumnCaption(int column, std::string_view caption) override {
    form_.Ops().SetColumnCaption(column, caption);
  }
  void SetEnabled(Control c, bool on) override { form_.Ops().SetEnabled(c, on); }
  void ShowActivity(std::string_view text) override { form_.Ops().ShowPanel(kActivityPanel, text); }

 private:
  TMainForm& form_;  // owns this
};

}  // namespace kova::ui
