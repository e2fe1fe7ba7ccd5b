#include "ui/progress_dialog.h"

#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "app/catalogue.h"
#include "app/uiport.h"
#include "ui/xp_progressbar.h"
#include "ui/zeldb_button.h"

namespace tmx::ui {

Dialog::Dialog(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("Dialog"));
  setWindowTitle(QString::fromLatin1(tmx::kTallyMaterTitle));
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
  count_ = new QLabel(frame);
  count_->setObjectName(QStringLiteral("LabelCount"));
  count_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  result_ = new QLabel(frame);
  result_->setObjectName(QStringLiteral("LabelResult"));
  result_->setWordWrap(true);
  result_->setTextInteractionFlags(Qt::TextSelectableByMouse);  // the log's path can be copied
  result_->hide();

  button_ = new ZelDBButton(QStringLiteral("ZelDBButton1"), this);
  button_->setText(QStringLiteral("Cancel"));
  button_->setAutoDefault(false);
  connect(button_, &QPushButton::clicked, this, [this] {
    if (ended_)
      finish();
    else
      requestCancel();
  });

  auto* inner = new QVBoxLayout(frame);
  inner->addWidget(title_);
  inner->addWidget(bar_);
  auto* line = new QHBoxLayout;
  line->addWidget(status_, 1);
  line->addWidget(count_);
  inner->addLayout(line);
  inner->addWidget(result_);
  auto* outer = new QVBoxLayout(this);
  outer->addWidget(frame);
  outer->addWidget(button_, 0, Qt::AlignHCenter);
  setMinimumWidth(380);
  layout()->setSizeConstraint(QLayout::SetFixedSize);
}

void Dialog::begin(const QString& caption, int32_t maximum) {
  title_->setText(caption);
  bar_->setMax(maximum);
  bar_->setValue(0);
  status_->clear();
  maximum_ = maximum;
  value_ = 0;
  count_->setText(maximum > 0 ? tr("0 of %1").arg(maximum) : QString());
  result_->hide();
  result_->clear();
  ended_ = false;
  finishing_ = false;
  cancelRequested_ = false;
  button_->setText(tr("Cancel"));
}

void Dialog::step(int32_t value, const QString& status) {
  bar_->setValue(value);
  status_->setText(status);
  value_ = value;
  if (maximum_ > 0)
    count_->setText(tr("%1 of %2").arg(std::clamp(value, 0, maximum_)).arg(maximum_));
}

void Dialog::end(Result::Status how, const QString& logPath) {
  ended_ = true;
  finishing_ = true;  // the close box and Escape now close it
  const QString where =
      maximum_ > 0 ? tr("%1 of %2").arg(std::clamp(value_, 0, maximum_)).arg(maximum_) : QString();
  switch (how) {
    case Result::Status::Ok:
      // Steps may stop short of the total (a file read in blocks); the work is all done.
      bar_->setValue(maximum_);
      if (maximum_ > 0) count_->setText(tr("%1 of %1").arg(maximum_));
      result_->setText(tr("Done."));
      break;
    case Result::Status::Cancelled:
      result_->setText(where.isEmpty() ? tr("Cancelled.") : tr("Cancelled after %1.").arg(where));
      break;
    case Result::Status::Failed:
      result_->setText(
          tr("Finished with errors. The log says which records and why: %1").arg(logPath));
      break;
  }
  result_->show();
  button_->setText(tr("Close"));
}

void Dialog::requestCancel() {
  cancelRequested_ = true;
  TransferState = 2;
}

void Dialog::finish() {
  finishing_ = true;
  hide();
}

void Dialog::reject() {
  if (finishing_) return QDialog::reject();
  requestCancel();
}

void Dialog::closeEvent(QCloseEvent* e) {
  // Only the operation that opened the window closes it (progressEnd); the close box asks it to
  // stop instead.
  if (!finishing_) {
    requestCancel();
    e->ignore();
    return;
  }
  QDialog::closeEvent(e);
}

}  // namespace tmx::ui
