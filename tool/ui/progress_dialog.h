// Dialog: the progress window every long operation of the tool shows.
//
// A title line, the bar XP_ProgressBar1, a status line and one button. The button only sets
// TransferState to 2; the table transfers look at it between records and stop, the other
// operations run on. While the window is shown the rest of the tool takes no input, so an
// operation can never be started a second time from inside its own progress steps; the window
// still repaints and its button still responds because every step lets pending events run.
#pragma once

#include <QDialog>
#include <cstdint>

class QLabel;
class QPushButton;

namespace tmx::ui {

class XP_ProgressBar;

class Dialog : public QDialog {
  Q_OBJECT
 public:
  explicit Dialog(QWidget* parent = nullptr);

  void begin(const QString& caption, int32_t maximum);
  void step(int32_t value, const QString& status);

  QLabel* titleLabel() const { return title_; }
  QLabel* statusLabel() const { return status_; }
  XP_ProgressBar* bar() const { return bar_; }
  QPushButton* cancelButton() const { return button_; }

  // Closes the window for good; the operation that opened it calls this at its end.
  void finish();

 public slots:
  void reject() override;  // Escape and the close box ask the operation to stop, like the button

 protected:
  void closeEvent(QCloseEvent* e) override;

 private:
  QLabel* title_;
  XP_ProgressBar* bar_;
  QLabel* status_;
  QPushButton* button_;
  bool finishing_ = false;
};

}  // namespace tmx::ui
