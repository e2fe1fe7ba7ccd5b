#include "ui/exchange_chooser.h"

#include <QHBoxLayout>
#include <QShowEvent>

#include "ui/zeldb_button.h"

namespace tmx::ui {

Dialog2::Dialog2(int mode, const QString& caption, std::function<void(ExchangeFormat)> picked,
                 QWidget* parent)
    : QDialog(parent), mode_(mode), caption_(caption), picked_(std::move(picked)) {
  setObjectName(QStringLiteral("Dialog2"));
  ascii_ = new ZelDBButton(QStringLiteral("ZelDBButton1"), this);
  ascii_->setText(QStringLiteral("ASCII"));
  excel_ = new ZelDBButton(QStringLiteral("ZelDBButton2"), this);
  excel_->setText(QStringLiteral("EXCEL"));
  dbf_ = new ZelDBButton(QStringLiteral("ZelDBButton3"), this);
  dbf_->setText(QStringLiteral("DBF"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(16, 16, 16, 16);
  row->setSpacing(12);
  for (ZelDBButton* b : {ascii_, excel_, dbf_}) {
    b->setAutoDefault(false);
    b->setMinimumSize(110, 40);
    row->addWidget(b);
  }
  connect(ascii_, &QPushButton::clicked, this, [this] { press(ExchangeFormat::Ascii); });
  connect(excel_, &QPushButton::clicked, this, [this] { press(ExchangeFormat::Excel); });
  connect(dbf_, &QPushButton::clicked, this, [this] { press(ExchangeFormat::Dbf); });
}

void Dialog2::showEvent(QShowEvent* e) {
  setWindowTitle(caption_);
  excel_->setVisible(mode_ != 1);
  setMinimumWidth(std::max(minimumSizeHint().width(),
                           fontMetrics().horizontalAdvance(caption_) + 120));
  adjustSize();
  QDialog::showEvent(e);
}

void Dialog2::press(ExchangeFormat format) {
  accept();
  if (format == ExchangeFormat::Excel && mode_ == 1) return;
  if (picked_) picked_(format);
}

}  // namespace tmx::ui
