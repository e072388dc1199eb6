// Draws the tool panel's 16x16 button glyphs and the volume box's drive icon into PNG files at
// build time, so the pictures are ours and live in the source as code, not as opaque images.
// Each is drawn for three device pixel ratios (NAME.png, NAME@2x.png, NAME@3x.png: 16, 32 and 48
// pixels), so a screen scaled by 2 or 3 shows lines drawn at its own resolution rather than
// 16-pixel pictures blown up. Letters come from small pixel fonts below: no font is needed (and
// no display) to build. At 1x they are set pixel by pixel; larger, they are stroked through the
// same pixels' centres, so their slants and corners come out smooth.
//
// Usage: make_glyphs OUTPUT_FOLDER

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QString>

#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

using Rows = std::vector<const char*>;  // '#' is a set pixel
using Stroke = std::vector<QPointF>;    // through pixel centres, in the letter's own pixels

struct Letter {
  Rows rows;
  std::vector<Stroke> strokes;  // the same letter as lines, for the larger drawings
};

// 3 wide, 5 high: STOP.
const std::map<char, Letter> kFont3x5 = {
    {'S', {{"###", "#..", "###", "..#", "###"}, {{{2, 0}, {0, 0}, {0, 2}, {2, 2}, {2, 4}, {0, 4}}}}},
    {'T', {{"###", ".#.", ".#.", ".#.", ".#."}, {{{0, 0}, {2, 0}}, {{1, 0}, {1, 4}}}}},
    {'O', {{"###", "#.#", "#.#", "#.#", "###"}, {{{0, 0}, {2, 0}, {2, 4}, {0, 4}, {0, 0}}}}},
    {'P', {{"###", "#.#", "###", "#..", "#.."}, {{{0, 4}, {0, 0}, {2, 0}, {2, 2}, {0, 2}}}}},
};

// 3 wide, 7 high: TEXT.
const std::map<char, Letter> kFont3x7 = {
    {'T', {{"###", ".#.", ".#.", ".#.", ".#.", ".#.", ".#."}, {{{0, 0}, {2, 0}}, {{1, 0}, {1, 6}}}}},
    {'E',
     {{"###", "#..", "#..", "###", "#..", "#..", "###"},
      {{{2, 0}, {0, 0}, {0, 6}, {2, 6}}, {{0, 3}, {2, 3}}}}},
    {'X',
     {{"#.#", "#.#", "#.#", ".#.", "#.#", "#.#", "#.#"},
      {{{0, 0}, {0, 2}, {1, 3}, {0, 4}, {0, 6}}, {{2, 0}, {2, 2}, {1, 3}, {2, 4}, {2, 6}}}}},
};

// 4 wide, 7 high: CSV.
const std::map<char, Letter> kFont4x7 = {
    {'C',
     {{".###", "#...", "#...", "#...", "#...", "#...", ".###"},
      {{{3, 0}, {1, 0}, {0, 1}, {0, 5}, {1, 6}, {3, 6}}}}},
    {'S',
     {{".###", "#...", "#...", ".##.", "...#", "...#", "###."},
      {{{3, 0}, {1, 0}, {0, 1}, {0, 2}, {1, 3}, {2, 3}, {3, 4}, {3, 5}, {2, 6}, {0, 6}}}}},
    {'V',
     {{"#..#", "#..#", "#..#", "#..#", "#..#", ".##.", ".##."},
      {{{0, 0}, {0, 4}, {1, 5}, {1, 6}, {2, 6}, {2, 5}, {3, 4}, {3, 0}}}}},
};

// A glyph drawn on a painter whose unit is one pixel of the 16x16 design, whatever the ratio.
struct Canvas {
  QImage image;
  int scale;
};

Canvas Blank(int scale) {
  Canvas c{QImage(16 * scale, 16 * scale, QImage::Format_ARGB32), scale};
  c.image.fill(Qt::transparent);
  return c;
}

