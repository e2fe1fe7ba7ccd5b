// Dialog3: the error-log viewer, titled "log". Shows err.log read-only; it never changes or
// deletes the file.
#pragma once

#include <QDialog>
#include <QString>

class QPlainTextEdit;

namespace tmx::ui {

class Dialog3 : public QDialog {
  Q_OBJECT
 public:
  explicit Dialog3(const QString& path, QWidget* parent = nullptr);

  QPlainTextEdit* text() const { return text_; }
  // Reads the log again; the view then holds exactly the file's lines.
  void reload();

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  QString path_;
  QPlainTextEdit* text_;
  bool loaded_ = false;
};

}  // namespace tmx::ui
