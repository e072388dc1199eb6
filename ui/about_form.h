#pragma once
// The About dialog: the program's icon, name, version, maker's notice and contact line.

#include <QDialog>

class QFrame;
class QLabel;
class QPushButton;

namespace kova::ui {

class TAboutForm : public QDialog {
 public:
  explicit TAboutForm(QWidget* parent = nullptr);

  // Ends the modal run with the result "cancel" and hides the dialog, like its close box.
  void OkButtonClick();

  QFrame* MyPanel() const { return my_panel_; }
  QLabel* LogoImage() const { return logo_image_; }
  QLabel* NameLabel() const { return name_label_; }
  QLabel* VersionLabel() const { return version_label_; }
  QLabel* NoticeLabel() const { return notice_label_; }
  QLabel* ContactLabel() const { return contact_label_; }
  QPushButton* OkButton() const { return ok_button_; }

 protected:
  void showEvent(QShowEvent* event) override;  // centres the dialog on its screen

 private:
  QFrame* my_panel_ = nullptr;
  QLabel* logo_image_ = nullptr;
  QPushButton* ok_button_ = nullptr;
  QLabel* name_label_ = nullptr;
  QLabel* version_label_ = nullptr;
  QLabel* notice_label_ = nullptr;
  QLabel* contact_label_ = nullptr;
};

}  // namespace kova::ui
