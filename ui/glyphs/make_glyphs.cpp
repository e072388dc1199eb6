// Draws the tool panel's 16x16 button glyphs into PNG files at build time, so
// the pictures are ours and live in the source as code, not as opaque images. Letters come from
// small pixel fonts below: no font is needed (and no display) to build.
//
// Usage: make_glyphs OUTPUT_FOLDER

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QString>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

using Rows = std::vector<const char*>;  // '#' is a set pixel

// 3 wide, 5 high: STOP.
const std::map<char, Rows> kFont3x5 = {
    {'S', {"###", "#..", "###", "..#", "###"}},
    {'T', {"###", ".#.", ".#.", ".#.", ".#."}},
    {'O', {"###", "#.#", "#.#", "#.#", "###"}},
    {'P', {"###", "#.#", "###", "#..", "#.."}},
};

// 3 wide, 7 high: TEXT.
const std::map<char, Rows> kFont3x7 = {
    {'T', {"###", ".#.", ".#.", ".#.", ".#.", ".#.", ".#."}},
    {'E', {"###", "#..", "#..", "###", "#..", "#..", "###"}},
    {'X', {"#.#", "#.#", "#.#", ".#.", "#.#", "#.#", "#.#"}},
};

// 4 wide, 7 high: CSV.
const std::map<char, Rows> kFont4x7 = {
    {'C', {".###", "#...", "#...", "#...", "#...", "#...", ".###"}},
    {'S', {".###", "#...", "#...", ".##.", "...#", "...#", "###."}},
    {'V', {"#..#", "#..#", "#..#", "#..#", "#..#", ".##.", ".##."}},
};

void DrawWord(QImage& img, const std::map<char, Rows>& font, const char* word, int x, int y,
              int gap, QColor colour) {
  for (const char* c = word; *c != '\0'; ++c) {
    const Rows& rows = font.at(*c);
    int width = static_cast<int>(std::string(rows[0]).size());
    for (size_t r = 0; r < rows.size(); ++r)
      for (int col = 0; col < width; ++col)
        if (rows[r][col] == '#') img.setPixelColor(x + col, y + static_cast<int>(r), colour);
    x += width + gap;
  }
}

QImage Blank(int size = 16) {
  QImage img(size, size, QImage::Format_ARGB32);
  img.fill(Qt::transparent);
  return img;
}

// A door ajar in its frame: the End command.
QImage Door() {
  QImage img = Blank();
  QPainter p(&img);
  p.fillRect(3, 1, 10, 14, QColor(64, 64, 64));      // the dark opening
  p.setPen(QColor(96, 56, 24));
  p.drawRect(2, 0, 11, 15);                           // frame
  QPolygon leaf({QPoint(3, 1), QPoint(9, 3), QPoint(9, 15), QPoint(3, 15)});
  p.setPen(QColor(110, 60, 20));
  p.setBrush(QColor(196, 128, 60));
  p.drawPolygon(leaf);                                // the door, swung inwards
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(250, 210, 60));
  p.drawRect(7, 8, 1, 2);                             // knob
  return img;
}

// A pair of spectacles: the Start command (look for files).
QImage Spectacles() {
  QImage img = Blank();
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  QPen frame(QColor(20, 20, 20), 1.5);
  p.setPen(frame);
  p.setBrush(QColor(170, 210, 240));
  p.drawEllipse(QRectF(1.0, 6.0, 6.0, 6.0));
  p.drawEllipse(QRectF(9.0, 6.0, 6.0, 6.0));
  p.setBrush(Qt::NoBrush);
  QPainterPath bridge;
  bridge.moveTo(6.5, 8.0);
  bridge.quadTo(8.0, 6.0, 9.5, 8.0);
  p.drawPath(bridge);
  p.drawLine(QPointF(1.2, 8.0), QPointF(0.5, 4.0));  // temples
  p.drawLine(QPointF(14.8, 8.0), QPointF(15.5, 4.0));
  p.setPen(QPen(Qt::white, 1.0));
  p.drawPoint(QPointF(3.0, 8.0));                     // glints
  p.drawPoint(QPointF(11.0, 8.0));
  return img;
}

// A red prohibition sign over the word STOP: the Cancel command.
QImage Stop() {
  QImage img = Blank();
  {
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(220, 20, 20), 2.0));
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(3.0, 0.0, 10.0, 10.0));
    p.drawLine(QPointF(4.6, 1.6), QPointF(11.4, 8.4));
  }
  DrawWord(img, kFont3x5, "STOP", 0, 11, 1, QColor(160, 0, 0));
  return img;
}

// A clipboard holding a sheet with lines of text: the copy command.
QImage Clipboard() {
  QImage img = Blank();
  QPainter p(&img);
  p.setPen(QColor(90, 50, 10));
  p.setBrush(QColor(180, 120, 50));
  p.drawRect(2, 1, 11, 14);                           // the board
  p.setPen(QColor(120, 120, 120));
  p.setBrush(Qt::white);
  p.drawRect(4, 3, 7, 10);                            // the sheet
  p.setPen(QColor(30, 30, 120));
  for (int y = 5; y <= 11; y += 2) p.drawLine(5, y, y == 11 ? 8 : 10, y);
  p.setPen(QColor(60, 60, 60));
  p.setBrush(QColor(200, 200, 210));
  p.drawRect(5, 0, 5, 2);                             // the clip
  return img;
}

// A word in black on a framed plate, as the two export buttons show their kind.
QImage WordOnPlate(const std::map<char, Rows>& font, const char* word, int x, QColor frame, QColor fill) {
  QImage img = Blank();
  {
    QPainter p(&img);
    p.setPen(frame);
    p.setBrush(fill);
    p.drawRect(0, 3, 15, 10);
  }
  DrawWord(img, font, word, x, 5, 1, Qt::black);
  return img;
}

// The letters CSV, black on yellow: the CSV export.
QImage Csv() { return WordOnPlate(kFont4x7, "CSV", 1, QColor(140, 110, 0), QColor(255, 230, 40)); }

// The letters TEXT, black on grey: the text export.
QImage Text() {
  return WordOnPlate(kFont3x7, "TEXT", 0, QColor(100, 100, 100), QColor(200, 200, 200));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_glyphs OUTPUT_FOLDER\n");
    return 2;
  }
  const QString out = QString::fromLocal8Bit(argv[1]) + "/";
  const std::vector<std::pair<const char*, QImage>> files = {
      {"end.png", Door()},       {"start.png", Spectacles()}, {"cancel.png", Stop()},
      {"clip.png", Clipboard()}, {"csv.png", Csv()},          {"text.png", Text()},
  };
  for (const auto& [name, image] : files) {
    if (!image.save(out + name, "PNG")) {
      std::fprintf(stderr, "make_glyphs: cannot write %s%s\n", argv[1], name);
      return 1;
    }
  }
  return 0;
}
