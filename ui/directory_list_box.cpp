/*
 * Shows a folder's ancestors and sub-folders as indented lines and moves between folders.
 * SetDirectory, SetDrive and Open check their target, then hand it to MoveTo, which stores it,
 * lets Fill read the disk and rebuild the lines, and signals the change. Each line carries its
 * full path and level as item data, which Open and the delegate read back. Fill derives root_ from
 * directory_, so the two agree once it returns.
 */
#include "ui/directory_list_box.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyledItemDelegate>

#include <algorithm>
#include <filesystem>
#include <stdexcept>

#include "core/collation.h"
#include "platform/paths.h"
#include "ui/qt_text.h"

namespace kova::ui {

namespace {

constexpr int kPathRole = Qt::UserRole;       // QByteArray: the exact bytes of the path
constexpr int kLevelRole = Qt::UserRole + 1;  // indentation steps

// Draws each line indented by its level, at the list's fixed item height.
class IndentDelegate final : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    QStyleOptionViewItem moved = option;
    moved.rect.setLeft(option.rect.left() + index.data(kLevelRole).toInt() *
                                                DirectoryListBox::kIndent);
    QStyledItemDelegate::paint(painter, moved, index);
  }

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    return {size.width() + index.data(kLevelRole).toInt() * DirectoryListBox::kIndent,
            DirectoryListBox::kItemHeight};
  }
};

// Adds the slash only where it is missing: "/" and "usr" give "/usr", "/usr" and "lib" give
// "/usr/lib".
std::string Join(const std::string& folder, std::string_view name) {
  std::string out = folder;
  if (out.empty() || out.back() != '/') out += '/';
  out += name;
  return out;
}

std::string NoFolderMessage(const std::string& path) {
  return "フォルダ " + path + " が見つかりません";
}

}  // namespace

DirectoryListBox::DirectoryListBox(VolumeOf volume_of, QWidget* parent)
    : QListWidget(parent), volume_of_(std::move(volume_of)) {
  setItemDelegate(new IndentDelegate(this));
  setUniformItemSizes(true);
  setIconSize(QSize(14, 14));
  setSelectionMode(QAbstractItemView::SingleSelection);
  directory_ = CurrentFolder();
  if (directory_.empty()) directory_ = "/";
  connect(this, &QListWidget::itemDoubleClicked, this, &DirectoryListBox::Open);
  Fill();
}

std::vector<std::string> DirectoryListBox::SubFolders(const std::string& folder) {
  namespace fs = std::filesystem;
  std::vector<std::string> names;
  std::error_code ec;
  fs::directory_iterator it(fs::path(folder), fs::directory_options::skip_permission_denied, ec);
  // A read error ends the loop without throwing, and the names gathered so far are still returned;
  // a folder that cannot be opened gives an empty list.
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (name.empty() || name[0] == '.') continue;
    std::error_code type_ec;
    // symlink_status looks at the link itself, so a link to a folder is left out; an entry whose
    // type cannot be read is skipped too.
    if (it->symlink_status(type_ec).type() != fs::file_type::directory) continue;
    names.push_back(std::move(name));
  }
  const Collator& coll = JaCollator();
  std::sort(names.begin(), names.end(), [&](const std::string& a, const std::string& b) {
    int c = coll.Compare(a, b);
    // Names the collation holds equal fall back to byte order, so their order does not depend on
    // how the disk returned them.
    return c != 0 ? c < 0 : a < b;
  });
  return names;
}

std::string DirectoryListBox::LinePath(const QListWidgetItem* item) {
  return FromExactBytes(item->data(kPathRole).toByteArray());
}

void DirectoryListBox::Fill() {
  clear();
  const QIcon open = style()->standardIcon(QStyle::SP_DirOpenIcon);
  const QIcon closed = style()->standardIcon(QStyle::SP_DirClosedIcon);
  auto add = [&](const std::string& path, std::string_view text, int level, const QIcon& icon) {
    auto* item = new QListWidgetItem(icon, ToQString(text), this);
    item->setData(kPathRole, ExactBytes(path));
    item->setData(kLevelRole, level);
  };

  // The ancestors, from the volume's root down to the current folder.
  root_ = volume_of_(directory_);
  if (root_.empty()) root_ = "/";
  add(root_, root_, 0, open);
  int level = 0;
  std::string path = root_;
  // The part below the root: for "/mnt/usb/a/b" on "/mnt/usb" it is "/a/b", giving a at level 1, b
  // at 2 and the sub-folders of b at 3. The min keeps substr from throwing if the root is the
  // longer string.
  std::string_view rest =
      std::string_view(directory_).substr(std::min(root_.size(), directory_.size()));
  while (!rest.empty()) {
    if (rest.front() == '/') {
      rest.remove_prefix(1);
      continue;
    }
    size_t end = std::min(rest.find('/'), rest.size());
    std::string_view name = rest.substr(0, end);
    path = Join(path, name);
    add(path, name, ++level, open);
    rest.remove_prefix(end);
  }
  // Taken before the sub-folders are added, while the last line is still the current folder.
  const int current = count() - 1;
  for (const std::string& name : SubFolders(directory_))
    add(Join(directory_, name), name, level + 1, closed);
  setCurrentRow(current);
}

void DirectoryListBox::MoveTo(const std::string& path) {
  directory_ = path;
  Fill();
  // Fill has just set root_, so the folder is remembered under its own volume; the signal comes
  // last, so its receivers see the new state.
  last_on_volume_[root_] = directory_;
  emit DirectoryChanged();
}

void DirectoryListBox::SetDirectory(const std::string& path) {
  if (path == directory_) return;
  if (!IsExistingFolder(path)) throw std::runtime_error(NoFolderMessage(path));
  MoveTo(path);
}

void DirectoryListBox::SetDrive(const std::string& root) {
  if (root == Drive()) return;
  auto last = last_on_volume_.find(root);
  std::string target = last != last_on_volume_.end() && IsExistingFolder(last->second)
                           ? last->second
                           : root;
  if (!IsExistingFolder(target)) throw std::runtime_error(NoFolderMessage(target));
  MoveTo(target);
}

void DirectoryListBox::Rebuild() {
  Fill();
  emit DirectoryChanged();
}

// SetDirectory with the same folder returns early and brings no lines back; Rebuild does.
void DirectoryListBox::Empty() { clear(); }

void DirectoryListBox::Open(QListWidgetItem* item) {
  if (item == nullptr) return;
  // A copy of the path, as MoveTo leads to clear(), which deletes the item.
  std::string path = LinePath(item);
  // A folder removed since the list was read: go to what is left of its path instead.
  while (!IsExistingFolder(path) && path.size() > 1) {
    size_t cut = path.rfind('/');
    // With "/a/b" gone, "/a/b/c" shortens to "/a/b", then to "/a"; a cut at 0 keeps the slash, and
    // the loop ends at "/" at the latest.
    path.resize(cut == 0 ? 1 : cut);
  }
  if (path != directory_) MoveTo(path);
}

void DirectoryListBox::mousePressEvent(QMouseEvent* event) {
  if (itemAt(event->position().toPoint()) == nullptr) return;
  QListWidget::mousePressEvent(event);
}

void DirectoryListBox::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    Open(currentItem());
    return;
  }
  QListWidget::keyPressEvent(event);
}

}  // namespace kova::ui
