/*
 * Turns a help file name into a local HTML page and shows it in one reusable window. ShowContents
 * makes sure the window exists, looks the name up in the folders fixed at construction, then loads
 * either the page or a short generated error text into the same browser. The browser is a child of
 * the window and both are held by QPointers, so when an owner takes the window down with it, both
 * read as null and the next call builds a new pair.
 */
#include "ui/help_viewer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>
#include <QWidget>

#include "ui/window_font.h"
#include "ui/program_icon.h"

namespace kova::ui {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// The bare name without its extension: "KOVA.HLP" gives "KOVA".
QString BaseName(const std::string& help_file) {
  // Only the last extension goes: "A.B.HLP" gives "A.B".
  return QFileInfo(Q(help_file)).completeBaseName();
}

// `detail` goes in as HTML, so callers must escape the names and error texts they put into it.
QString MessagePage(const QString& title, const QString& detail) {
  return QStringLiteral("<h3>%1</h3><p>%2</p>").arg(title.toHtmlEscaped(), detail);
}

}  // namespace

std::vector<std::string> HelpFoldersFor(const std::string& program_folder) {
  const QDir dir(Q(program_folder));
  // cleanPath folds ".." textually, so "/opt/bin" with "../share/kova" gives "/opt/share/kova"
  // even if that folder does not exist.
  return {QDir::cleanPath(dir.filePath(QStringLiteral("help"))).toStdString(),
          QDir::cleanPath(dir.filePath(QStringLiteral(KOVA_DATA_DIR_FROM_BIN))).toStdString()};
}

std::vector<std::string> DefaultHelpFolders() {
  return HelpFoldersFor(QCoreApplication::applicationDirPath().toStdString());
}

HelpViewer::HelpViewer(std::vector<std::string> folders) : folders_(std::move(folders)) {}

HelpViewer::~HelpViewer() {
  // A window with an owner goes with it; one without is ours.
  if (window_ && window_->parent() == nullptr) delete window_.data();
}

std::optional<std::string> HelpViewer::FindPage(const std::string& help_file) const {
  const QString base = BaseName(help_file);
  // A name such as ".HLP" has an empty base and would otherwise match a file called ".html".
  if (base.isEmpty()) return std::nullopt;
  for (const std::string& folder : folders_) {
    const QDir dir(Q(folder));
    const QFileInfo exact(dir.filePath(base + QStringLiteral(".html")));
    if (exact.isFile()) return exact.absoluteFilePath().toStdString();
    // Reached only when the exact-case .html is absent; sorting by name keeps the choice the same
    // when several entries match.
    const QFileInfoList entries =
        dir.entryInfoList({QStringLiteral("*.html"), QStringLiteral("*.htm")}, QDir::Files,
                          QDir::Name);
    for (const QFileInfo& e : entries)
      if (e.completeBaseName().compare(base, Qt::CaseInsensitive) == 0)
        return e.absoluteFilePath().toStdString();
  }
  return std::nullopt;
}

QWidget* HelpViewer::Window() const { return window_; }

QTextBrowser* HelpViewer::Browser() const { return browser_; }

void HelpViewer::EnsureWindow(QWidget* owner) {
  // While the window lives, a different `owner` passed later has no effect.
  if (window_) return;
  window_ = new QWidget(owner, Qt::Window);
  window_->setObjectName(QStringLiteral("HelpViewer"));
  window_->setWindowTitle(QStringLiteral("ザンテル ヘルプ"));
  window_->setWindowIcon(ProgramIcon());
  window_->setFont(WindowFont());
  window_->resize(640, 520);
  browser_ = new QTextBrowser(window_);
  browser_->setObjectName(QStringLiteral("HelpBrowser"));
  browser_->setOpenLinks(true);
  browser_->setOpenExternalLinks(false);  // the page links only to its own sections
  auto* layout = new QVBoxLayout(window_);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(browser_);
}

void HelpViewer::ShowContents(const std::string& help_file, QWidget* owner) {
  EnsureWindow(owner);
  const std::optional<std::string> page = FindPage(help_file);
  if (!page) {
    QString places;
    for (const std::string& f : folders_) places += QStringLiteral("<br>") + Q(f).toHtmlEscaped();
    browser_->setHtml(MessagePage(
        QStringLiteral("ヘルプを表示できません"),
        QStringLiteral("ヘルプ ファイル %1 のページ (%2.html) が見つかりません。探した場所:%3")
            .arg(Q(help_file).toHtmlEscaped(), BaseName(help_file).toHtmlEscaped(), places)));
  } else if (QFile file(Q(*page)); !file.open(QIODevice::ReadOnly)) {
    browser_->setHtml(MessagePage(
        QStringLiteral("ヘルプを表示できません"),
        QStringLiteral("%1 を読み込めません: %2")
            .arg(Q(*page).toHtmlEscaped(), file.errorString().toHtmlEscaped())));
  } else {
    // Opening was only a test of readability, to report the system's reason on failure; the
    // browser reads the file itself.
    file.close();
    browser_->setSource(QUrl::fromLocalFile(Q(*page)));
  }
  window_->show();
  // Brings forward a window that was already open behind others.
  window_->raise();
  window_->activateWindow();
}

}  // namespace kova::ui
