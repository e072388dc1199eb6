// The main window's controls, placed as designed: the tool panel, the separator line, the body
// with the folder pane, splitter and detail pane, and the status bar. Sizes are pixels at 96 dpi.

#include <QComboBox>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTableView>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>

#include "ui/columns.h"
#include "ui/directory_list_box.h"
#include "ui/drive_combo_box.h"
#include "ui/glyph_icon.h"
#include "ui/main_form.h"
#include "ui/panes.h"
#include "ui/program_icon.h"
#include "ui/qt_text.h"
#include "ui/skipped_folders.h"
#include "ui/status_texts.h"
#include "ui/window_font.h"

namespace kova::ui {

namespace {

// The designed client area; the menu bar comes on top of it.
constexpr int kClientWidth = 547;
constexpr int kClientHeight = 255;
constexpr int kToolPanelHeight = 40;
constexpr int kBevelHeight = 3;
constexpr int kFolderPaneWidth = 185;
constexpr int kStatusBarHeight = 19;
constexpr std::array<int, 2> kPanelWidths = {250, 150};  // the last panel takes the rest
// What the count panel keeps when a capacity text is too wide for its panel: "ファイル数　" and
// eight digits.
constexpr int kCountPanelLeast = 130;

template <class W>
W* Named(W* widget, const char* name) {
  widget->setObjectName(QString::fromLatin1(name));
  return widget;
}

QPushButton* GlyphButton(QWidget* parent, const char* name, const char* glyph,
                         std::string_view hint, int left, bool tab_stop) {
  auto* button = Named(new QPushButton(parent), name);
  button->setIcon(GlyphIcon(glyph));
  button->setIconSize(QSize(kGlyphSize, kGlyphSize));
  button->setGeometry(left, 8, 25, 25);
  button->setToolTip(ToQString(hint));
  button->setFocusPolicy(tab_stop ? Qt::StrongFocus : Qt::ClickFocus);
  button->setAutoDefault(false);
  return button;
}

}  // namespace

void TMainForm::BuildLayout() {
  setObjectName(QStringLiteral("MainForm"));
  setWindowTitle(ToQString(kAppTitle));
  setWindowIcon(ProgramIcon());
  setFont(WindowFont());

  auto* central = new QWidget(this);
  auto* column = new QVBoxLayout(central);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  setCentralWidget(central);

  BuildToolPanel();
  Bevel1 = Named(new QFrame(central), "Bevel1");
  Bevel1->setFrameStyle(QFrame::HLine | QFrame::Sunken);
  Bevel1->setFixedHeight(kBevelHeight);
  BuildBody();
  column->addWidget(Panel1);
  column->addWidget(Bevel1);
  column->addWidget(Body, 1);
  BuildStatusBar();
  BuildMenus();

  BuildKeyboardAndNames();

  resize(kClientWidth, kClientHeight + menuBar()->sizeHint().height());
}

void TMainForm::BuildToolPanel() {
  Panel1 = Named(new QFrame(centralWidget()), "Panel1");
  Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
  Panel1->setFixedHeight(kToolPanelHeight);

  EndBitBtn = GlyphButton(Panel1, "EndBitBtn", "end", "終了", 8, false);
  DriveComboBox1 = Named(new DriveComboBox(services_.volumes, Panel1), "DriveComboBox1");
  DriveComboBox1->setGeometry(37, 11, 145, 18);
  DriveComboBox1->setToolTip(ToQString("ﾄﾞﾗｲﾌﾞの選択"));
  DriveComboBox1->setFocusPolicy(Qt::ClickFocus);
  StartBitBtn = GlyphButton(Panel1, "StartBitBtn", "start", kStartHint, 188, false);
  CancelBitBtn = GlyphButton(Panel1, "CancelBitBtn", "cancel", kCancelHint, 215, false);
  ClipBitBtn = GlyphButton(Panel1, "ClipBitBtn", "clip", "ｸﾘｯﾌﾟﾎﾞｰﾄﾞへｺﾋﾟｰ", 252, true);
  CsvBitBtn = GlyphButton(Panel1, "CsvBitBtn", "csv", "CSVﾌｧｲﾙへ出力", 279, true);
  TextBitBtn = GlyphButton(Panel1, "TextBitBtn", "text", "ﾃｷｽﾄﾌｧｲﾙへ出力", 306, true);

  Label3 = Named(new QLabel(ToQString("拡張子検索"), Panel1), "Label3");
  Label3->setGeometry(344, 16, 60, 12);

  ComboBox1 = Named(new QComboBox(Panel1), "ComboBox1");
  ComboBox1->setEditable(true);
  ComboBox1->setInsertPolicy(QComboBox::NoInsert);  // the history decides the items
  ComboBox1->setCompleter(nullptr);                 // the text stays exactly as typed
  ComboBox1->setGeometry(416, 11, 57, 20);
  ComboBox1->setToolTip(ToQString("拡張子でファイルを絞り込む"));
  ComboBox1->setFocusPolicy(Qt::StrongFocus);
}

void TMainForm::BuildBody() {
  Body = Named(new DockBody(centralWidget()), "Body");

  Panel2 = Named(new CaptionPane(Body), "Panel2");
  Label1 = Named(new QLabel(ToQString("フォルダ")), "Label1");
  DirectoryListBox1 = Named(
      // The volumes as mounted now, not as the drive box last listed them: a folder opened in the
      // list may be a volume mounted since.
      new DirectoryListBox(
          [this](std::string_view path) { return VolumeRootOf(services_.volumes.List(), path); }),
      "DirectoryListBox1");
  DirectoryListBox1->setToolTip(ToQString("ﾌｫﾙﾀﾞの選択"));
  DirectoryListBox1->setFocusPolicy(Qt::ClickFocus);
  Panel2->SetContent(Label1, DirectoryListBox1, DirectoryListBox::kItemHeight);
  Panel2->resize(kFolderPaneWidth, 193);

  Panel3 = Named(new SplitterPanel(Body), "Panel3");

  Panel4 = Named(new CaptionPane(Body), "Panel4");
  Label2 = Named(new QLabel(ToQString("詳細")), "Label2");
  ListView1 = Named(new QTableView, "ListView1");
  ListView1->setModel(&model_);
  ListView1->setShowGrid(false);
  ListView1->setWordWrap(false);
  ListView1->setSortingEnabled(false);  // nothing sorts by a header click
  ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  ListView1->setSelectionBehavior(QAbstractItemView::SelectRows);
  ListView1->setSelectionMode(QAbstractItemView::SingleSelection);
  ListView1->setFocusPolicy(Qt::ClickFocus);
  ListView1->setCornerButtonEnabled(false);
  ListView1->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  // Rows of one height, so scrolling a million of them costs what one screen costs.
  QHeaderView* rows = ListView1->verticalHeader();
  rows->hide();
  rows->setSectionResizeMode(QHeaderView::Fixed);
  rows->setDefaultSectionSize(ListView1->fontMetrics().height() + 3);
  QHeaderView* header = ListView1->horizontalHeader();
  header->setSectionsClickable(false);
  header->setHighlightSections(false);
  header->setStretchLastSection(false);
  header->setSectionResizeMode(QHeaderView::Interactive);
  header->setMinimumSectionSize(0);
  for (const ColumnSpec& spec : kColumns)
    header->resizeSection(static_cast<int>(spec.column), spec.width);
  Panel4->SetContent(Label2, ListView1);
  SkippedNotice1 = new SkippedNotice;
  Panel4->SetFooter(SkippedNotice1);

  Body->SetPanes(Panel2, Panel3, Panel4);
}

void TMainForm::BuildStatusBar() {
  StatusBar1 = Named(new QStatusBar(this), "StatusBar1");
  // The bar's own grip would take about 24 pixels of the last panel in its layout and cut
  // "検索をキャンセルしました" at the designed width: ours lies over the corner instead.
  StatusBar1->setSizeGripEnabled(false);
  StatusBar1->setFixedHeight(kStatusBarHeight);
  // The panels abut, as designed: pixels 0 to 250, 250 to 400, then to the bar's end. The bar's
  // own layout would shift them and give the grip a share, so they share one row of their own.
  auto* row = Named(new QWidget(StatusBar1), "StatusPanels");
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  for (int i = 0; i < kPanelCount; ++i) {
    auto* panel = new QLabel(row);
    panel->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    panel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    panel->setIndent(2);
    panel->setTextFormat(Qt::PlainText);
    if (i < static_cast<int>(kPanelWidths.size())) {
      panel->setFixedWidth(kPanelWidths[static_cast<size_t>(i)]);
      layout->addWidget(panel, 0);
    } else {
      panel->setMinimumWidth(0);
      panel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
      layout->addWidget(panel, 1);
    }
    StatusPanels[static_cast<size_t>(i)] = panel;
  }
  StatusBar1->setContentsMargins(0, 0, 0, 0);
  setStatusBar(StatusBar1);
  Named(new CornerGrip(StatusBar1, row), "SizeGrip");
}

void TMainForm::FitStatusPanels() {
  // The designed extents hold texts of capacities up to 9999.99GB. A larger volume's text takes
  // the room it needs from the count panel, which never needs its whole width, so no text is cut
  // and the activity panel keeps starting at pixel 400.
  QLabel* capacity = StatusPanels[kCapacityPanel];
  QLabel* count = StatusPanels[kCountPanel];
  const int frame = 2 * capacity->frameWidth() + capacity->indent() + capacity->margin();
  const int needed = capacity->fontMetrics().horizontalAdvance(capacity->text()) + frame;
  const int both = kPanelWidths[0] + kPanelWidths[1];
  const int width = std::clamp(needed, kPanelWidths[0], both - kCountPanelLeast);
  if (capacity->width() == width && count->width() == both - width) return;
  capacity->setFixedWidth(width);
  count->setFixedWidth(both - width);
  if (QLayout* row = capacity->parentWidget()->layout()) row->activate();
}

}  // namespace kova::ui
