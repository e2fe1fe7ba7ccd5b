// Dialog: the progress window every long operation of the tool shows.
//
// A title line, the bar XP_ProgressBar1, a status line and one button. The button only sets
// TransferState to 2; the table transfers look at it between records and stop, the other
// operations run on. While the window is shown the rest of the tool takes no input, so an
// operation can never be started a second time from inside its own progress steps; the window
// still repaints and its button still responds because every step lets pending events run.
//
// Besides the bar the window counts "n of m" and, when the operation has ended, says how it
// ended: done (the bar full), cancelled (where it stopped), or failed (with the log to read). It
// then stays, without holding the rest of the tool, until the operator closes it or the next
// operation takes it over; a finished "done" closes by itself after a moment.
#pragma once

#include <QDialog>
#include <cstdint>

#include "app/result.h"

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
  // The operation ended: the final word, the bar full when it is done, the button closes.
  void end(Result::Status how, const QString& logPath);
  bool ended() const { return ended_; }
  // Whether the operator asked the running operation to stop.
  bool cancelRequested() const { return cancelRequested_; }

  QLabel* titleLabel() const { return title_; }
  QLabel* statusLabel() const { return status_; }
  QLabel* countLabel() const { return count_; }
  QLabel* resultLabel() const { return result_; }
  XP_ProgressBar* bar() const { return bar_; }
  QPushButton* cancelButton() const { return button_; }

  // Closes the window for good.
  void finish();

 public slots:
  void reject() override;  // Escape and the close box ask the operation to stop, like the button

 protected:
  void closeEvent(QCloseEvent* e) override;

 private:
  QLabel* title_;
  XP_ProgressBar* bar_;
  void requestCancel();

  QLabel* status_;
  QLabel* count_;
  QLabel* result_;
  QPushButton* button_;
  bool finishing_ = false;
  bool ended_ = false;
  bool cancelRequested_ = false;
  int32_t maximum_ = 0;
  int32_t value_ = 0;
};

}  // namespace tmx::ui