// Paints in design pixels. Fills of whole design pixels land on whole device pixels at any
// ratio; curves and slants are drawn smooth.
class Painter : public QPainter {
 public:
  explicit Painter(Canvas& c) : QPainter(&c.image) { scale(c.scale, c.scale); }
};

// The one-pixel outline of the design pixels x0..x1, y0..y1 (inclusive).
void Outline(QPainter& p, int x0, int y0, int x1, int y1, QColor colour) {
  p.fillRect(x0, y0, x1 - x0 + 1, 1, colour);
  p.fillRect(x0, y1, x1 - x0 + 1, 1, colour);
  p.fillRect(x0, y0, 1, y1 - y0 + 1, colour);
  p.fillRect(x1, y0, 1, y1 - y0 + 1, colour);
}

// A framed box: outline in `frame`, inside in `fill`.
void Box(QPainter& p, int x0, int y0, int x1, int y1, QColor frame, QColor fill) {
  p.fillRect(x0, y0, x1 - x0 + 1, y1 - y0 + 1, fill);
  Outline(p, x0, y0, x1, y1, frame);
}

void DrawWord(Canvas& c, const std::map<char, Letter>& font, const char* word, int x, int y,
              int gap, QColor colour) {
  Painter p(c);
  if (c.scale > 1) {
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(colour, 1.0, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
  }
  for (const char* ch = word; *ch != '\0'; ++ch) {
    const Letter& letter = font.at(*ch);
    const int width = static_cast<int>(std::string(letter.rows[0]).size());
    if (c.scale == 1) {
      for (size_t r = 0; r < letter.rows.size(); ++r)
        for (int col = 0; col < width; ++col)
          if (letter.rows[r][col] == '#') p.fillRect(x + col, y + static_cast<int>(r), 1, 1, colour);
    } else {
      for (const Stroke& stroke : letter.strokes) {
        QPolygonF line;
        for (const QPointF& pt : stroke) line << pt + QPointF(x + 0.5, y + 0.5);
        p.drawPolyline(line);
      }
    }
    x += width + gap;
  }
}

// A door ajar in its frame: the End command.
QImage Door(int scale) {
  Canvas c = Blank(scale);
  Painter p(c);
  p.fillRect(3, 1, 10, 14, QColor(64, 64, 64));  // the dark opening
  Outline(p, 2, 0, 13, 15, QColor(96, 56, 24));   // frame
  // The door, swung inwards; its edges run through pixel centres.
  if (scale > 1) p.setRenderHint(QPainter::Antialiasing);
  QPolygonF leaf({QPointF(3.5, 1.5), QPointF(9.5, 3.5), QPointF(9.5, 15.5), QPointF(3.5, 15.5)});
  p.setPen(QPen(QColor(110, 60, 20), 1.0));
  p.setBrush(QColor(196, 128, 60));
  if (scale == 1) {
    p.translate(-0.5, -0.5);  // whole pixels, as an aliased outline sets them
    p.drawPolygon(leaf);
    p.translate(0.5, 0.5);
  } else {
    p.drawPolygon(leaf);
  }
  p.fillRect(7, 8, 1, 2, QColor(250, 210, 60));  // knob
  return c.image;
}

// A pair of spectacles: the Start command (look for files).
QImage Spectacles(int scale) {
  Canvas c = Blank(scale);
  Painter p(c);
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
  return c.image;
}

// A red prohibition sign over the word STOP: the Cancel command.
QImage Stop(int scale) {
  Canvas c = Blank(scale);
  {
    Painter p(c);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(220, 20, 20), 2.0));
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(3.0, 0.0, 10.0, 10.0));
    p.drawLine(QPointF(4.6, 1.6), QPointF(11.4, 8.4));
  }
  DrawWord(c, kFont3x5, "STOP", 0, 11, 1, QColor(160, 0, 0));
  return c.image;
}

