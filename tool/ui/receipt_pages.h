// The pages of the tabs "Message - Icon" (3) and "Header/Footer" (4). Their controls carry the
// tool's control names as object names (an element of a control array as base_element,
// "Text7_3"), so the main window applies their captions by name. The texts belong to the
// session's receipt lines: the pages keep that model in step with their boxes (Windows-1250,
// refusing characters the register cannot print) and show it again with showLines(). What their
// buttons start is not theirs: they say it with a signal (the transfer commands listen).
#pragma once

#include <QWidget>
#include <array>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;

namespace tmx::ecr {
class ReceiptLines;
}

namespace tmx::ui {

class ZelDBButton;

class MessageIconPage : public QWidget {
  Q_OBJECT
 public:
  explicit MessageIconPage(QWidget* parent = nullptr);
  // Binds the message box to the model's message.
  MessageIconPage(ecr::ReceiptLines& lines, QWidget* parent = nullptr);
  // The model's message into the box (after the start-up loaded it).
  void showLines();

  QLineEdit* Text1 = nullptr;  // the scrolling message, at most 96 characters
  QLineEdit* Text6 = nullptr;  // icon position, one character, "1" at first
  QLineEdit* Text4 = nullptr;  // row of the logo being sent (written by the transfer)
  QLineEdit* Text5 = nullptr;  // rows of the logo in all (written by the transfer)
  QLabel* Label7 = nullptr;
  QLabel* Picture2 = nullptr;           // preview of the chosen picture
  ZelDBButton* ZelDBButton8 = nullptr;  // "Select Icon"
  ZelDBButton* ZelDBButton7 = nullptr;  // "Download Icon"

  // Shows the picture at path in Picture2 (scaled down to fit, never up); false when it cannot
  // be read as a picture, and the box then says so.
  bool showPicture(const QString& path);
  // The icon position as typed (Text6).
  QString iconPosition() const;
  // The logo transfer's count: which 4, the row being sent (Text4); 5, the rows in all (Text5).
  void showIconRows(int which, const QString& text);
  // "Download Icon" is off while the icon is sent.
  void setDownloadIconEnabled(bool enabled);

 signals:
  void selectIconClicked();    // "Select Icon"
  void downloadIconClicked();  // "Download Icon"

 private:
  ecr::ReceiptLines* lines_ = nullptr;
};

class HeaderFooterPage : public QWidget {
  Q_OBJECT
 public:
  // Binds the boxes to `lines`: every text change re-prepares that line with its group's current
  // style, every send box and option click changes the model at once. On creation the header
  // option "Normal" is selected and every send box and both "All" boxes are checked.
  HeaderFooterPage(ecr::ReceiptLines& lines, QWidget* parent = nullptr);
  // The model's nine lines into the boxes (after the start-up loaded them).
  void showLines();

  std::array<QLineEdit*, 9> Text7{};  // 0-5 header lines, 6-8 footer lines; 32 characters
  std::array<QLabel*, 9> Label8{};
  std::array<QCheckBox*, 9> Check8{};      // send boxes
  std::array<QRadioButton*, 8> Option3{};  // 0-3 header sizes, 4-7 footer sizes
  QCheckBox* Check88 = nullptr;            // "All" of the header
  QCheckBox* Check99 = nullptr;            // "All" of the footer
  ZelDBButton* ZelDBButton15 = nullptr;    // "Download Header"
  ZelDBButton* ZelDBButton16 = nullptr;    // "Download Footer"

 signals:
  void downloadHeaderClicked();
  void downloadFooterClicked();

 private:
  QGroupBox* group(bool header);
  ecr::ReceiptLines& lines_;
};

}  // namespace tmx::ui
