#include "ui/mapping_dialog.h"

#include <QGridLayout>
#include <QLabel>
#include <QListWidget>

#include "app/catalogue.h"
#include "exchange/column_map.h"
#include "ui/ansi.h"
#include "ui/captions.h"
#include "ui/zeldb_button.h"

namespace tmx::ui {

Dialog1::Dialog1(ColumnMapModel& model, QWidget* parent) : QDialog(parent), model_(model) {
  setObjectName(QStringLiteral("Dialog1"));
  setWindowTitle(QString::fromLatin1(tmx::kTallyMaterTitle));
  fields_ = new QListWidget(this);
  fields_->setObjectName(QStringLiteral("List1"));
  values_ = new QListWidget(this);
  values_->setObjectName(QStringLiteral("List2"));
  add_ = new ZelDBButton(QStringLiteral("ZelDBButton6"), this);
  add_->setText(QStringLiteral("Add setting"));
  save_ = new ZelDBButton(QStringLiteral("ZelDBButton1"), this);
  save_->setText(QStringLiteral("Save all and Exit"));
  for (ZelDBButton* b : {add_, save_}) b->setAutoDefault(false);

  hint_ = new QLabel(this);
  hint_->setWordWrap(true);
  showHint();
  auto* grid = new QGridLayout(this);
  grid->addWidget(hint_, 0, 0, 1, 2);
  grid->addWidget(new QLabel(QStringLiteral("Field"), this), 1, 0);
  grid->addWidget(new QLabel(QStringLiteral("Column"), this), 1, 1);
  grid->addWidget(fields_, 2, 0);
  grid->addWidget(values_, 2, 1);
  grid->addWidget(add_, 3, 0);
  grid->addWidget(save_, 3, 1);
  resize(460, 320);
  // The buttons take their captions from the catalogue; the hint quotes the "Add" caption.
  applyCaptions(*this, "Dialog1");
  showHint();

  connect(fields_, &QListWidget::itemClicked, this,
          [this](QListWidgetItem* item) { model_.selectField(fields_->row(item)); });
  connect(values_, &QListWidget::itemClicked, this,
          [this](QListWidgetItem* item) { model_.selectColumn(values_->row(item)); });
  connect(add_, &QPushButton::clicked, this, [this] {
    model_.addSetting();
    showSelection();
  });
  connect(save_, &QPushButton::clicked, this, [this] {
    model_.saveAllAndExit();
    QDialog::done(Accepted);
  });
}

void Dialog1::setCaptions(const QString& add, const QString& save) {
  add_->setText(add);
  save_->setText(save);
  showHint();
}

void Dialog1::showHint() {
  hint_->setText(
      QStringLiteral("Click a field, then the column of the line that feeds it, then \"%1\".")
          .arg(add_->text()));
}

void Dialog1::showEvent(QShowEvent* e) {
  fields_->clear();
  for (const char* name : model_.fields()) fields_->addItem(QString::fromLatin1(name));
  values_->clear();
  for (const std::string& v : model_.values())
    values_->addItem(fromAnsi(v));  // import lines are Windows-1250
  showSelection();
  QDialog::showEvent(e);
}

void Dialog1::showSelection() {
  // After "Add setting" neither list shows a selection, so the next pair starts afresh.
  if (!model_.fieldHighlighted()) fields_->clearSelection();
  if (!model_.columnHighlighted()) values_->clearSelection();
}

void Dialog1::done(int result) {
  // The close box and Escape unload the dialog without storing the map.
  if (!model_.closed()) model_.closeBox();
  QDialog::done(result);
}

}  // namespace tmx::ui
