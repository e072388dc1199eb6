// Writes what the window's own commands make of a folder of awkward names, for a check with a
// real spreadsheet program (scripts/check-spreadsheet.sh): each file type of the CSV command,
// with the heading line, and what the copy command puts on the clipboard, as text and as the
// HTML table, read back from the clipboard. Runs the real window on Qt's offscreen platform.
//
// Usage: kova_export_samples OUTPUT_FOLDER
// Writes there: names.txt (the names, one per line, escaped as \t \n \\), sjis.csv, utf8.csv,
// sheet.csv, book.xlsx, clip.txt and clip.html.

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QPushButton>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/local_stamp.h"
#include "scripted_dialogs.h"
#include "ui/qt_export_dialogs.h"
#include "window_harness.h"

namespace {

namespace fs = std::filesystem;
using kova::ui::test::WindowHarness;

// A comma, a leading quote, formula starts, a TAB, a LF, kanji, half-width kana, two characters
// outside JIS X 0208 that code page 932 holds, and one it does not.
const char* const kNames[] = {
    "a,b.txt", "\"quoted.txt", "=1+1", "＝1+1", "1-2", "@x", "tab\there.txt", "lf\nhere.txt",
    "漢字.txt", "ｶﾀｶﾅ.txt", "﨑.txt", "髙.txt", "😀.txt",
};

void Write(const fs::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary) << bytes;
}

std::string Escaped(const std::string& name) {
  std::string out;
  for (char c : name) {
    if (c == '\t') out += "\\t";
    else if (c == '\n') out += "\\n";
    else if (c == '\\') out += "\\\\";
    else out += c;
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: kova_export_samples OUTPUT_FOLDER\n");
    return 2;
  }
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  kova::PrepareLocalTime();
  const fs::path out = fs::absolute(argv[1]);
  fs::create_directories(out);

  WindowHarness h;
  fs::remove_all(h.data);  // only the awkward names
  std::string listing;
  for (const char* name : kNames) {
    kova::ui::test::MakeFile(h.data + "/" + name, "12345");
    listing += Escaped(name) + "\n";
  }
  Write(out / "names.txt", listing);
  Write(out / "folder.txt", h.data + "\n");

  h.Create();
  kova::ui::testing::ScriptedDialogs answers;
  h.form->UseExportDialogs(answers);
  h.Search();
  if (h.Rows() != std::size(kNames)) {
    std::fprintf(stderr, "the search found %zu files, not %zu\n", h.Rows(), std::size(kNames));
    return 1;
  }
  h.form->M_Option_Check->trigger();  // the heading line first

  const struct {
    const char* file;
    size_t type_index;
  } types[] = {{"sjis.csv", 0}, {"utf8.csv", 1}, {"sheet.csv", 2}, {"book.xlsx", 3}};
  for (const auto& t : types) {
    answers.Choose((out / t.file).string(), t.type_index);
    h.form->CsvBitBtn->click();
    if (!fs::exists(out / t.file)) {
      std::fprintf(stderr, "the export of %s wrote nothing\n", t.file);
      return 1;
    }
  }

  kova::ui::QtExportDialogs real(h.form.get());
  h.form->UseExportDialogs(real);
  h.form->ClipBitBtn->click();
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  if (data == nullptr || !data->hasHtml()) {
    std::fprintf(stderr, "the clipboard holds no HTML table\n");
    return 1;
  }
  Write(out / "clip.txt", data->text().toStdString());
  Write(out / "clip.html", data->data(QStringLiteral("text/html")).toStdString());
  return 0;
}
