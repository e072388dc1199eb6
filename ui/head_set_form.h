#pragma once
// The heading dialog: six edits for the column heading texts, "設定" to take them over, "取消" to
// leave them, "標準" to put the default texts into the edits.

#include <QDialog>

#include <array>
#include <string>

#include "settings/headings.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace kova::ui {

using HeadingArray = std::array<std::string, kHeadingCount>;

class THeadSetForm : public QDialog {
 public:
  // `heads` are the texts in force (Head0 to Head5); only OkButtonClick changes them. Non-owning:
  // they belong to the settings values held for the whole run.
  explicit THeadSetForm(HeadingArray& heads, QWidget* parent = nullptr);

  // Puts the texts in force into the edits, so the dialog opens with them whatever was typed
  // into it last time.
  void FillEdits();

  // The edits' texts, exactly as typed, become Head0 to Head5 (an edit left as it was shown
  // keeps its text's bytes); closes.
  void OkButtonClick();
  void CanButtonClick();  // closes; the texts stay
  void DefButtonClick();  // the default texts into the edits; the dialog stays open

  QLineEdit* HeadEdit(size_t i) const { return edits_[i]; }
  QPushButton* OkButton() const { return ok_button_; }
  QPushButton* CanButton() const { return can_button_; }
  QPushButton* DefButton() const { return def_button_; }

 private:
  HeadingArray& heads_;
  std::array<QLabel*, kHeadingCount> labels_{};
  std::array<QLineEdit*, kHeadingCount> edits_{};
  QPushButton* ok_button_ = nullptr;
  QPushButton* can_button_ = nullptr;
  QPushButton* def_button_ = nullptr;
};

}  // namespace kova::ui
