#pragma once
// The main window: every control of the program, and every command as one of its handlers.
//
// Controls carry the names of the window's design (kind plus number, or role plus kind) both as
// members and as object names. The window is built by the constructor in the designed state
// (every control enabled); FormCreate brings it into its start state. The handlers are split over
// files by concern: layout, menus, the search command, volume and folder navigation, start-up.

#include <QMainWindow>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "core/folder_source.h"
#include "core/survey.h"
#include "core/volumes.h"
#include "settings/settings_values.h"
#include "ui/result_model.h"
#include "ui/search_host.h"
#include "ui/window_dialogs.h"
#include "ui/window_ops.h"

class QAction;
class QComboBox;
class QFrame;
class QLabel;
class QMenu;
class QPushButton;
class QStatusBar;
class QTableView;

namespace kova {
class SurveyResult;
}

namespace kova::ui {

class CaptionPane;
class CompareDialogs;
class DirectoryListBox;
class ExportCommands;
class ExportDialogs;
class HelpViewer;
class MainExportHost;
class TAboutForm;
class THeadSetForm;
class DockBody;
class DriveComboBox;
class MainWindowOps;
class SkippedNotice;
class SplitterPanel;

// What the window works with. Non-owning: all outlive the window.
struct MainFormServices {
  VolumeSource& volumes;
  FolderSource& folders;
  WindowDialogs& dialogs;
  std::string ini_path;  // the settings file
};

class TMainForm final : public QMainWindow {
  Q_OBJECT

 public:
  explicit TMainForm(const MainFormServices& services, QWidget* parent = nullptr);
  ~TMainForm() override;

  // The tool panel.
  QFrame* Panel1 = nullptr;
  QFrame* Bevel1 = nullptr;
  QPushButton* EndBitBtn = nullptr;
  DriveComboBox* DriveComboBox1 = nullptr;
  QPushButton* StartBitBtn = nullptr;
  QPushButton* CancelBitBtn = nullptr;
  QPushButton* ClipBitBtn = nullptr;
  QPushButton* CsvBitBtn = nullptr;
  QPushButton* TextBitBtn = nullptr;
  QLabel* Label3 = nullptr;
  QComboBox* ComboBox1 = nullptr;
  // The body: folder pane, splitter, detail pane.
  DockBody* Body = nullptr;
  CaptionPane* Panel2 = nullptr;
  QLabel* Label1 = nullptr;
  DirectoryListBox* DirectoryListBox1 = nullptr;
  SplitterPanel* Panel3 = nullptr;
  CaptionPane* Panel4 = nullptr;
  QLabel* Label2 = nullptr;
  QTableView* ListView1 = nullptr;
  // Under the list after a search that could not read some folders; hidden otherwise.
  SkippedNotice* SkippedNotice1 = nullptr;
  // The status bar and its three panels: capacity, file count, activity.
  QStatusBar* StatusBar1 = nullptr;
  std::array<QLabel*, kPanelCount> StatusPanels{};
  // The menus.
  QMenu* M_File = nullptr;
  QAction* M_File_Csv = nullptr;
  QAction* M_File_Text = nullptr;
  QAction* M_File_Clip = nullptr;
  QAction* M_File_Compare = nullptr;  // enabled with the output commands
  QAction* M_File_Line = nullptr;
  QAction* M_File_Close = nullptr;
  QMenu* M_Option = nullptr;
  QAction* M_Option_Check = nullptr;
  QAction* M_Option_Set = nullptr;
  QMenu* M_Help = nullptr;
  QAction* M_Help_Contents = nullptr;
  QAction* M_Help_Line = nullptr;
  QAction* M_Help_About = nullptr;

