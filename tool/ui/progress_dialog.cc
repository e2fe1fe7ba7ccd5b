#include "ui/progress_dialog.h"

#include <QCloseEvent>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/uiport.h"
#include "ui/xp_progressbar.h"
#include "ui/zeldb_button.h"

namespace tmx::ui {

Dialog::Dialog(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("Dialog"));
  setWindowTitle(QStringLiteral("Tally-Mater"));
  setWindowModality(Qt::ApplicationModal);

  auto* frame = new QFrame(this);  // the frame shape around the window's contents
  frame->setObjectName(QStringLiteral("Shape1"));
  frame->setFrameShape(QFrame::StyledPanel);

  title_ = new QLabel(QStringLiteral("Title"), frame);
  title_->setObjectName(QStringLiteral("Label1"));
  QFont bold = title_->font();
  bold.setBold(true);
  title_->setFont(bold);

  bar_ = new XP_ProgressBar(frame);
  bar_->setObjectName(QStringLiteral("XP_ProgressBar1"));
  bar_->setScrolling(6);
  bar_->setColor(0x0000FFFF);  // RGB(255, 255, 0)
  bar_->setBrushStyle(0);
  bar_->setMax(5000);
  bar_->setFont_(QFont(QStringLiteral("Arial")));
  bar_->setMinimumSize(320, 22);

  status_ = new QLabel(frame);
  status_->setObjectName(QStringLiteral("Label2"));
  status_->setMinimumHeight(status_->fontMetrics().height());

  button_ = new ZelDBButton(QStringLiteral("ZelDBButton1"), this);
  button_->setText(QStringLiteral("Cancel"));
  button_->setAutoDefault(false);
  connect(button_, &QPushButton::clicked, this, [] { TransferState = 2; });

  auto* inner = new QVBoxLayout(frame);
  inner->addWidget(title_);
  inner->addWidget(bar_);
  inner->addWidget(status_);
  auto* outer = new QVBoxLayout(this);
  outer->addWidget(frame);
  outer->addWidget(button_, 0, Qt::AlignHCenter);
  setFixedSize(sizeHint().expandedTo(QSize(380, 0)));
}

void Dialog::begin(const QString& caption, int32_t maximum) {
  title_->setText(caption);
  bar_->setMax(maximum);
  bar_->setValue(0);
  status_->clear();
}

void Dialog::step(int32_t value, const QString& status) {
  bar_->setValue(value);
  status_->setText(status);
}

void Dialog::finish() {
  finishing_ = true;
  hide();
}

void Dialog::reject() {
  if (finishing_) return QDialog::reject();
  TransferState = 2;
}

void Dialog::closeEvent(QCloseEvent* e) {
  // Only the operation that opened the window closes it (progressEnd); the close box asks it to
  // stop instead.
  if (!finishing_) {
    TransferState = 2;
    e->ignore();
    return;
  }
  QDialog::closeEvent(e);
}

}  // namespace tmx::ui
