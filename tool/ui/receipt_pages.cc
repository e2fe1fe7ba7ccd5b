#include "ui/receipt_pages.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include "ecr/receipt_lines.h"
#include "ui/ansi.h"
#include "ui/widget_names.h"
#include "ui/zeldb_button.h"

namespace tmx::ui {

namespace {

// Wide enough to show a full receipt line of 32 characters.
int lineBoxWidth(const QWidget* w) {
  return w->fontMetrics().horizontalAdvance(QString(32, QLatin1Char('W'))) * 3 / 4 + 16;
}

constexpr int kPreviewSize = 160;

}  // namespace

MessageIconPage::MessageIconPage(QWidget* parent) : QWidget(parent) {
  auto* frame12 = new QGroupBox(QStringLiteral("Icon"), this);
  frame12->setObjectName(QStringLiteral("Frame12"));
  Label7 = new QLabel(QStringLiteral("Icon Position"), frame12);
  Label7->setObjectName(QStringLiteral("Label7"));
  Text6 = new QLineEdit(QStringLiteral("1"), frame12);
  Text6->setObjectName(QStringLiteral("Text6"));
  Text6->setMaxLength(1);
  Text6->setFixedWidth(Text6->fontMetrics().horizontalAdvance(QStringLiteral("MM")) + 12);
  Label7->setBuddy(Text6);
  Picture2 = new QLabel(frame12);
  Picture2->setObjectName(QStringLiteral("Picture2"));
  Picture2->setFixedSize(kPreviewSize, kPreviewSize);
  Picture2->setAlignment(Qt::AlignCenter);
  Picture2->setFrameShape(QFrame::StyledPanel);
  Picture2->setWordWrap(true);
  ZelDBButton8 = new ZelDBButton(QStringLiteral("ZelDBButton8"), frame12);
  ZelDBButton8->setText(QStringLiteral("Select Icon"));
  ZelDBButton7 = new ZelDBButton(QStringLiteral("ZelDBButton7"), frame12);
  ZelDBButton7->setText(QStringLiteral("Download Icon"));
  Text4 = new QLineEdit(frame12);
  Text4->setObjectName(QStringLiteral("Text4"));
  Text5 = new QLineEdit(frame12);
  Text5->setObjectName(QStringLiteral("Text5"));
  for (QLineEdit* box : {Text4, Text5}) {
    box->setReadOnly(true);
    box->setFocusPolicy(Qt::NoFocus);
    box->setFixedWidth(box->fontMetrics().horizontalAdvance(QStringLiteral("00000")) + 12);
  }

  auto* position = new QHBoxLayout;
  position->addWidget(Label7);
  position->addWidget(Text6);
  position->addStretch();
  // The two boxes the icon transfer counts its rows in, captioned: "Rows sent: 12 of 64".
  auto* rowsLabel = new QLabel(QStringLiteral("Rows sent:"), frame12);
  rowsLabel->setObjectName(QStringLiteral("Label9"));
  rowsLabel->setBuddy(Text4);
  auto* ofLabel = new QLabel(QStringLiteral("of"), frame12);
  ofLabel->setObjectName(QStringLiteral("Label10"));
  ofLabel->setBuddy(Text5);
  Text4->setToolTip(QStringLiteral("Rows of the icon sent to the register so far"));
  Text5->setToolTip(QStringLiteral("Rows of the icon in all"));
  auto* rows = new QHBoxLayout;
  rows->addWidget(rowsLabel);
  rows->addWidget(Text4);
  rows->addWidget(ofLabel);
  rows->addWidget(Text5);
  rows->addStretch();
  auto* buttons = new QVBoxLayout;
  buttons->addLayout(position);
  buttons->addWidget(ZelDBButton8);
  buttons->addWidget(ZelDBButton7);
  buttons->addLayout(rows);
  buttons->addStretch();
  auto* icon = new QHBoxLayout(frame12);
  icon->addWidget(Picture2);
  icon->addLayout(buttons);
  icon->addStretch();

  auto* frame4 = new QGroupBox(QStringLiteral("Message"), this);
  frame4->setObjectName(QStringLiteral("Frame4"));
  Text1 = new QLineEdit(frame4);
  Text1->setObjectName(QStringLiteral("Text1"));
  Text1->setMaxLength(static_cast<int>(ecr::kMessageLimit));
  Text1->setValidator(new AnsiValidator(Text1));
  Text1->setMinimumWidth(lineBoxWidth(this) * 3 / 2);
  auto* message = new QVBoxLayout(frame4);
  message->addWidget(Text1);

  auto* page = new QVBoxLayout(this);
  page->addWidget(frame12);
  page->addWidget(frame4);
  page->addStretch();

  setTabOrder(Text6, ZelDBButton8);
  setTabOrder(ZelDBButton8, ZelDBButton7);
  setTabOrder(ZelDBButton7, Text1);
  connect(ZelDBButton8, &QPushButton::clicked, this, &MessageIconPage::selectIconClicked);
  connect(ZelDBButton7, &QPushButton::clicked, this, &MessageIconPage::downloadIconClicked);
}

MessageIconPage::MessageIconPage(ecr::ReceiptLines& lines, QWidget* parent)
    : MessageIconPage(parent) {
  lines_ = &lines;
  connect(Text1, &QLineEdit::textChanged, this,
          [this](const QString& text) { lines_->SetMessage(toAnsi(text)); });
}

void MessageIconPage::showLines() {
  if (lines_) Text1->setText(fromAnsi(lines_->message()));
}

bool MessageIconPage::showPicture(const QString& path) {
  QImageReader reader(path);
  const QImage image = reader.read();
  if (image.isNull()) {
    Picture2->setPixmap(QPixmap());
    Picture2->setText(path.isEmpty() ? QString() : QStringLiteral("(no preview)"));
    return false;
  }
  QPixmap pixmap = QPixmap::fromImage(image);
  if (pixmap.width() > kPreviewSize - 4 || pixmap.height() > kPreviewSize - 4)
    pixmap = pixmap.scaled(kPreviewSize - 4, kPreviewSize - 4, Qt::KeepAspectRatio,
                           Qt::SmoothTransformation);
  Picture2->setPixmap(pixmap);
  return true;
}

QString MessageIconPage::iconPosition() const { return Text6->text(); }

void MessageIconPage::showIconRows(int which, const QString& text) {
  (which == 4 ? Text4 : Text5)->setText(text);
}

void MessageIconPage::setDownloadIconEnabled(bool enabled) { ZelDBButton7->setEnabled(enabled); }

HeaderFooterPage::HeaderFooterPage(ecr::ReceiptLines& lines, QWidget* parent)
    : QWidget(parent), lines_(lines) {
  auto* page = new QHBoxLayout(this);
  page->addWidget(group(true));
  page->addWidget(group(false));

  // Preset of the start-up: the header prints "Normal", every line is sent.
  Option3[0]->setChecked(true);
  Check88->setChecked(true);
  Check99->setChecked(true);
  for (QCheckBox* box : Check8) box->setChecked(true);
}

void HeaderFooterPage::showLines() {
  for (int k = 0; k < ecr::kLineCount; ++k) Text7[k]->setText(fromAnsi(lines_.text(k)));
}

QGroupBox* HeaderFooterPage::group(bool header) {
  const int first = header ? ecr::kHeaderFirst : ecr::kFooterFirst;
  const int count = header ? ecr::kHeaderCount : ecr::kFooterCount;
  const int firstOption = header ? 0 : 4;

  auto* frame = new QGroupBox(header ? QStringLiteral("Header") : QStringLiteral("Footer"), this);
  frame->setObjectName(header ? QStringLiteral("Frame14") : QStringLiteral("Frame15"));
  auto* grid = new QGridLayout;
  QCheckBox* all = new QCheckBox(QStringLiteral("All"), frame);
  all->setObjectName(header ? QStringLiteral("Check88") : QStringLiteral("Check99"));
  (header ? Check88 : Check99) = all;
  grid->addWidget(all, 0, 2);
  for (int i = 0; i < count; ++i) {
    const int k = first + i;
    Label8[k] = new QLabel(QStringLiteral("Line%1").arg(i + 1), frame);
    Label8[k]->setObjectName(elementName("Label8", k));
    Text7[k] = new QLineEdit(frame);
    Text7[k]->setObjectName(elementName("Text7", k));
    Text7[k]->setMaxLength(static_cast<int>(ecr::kLineLimit));
    Text7[k]->setValidator(new AnsiValidator(Text7[k]));
    Text7[k]->setMinimumWidth(lineBoxWidth(this));
    Label8[k]->setBuddy(Text7[k]);
    Check8[k] = new QCheckBox(frame);
    Check8[k]->setObjectName(elementName("Check8", k));
    Check8[k]->setToolTip(QStringLiteral("Send this line"));
    grid->addWidget(Label8[k], i + 1, 0);
    grid->addWidget(Text7[k], i + 1, 1);
    grid->addWidget(Check8[k], i + 1, 2);
    connect(Text7[k], &QLineEdit::textChanged, this,
            [this, k](const QString& text) { lines_.SetText(k, toAnsi(text)); });
    connect(Check8[k], &QCheckBox::toggled, this,
            [this, k](bool on) { lines_.SetSelected(k, on); });
  }
  // "All" gives every send box of its group its own state, whenever it is clicked.
  connect(all, &QCheckBox::clicked, this, [this, first, count](bool on) {
    for (int k = first; k < first + count; ++k) Check8[k]->setChecked(on);
  });

  static const char* const kSizes[] = {"Normal", "Double height", "Double width",
                                       "Double height/Width"};
  auto* sizes = new QVBoxLayout;
  for (int i = 0; i < 4; ++i) {
    const int e = firstOption + i;
    Option3[e] = new QRadioButton(QString::fromLatin1(kSizes[i]), frame);
    Option3[e]->setObjectName(elementName("Option3", e));
    sizes->addWidget(Option3[e]);
    const int16_t style = int16_t(i + 1);
    connect(Option3[e], &QRadioButton::toggled, this, [this, header, style](bool on) {
      if (!on) return;
      if (header)
        lines_.SetHeaderStyle(style);
      else
        lines_.SetFooterStyle(style);
    });
  }
  ZelDBButton* send = new ZelDBButton(
      header ? QStringLiteral("ZelDBButton15") : QStringLiteral("ZelDBButton16"), frame);
  send->setText(header ? QStringLiteral("Download Header") : QStringLiteral("Download Footer"));
  (header ? ZelDBButton15 : ZelDBButton16) = send;
  connect(
      send, &QPushButton::clicked, this,
      header ? &HeaderFooterPage::downloadHeaderClicked : &HeaderFooterPage::downloadFooterClicked);

  auto* column = new QVBoxLayout(frame);
  column->addLayout(grid);
  auto* bottom = new QHBoxLayout;
  bottom->addLayout(sizes);
  bottom->addStretch();
  bottom->addWidget(send, 0, Qt::AlignBottom);
  column->addLayout(bottom);
  column->addStretch();
  return frame;
}

}  // namespace tmx::ui
