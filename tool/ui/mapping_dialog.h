// Dialog1: the column-mapping dialog an ASCII import opens. The field list names the table's
// fields, the value list shows the columns of the current import line; "Add setting" makes the
// selected column feed the selected field, "Save all and Exit" stores the map and closes, the
// close box closes and keeps the changes for this run only. The dialog is a face over the
// exchange's ColumnMapModel, which holds all of that logic.
#pragma once

#include <QDialog>

class QLabel;
class QListWidget;

namespace tmx {
class ColumnMapModel;
}

namespace tmx::ui {

class ZelDBButton;

class Dialog1 : public QDialog {
  Q_OBJECT
 public:
  explicit Dialog1(ColumnMapModel& model, QWidget* parent = nullptr);

  QListWidget* fieldList() const { return fields_; }
  QListWidget* valueList() const { return values_; }
  ZelDBButton* addButton() const { return add_; }
  ZelDBButton* saveButton() const { return save_; }

  // Captions of catalogue entries 77 ("Add setting") and 78 ("Save all and Exit").
  void setCaptions(const QString& add, const QString& save);

 public slots:
  void done(int result) override;

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  void showSelection();
  void showHint();

  ColumnMapModel& model_;
  QListWidget* fields_;
  QListWidget* values_;
  ZelDBButton* add_;
  ZelDBButton* save_;
  QLabel* hint_;
};

}  // namespace tmx::ui
