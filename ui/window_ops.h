#pragma once
// The few things the commands and the survey's hooks ask of the main window: status panel texts,
// the result list, enabled states, the extension box, the column captions and the message pump.
// Commands speak to the window only through this, so what they do is stated in one vocabulary.

#include <string>
#include <string_view>
#include <vector>

namespace kova::ui {

// Every control and menu item whose enabled state a command sets.
enum class Control {
  CancelBitBtn,
  StartBitBtn,
  EndBitBtn,
  ClipBitBtn,
  CsvBitBtn,
  TextBitBtn,
  ComboBox1,
  DriveComboBox1,
  DirectoryListBox1,
  M_File,
  M_File_Clip,
  M_File_Csv,
  M_File_Text,
  M_Option,
  M_Help,
};

// The status bar's panels.
inline constexpr int kCapacityPanel = 0;
inline constexpr int kCountPanel = 1;
inline constexpr int kActivityPanel = 2;
inline constexpr int kPanelCount = 3;

class WindowOps {
 public:
  // Sets a panel's text without repainting: several may be set, then the bar repainted once.
  virtual void SetPanelText(int panel, std::string_view text) = 0;
  virtual std::string PanelText(int panel) const = 0;
  // Paints the status bar before returning: long commands keep the thread, so nothing else would.
  virtual void RepaintStatusBar() = 0;

  // Sets the text and repaints at once; emptying is showing the empty text.
  void ShowPanel(int panel, std::string_view text) {
    SetPanelText(panel, text);
    RepaintStatusBar();
  }
  void EmptyPanel(int panel) { ShowPanel(panel, {}); }

  // The result list: all rows go, the columns stay.
  virtual void EmptyList() = 0;
  virtual void RepaintList() = 0;
  virtual size_t RowCount() const = 0;

  // Setting the state a control already has changes nothing.
  virtual void SetEnabled(Control c, bool on) = 0;
  virtual bool IsEnabled(Control c) const = 0;

  // The extension box: its edit text as typed, and its drop-down items (the edit text stays).
  virtual std::string ExtensionText() const = 0;
  virtual void SetExtensionItems(const std::vector<std::string>& items) = 0;

  virtual void SetColumnCaption(int column, std::string_view caption) = 0;

  // The check mark of the heading switch.
  virtual bool HeadingChecked() const = 0;
  virtual void SetHeadingChecked(bool on) = 0;

  // Handles the window's pending events, then returns.
  virtual void ProcessMessages() = 0;
  // The same without the user's input, which waits for the next full pass: the window repaints
  // and answers the window system, but no click or key press is acted on.
  virtual void ProcessMessagesWithoutInput() = 0;

 protected:
  ~WindowOps() = default;
};

}  // namespace kova::ui
