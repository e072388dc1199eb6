#pragma once
// The folder list: the folders from the volume's root down to the current folder, one line each,
// then the current folder's sub-folders. Double-click or Enter on a line makes it current. The
// volume is found anew at every move and rebuild, so opening a mount point puts the list on that
// volume, starting at its root.
//
// DirectoryChanged fires whenever the current folder changes and at every Rebuild(), even when
// nothing changed. Emptying the list shows no lines and keeps the current folder.

#include <QListWidget>

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace kova::ui {

class DirectoryListBox final : public QListWidget {
  Q_OBJECT

 public:
  // The volume root holding a path; empty when none does.
  using VolumeOf = std::function<std::string(std::string_view path)>;
  static constexpr int kItemHeight = 16;
  static constexpr int kIndent = 8;

  // Starts on the working folder.
  explicit DirectoryListBox(VolumeOf volume_of, QWidget* parent = nullptr);

  // A full path, no "/" at the end except for the root.
  const std::string& Directory() const { return directory_; }
  // The volume root of the current folder, as found when the list last moved or was rebuilt; "/"
  // when no volume holds the folder.
  const std::string& Drive() const { return root_; }

  // Moves to `path` unless it is the folder shown. Throws std::runtime_error when `path` names no
  // folder; nothing changes then.
  void SetDirectory(const std::string& path);
  // Moves to the folder last current on volume `root` (its root at first) unless the list is on
  // that volume already. Throws like SetDirectory when the volume's root is no folder.
  void SetDrive(const std::string& root);
  // Re-reads the lines of the current folder and fires DirectoryChanged.
  void Rebuild();
  // No lines at all until the next Rebuild() or move.
  void Empty();

  // What the list shows below `folder`: its sub-folders by name in the program's collation. Hidden
  // folders (a name beginning with ".") are left out, and a link is not a folder.
  static std::vector<std::string> SubFolders(const std::string& folder);
  // The full path a line stands for.
  static std::string LinePath(const QListWidgetItem* item);

 signals:
  void DirectoryChanged();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  // A click below the last line keeps the highlighted line, as a list of folders does.
  void mousePressEvent(QMouseEvent* event) override;

 private:
  void MoveTo(const std::string& path);
  void Fill();
  void Open(QListWidgetItem* item);

  VolumeOf volume_of_;
  std::string directory_;
  std::string root_;  // the volume of directory_, the list's first line
  std::map<std::string, std::string> last_on_volume_;  // volume root -> its last current folder
};

}  // namespace kova::ui
