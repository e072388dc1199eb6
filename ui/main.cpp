// The window program: the application, its main window in its start state, the event loop.

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include "platform/parallel_folder_source.h"
#include "platform/posix_volumes.h"
#include "platform/process_start.h"
#include "settings/settings_values.h"
#include "ui/main_form.h"
#include "ui/program_icon.h"
#include "ui/qt_window_dialogs.h"
#include "ui/window_font.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  // The window carries the title "ザンテル" itself. No application display name: Qt would append
  // it to every other caption ("見出しの設定 — ザンテル", "ｴﾗｰ — ザンテル").
  QApplication::setApplicationName(QStringLiteral("kova"));  // the desktop entry's window class
  // Wayland compositors match the window to kova.desktop (its name and icon) by this name.
  QGuiApplication::setDesktopFileName(QStringLiteral("kova"));
  QApplication::setFont(kova::ui::WindowFont());
  // The window speaks Japanese whatever the desktop's language: so do Qt's own dialogs (the save
  // dialog's buttons and columns). Without the translations installed they stay in English.
  QTranslator qt_japanese;
  if (qt_japanese.load(QLocale(QLocale::Japanese, QLocale::Japan), QStringLiteral("qtbase"),
                       QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    QApplication::installTranslator(&qt_japanese);
  QApplication::setWindowIcon(kova::ui::ProgramIcon());
  kova::PrepareProcess();

  kova::PosixVolumes volumes;
  kova::ParallelFolderSource folders;
  kova::ui::QtWindowDialogs dialogs;
  kova::ui::TMainForm form({volumes, folders, dialogs, kova::DefaultIniPath()});
  dialogs.SetParent(&form);
  form.FormCreate();
  form.CreateDialogs();  // the About dialog, then the heading dialog
  form.show();
  return QApplication::exec();
}
