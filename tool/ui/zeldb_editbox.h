// ZelDBEditBox: a labelled edit box bound to a navigator (mastercontrol) and to one field of that
// navigator's table (dbfield). The navigator fills it with the current record's field and writes
// it back on Save; the operator edits the text in between.
#pragma once

#include <QLineEdit>
#include <QString>
#include <QWidget>

class QLabel;

namespace tmx::ui {

class ZelDBMaster;

class ZelDBEditBox : public QWidget {
  Q_OBJECT
 public:
  explicit ZelDBEditBox(const QString& objectName, QWidget* parent = nullptr);
  ~ZelDBEditBox() override;

  // Binding: the navigator that shows and saves this box, and the table field it stands for.
  void setMasterControl(ZelDBMaster* master);
  ZelDBMaster* masterControl() const { return master_; }
  void setDbField(const QString& field) { field_ = field; }
  QString dbField() const { return field_; }

  QString caption() const;
  void setCaption(const QString& caption);
  QString text() const { return edit_->text(); }
  void setText(const QString& text) { edit_->setText(text); }
  void takeFocus();
  QLineEdit* edit() const { return edit_; }
  QLabel* label() const { return label_; }

  // Entry limits: at most maxLength characters; with decimals >= 0 only a number with at most
  // that many decimals (an optional sign, digits, one point) is accepted.
  void setEntryLimit(int maxLength, int decimals = -1);
  // Whether the box has a limit of its own; a box without one takes its field's width when the
  // navigator opens the table.
  bool hasEntryLimit() const { return ownLimit_; }

 signals:
  void TextChanged();

 private:
  QLabel* label_;
  QLineEdit* edit_;
  ZelDBMaster* master_ = nullptr;
  QString field_;
  bool ownLimit_ = false;
};

}  // namespace tmx::ui
