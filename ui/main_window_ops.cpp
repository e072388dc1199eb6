/*
 * Turns the window operations into direct calls on the form's widgets, menu actions and list
 * model. Nothing is cached here, so each call sees the controls as they are at that moment.
 * Enabling and its query share one lookup, Find, which maps a Control to a widget or an action, so
 * that callers need not know the kind. Texts pass through ToQString and ToBytes on their way in
 * and out.
 */
#include "ui/main_window_ops.h"

#include <QAction>
#include <QCoreApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStatusBar>
#include <QTableView>

#include "ui/directory_list_box.h"
#include "ui/drive_combo_box.h"
#include "ui/main_form.h"
#include "ui/qt_text.h"
#include "ui/skipped_folders.h"

namespace kova::ui {

void MainWindowOps::SetPanelText(int panel, std::string_view text) {
  form_.StatusPanels.at(static_cast<size_t>(panel))->setText(ToQString(text));
  // The refit runs after setText, with the new text in place; the other panels' texts leave the
  // fit alone.
  if (panel == kCapacityPanel) form_.FitStatusPanels();
}

std::string MainWindowOps::PanelText(int panel) const {
  return ToBytes(form_.StatusPanels.at(static_cast<size_t>(panel))->text());
}

// repaint() draws at once, where update() would wait for the event loop, which a command that
// keeps the window's thread does not return to.
void MainWindowOps::RepaintStatusBar() { form_.StatusBar1->repaint(); }

void MainWindowOps::EmptyList() {
  form_.Model().Clear();
  form_.SkippedNotice1->Clear();  // it tells of the rows that went
}

// A scrolling view draws its rows on its viewport, so that is the widget to repaint.
void MainWindowOps::RepaintList() { form_.ListView1->viewport()->repaint(); }

size_t MainWindowOps::RowCount() const { return static_cast<size_t>(form_.Model().rowCount()); }

MainWindowOps::Target MainWindowOps::Find(Control c) const {
  switch (c) {
    case Control::CancelBitBtn: return {form_.CancelBitBtn, nullptr};
    case Control::StartBitBtn: return {form_.StartBitBtn, nullptr};
    case Control::EndBitBtn: return {form_.EndBitBtn, nullptr};
    case Control::ClipBitBtn: return {form_.ClipBitBtn, nullptr};
    case Control::CsvBitBtn: return {form_.CsvBitBtn, nullptr};
    case Control::TextBitBtn: return {form_.TextBitBtn, nullptr};
    case Control::ComboBox1: return {form_.ComboBox1, nullptr};
    case Control::DriveComboBox1: return {form_.DriveComboBox1, nullptr};
    case Control::DirectoryListBox1: return {form_.DirectoryListBox1, nullptr};
    // A disabled menu cannot be opened: its items are out of reach with it.
    case Control::M_File: return {nullptr, form_.M_File->menuAction()};
    case Control::M_File_Clip: return {nullptr, form_.M_File_Clip};
    case Control::M_File_Csv: return {nullptr, form_.M_File_Csv};
    case Control::M_File_Text: return {nullptr, form_.M_File_Text};
    case Control::M_Option: return {nullptr, form_.M_Option->menuAction()};
    case Control::M_Help: return {nullptr, form_.M_Help->menuAction()};
  }
  // Reached only by a value without a case above; with both pointers null, SetEnabled does
  // nothing.
  return {};
}

void MainWindowOps::SetEnabled(Control c, bool on) {
  Target t = Find(c);
  if (t.widget != nullptr) t.widget->setEnabled(on);
  if (t.action != nullptr) t.action->setEnabled(on);
}

bool MainWindowOps::IsEnabled(Control c) const {
  Target t = Find(c);
  // A widget also counts as disabled while a parent of it is, whatever was last set on the widget
  // itself.
  return t.widget != nullptr ? t.widget->isEnabled() : t.action->isEnabled();
}

std::string MainWindowOps::ExtensionText() const { return ToBytes(form_.ComboBox1->currentText()); }

void MainWindowOps::SetExtensionItems(const std::vector<std::string>& items) {
  QComboBox* box = form_.ComboBox1;
  const QString typed = box->currentText();
  box->clear();  // in an editable box this empties the edit text too: put it back
  for (const std::string& item : items) box->addItem(ToQString(item));
  // Adding the first item to an empty box makes it current and shows its text; -1 undoes that.
  // With "txt" typed and the items "cpp" and "h", the edit shows "cpp" after the loop, nothing
  // here, and "txt" after the next line, which therefore has to come last.
  box->setCurrentIndex(-1);
  box->setEditText(typed);
}

void MainWindowOps::SetColumnCaption(int column, std::string_view caption) {
  form_.Model().SetCaption(column, ToQString(caption));
}

bool MainWindowOps::HeadingChecked() const { return form_.M_Option_Check->isChecked(); }

// setChecked emits toggled if the state changes, but not triggered, which is kept for the user's
// own choice.
void MainWindowOps::SetHeadingChecked(bool on) { form_.M_Option_Check->setChecked(on); }

// User input is handled too, so a click's slot, such as Cancel's, can run inside this call; the
// caller has to test its state again afterwards.
void MainWindowOps::ProcessMessages() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

void MainWindowOps::ProcessMessagesWithoutInput() {
  // Input events are held back, not dropped: they stay queued for a later pass that accepts them.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

}  // namespace kova::ui