  // Start-up and end.
  void FormCreate();
  void FormShow();
  void EndBitBtnClick();
  // The search command and its cancel.
  void StartBitBtnClick();
  void CancelBitBtnClick();
  void CanProc();
  // Volume and folder navigation.
  void DriveComboBox1Change();
  void DirectoryListBox1Change();
  void DiskCheck();
  void Panel3MouseMove(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers, int x, int y);
  // Exports, clipboard, headings, help and About.
  void ClipBitBtnClick();
  void CsvBitBtnClick();
  void TextBitBtnClick();
  // Compares the list with an old list file and shows the differences.
  void M_File_CompareClick();
  void M_Option_CheckClick();
  void M_Option_SetClick();
  void M_Help_ContentsClick();
  void M_Help_AboutClick();
  // Opens the box naming the folders the last search could not read.
  void SkippedNoticeClick();
  // The close handler's save; false keeps the window open (the save failed and the user did not
  // choose to quit without saving).
  bool FormClose();

  // The About and heading dialogs, made after FormCreate as the program's start does.
  void CreateDialogs();
  TAboutForm* AboutForm = nullptr;      // owned by the window, as a child
  THeadSetForm* HeadSetForm = nullptr;  // owned by the window, as a child
  // The save dialog, the questions and the clipboard of the exports; by default the Qt ones.
  void UseExportDialogs(ExportDialogs& dialogs);
  // The open dialog and the box of the comparison; by default the Qt ones.
  void UseCompareDialogs(CompareDialogs& dialogs) { compare_dialogs_ = &dialogs; }
  HelpViewer& Help() { return *help_viewer_; }

  // What a search's records may take before they go to runs on disk in `temp_folder`, and the
  // list is offered as a file instead of shown (for tests; 0: no limit). By default a share of
  // what the process may use at each search, in the system's temporary folder.
  void UseSearchBudget(uint64_t bytes, std::string temp_folder);

  // Writes every setting to the settings file; throws SettingsWriteError.
  void Save_Ini();

  WindowOps& Ops();
  ResultModel& Model() { return model_; }
  Survey& SearchSurvey() { return survey_; }
  SearchHost& Host() { return host_; }
  kova::Settings& Values() { return settings_; }
  const std::string& HelpFileName() const { return help_file_name_; }

  // Runs a handler; what it throws is shown in the application error box and ends it there.
  template <class F>
  void Guarded(F&& handler) {
    try {
      handler();
    } catch (const std::exception& e) {
      dialogs_.ApplicationErrorBox(e.what());
    } catch (...) {
      dialogs_.ApplicationErrorBox("不明なエラーです");
    }
  }

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void BuildLayout();
  void BuildToolPanel();
  void BuildBody();
  void BuildStatusBar();
 public:
  // Widens the capacity panel into the count panel when its text needs it (MainWindowOps calls
  // this when the capacity text changes).
  void FitStatusPanels();
 private:
  void BuildMenus();
  void BuildKeyboardAndNames();
  void BuildExportCommands();
  void ConnectHandlers();
  void RefillHistory();
  void ShowHeadings();
  void DisableOutputCommands();
  bool FollowFolderVolume();
  void SetSearchControls(bool searching);
  bool SearchPhases(const std::string& folder, SurveyResult& result);
  bool OrderWithoutShowing(SurveyResult& result);

  MainFormServices services_;
  WindowDialogs& dialogs_;
  kova::Settings settings_;
  ResultModel model_;
  std::unique_ptr<MainWindowOps> ops_;
  SearchHost host_;
  Survey survey_;
  std::string help_file_name_;
  std::optional<uint64_t> budget_bytes_;  // unset: from what the process may use
  std::string spill_folder_;              // empty: TemporaryFolder()
  bool search_command_running_ = false;  // from step 5 of the search to its return
  bool sorting_ = false;                 // while the search sorts its rows
  bool end_after_search_ = false;
  std::unique_ptr<ExportDialogs> own_export_dialogs_;
  ExportDialogs* export_dialogs_ = nullptr;
  std::unique_ptr<MainExportHost> export_host_;
  std::unique_ptr<ExportCommands> exports_;
  std::unique_ptr<HelpViewer> help_viewer_;
  std::unique_ptr<CompareDialogs> own_compare_dialogs_;
  CompareDialogs* compare_dialogs_ = nullptr;
};

}  // namespace kova::ui