// A clipboard holding a sheet with lines of text: the copy command.
QImage Clipboard(int scale) {
  Canvas c = Blank(scale);
  Painter p(c);
  Box(p, 2, 1, 13, 15, QColor(90, 50, 10), QColor(180, 120, 50));      // the board
  Box(p, 4, 3, 11, 13, QColor(120, 120, 120), Qt::white);              // the sheet
  for (int y = 5; y <= 11; y += 2) p.fillRect(5, y, y == 11 ? 4 : 6, 1, QColor(30, 30, 120));
  Box(p, 5, 0, 10, 2, QColor(60, 60, 60), QColor(200, 200, 210));      // the clip
  return c.image;
}

// A word in black on a framed plate, as the two export buttons show their kind.
QImage WordOnPlate(int scale, const std::map<char, Letter>& font, const char* word, int x,
                   QColor frame, QColor fill) {
  Canvas c = Blank(scale);
  {
    Painter p(c);
    Box(p, 0, 3, 15, 13, frame, fill);
  }
  DrawWord(c, font, word, x, 5, 1, Qt::black);
  return c.image;
}

// The letters CSV, black on yellow: the CSV export.
QImage Csv(int scale) {
  return WordOnPlate(scale, kFont4x7, "CSV", 1, QColor(140, 110, 0), QColor(255, 230, 40));
}

// The letters TEXT, black on grey: the text export.
QImage Text(int scale) {
  return WordOnPlate(scale, kFont3x7, "TEXT", 0, QColor(100, 100, 100), QColor(200, 200, 200));
}

// A hard disk seen from the front, with its slot and a green light: an item of the volume box.
QImage Drive(int scale) {
  Canvas c = Blank(scale);
  Painter p(c);
  p.setRenderHint(QPainter::Antialiasing, scale > 1);
  // The case, rounded at its corners, with a lighter top face.
  QPainterPath body;
  body.addRoundedRect(QRectF(0.5, 4.5, 15.0, 8.0), 1.5, 1.5);
  p.setPen(QPen(QColor(70, 70, 80), 1.0));
  p.setBrush(QColor(190, 192, 200));
  if (scale == 1) {
    p.fillRect(1, 5, 14, 7, QColor(190, 192, 200));
    Outline(p, 0, 4, 15, 12, QColor(70, 70, 80));
    p.fillRect(1, 5, 14, 2, QColor(225, 226, 232));
  } else {
    p.drawPath(body);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(225, 226, 232));
    p.drawRoundedRect(QRectF(1.0, 5.0, 14.0, 2.0), 1.0, 1.0);
  }
  p.fillRect(3, 9, 7, 1, QColor(60, 60, 70));     // the slot
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(40, 200, 60));                 // the light
  if (scale == 1) p.fillRect(12, 9, 2, 1, QColor(40, 200, 60));
  else p.drawEllipse(QRectF(11.6, 8.6, 2.2, 1.8));
  return c.image;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_glyphs OUTPUT_FOLDER\n");
    return 2;
  }
  const QString out = QString::fromLocal8Bit(argv[1]) + "/";
  const std::vector<std::pair<const char*, std::function<QImage(int)>>> glyphs = {
      {"end", Door},       {"start", Spectacles}, {"cancel", Stop}, {"clip", Clipboard},
      {"csv", Csv},        {"text", Text},        {"drive", Drive},
  };
  for (const auto& [name, draw] : glyphs) {
    for (int scale : {1, 2, 3}) {
      const QString file = QString::fromLatin1(name) +
                           (scale == 1 ? QString() : QStringLiteral("@%1x").arg(scale)) +
                           QStringLiteral(".png");
      if (!draw(scale).save(out + file, "PNG")) {
        std::fprintf(stderr, "make_glyphs: cannot write %s%s\n", argv[1], qPrintable(file));
        return 1;
      }
    }
  }
  return 0;
}
