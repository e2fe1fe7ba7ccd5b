// Dialog2: the import/export chooser. The main window opens it modally in import mode (1) or
// export mode (2) while its Items or Departments tab is current; the operator picks "ASCII",
// "EXCEL" (export only: worksheets are never imported) or "DBF". A button closes the chooser
// first and then reports which format was picked; the exchange asks for the file and runs.
#pragma once

#include <QDialog>
#include <functional>

namespace tmx::ui {

class ZelDBButton;

enum class ExchangeFormat { Ascii, Excel, Dbf };

class Dialog2 : public QDialog {
  Q_OBJECT
 public:
  // caption: the catalogue text "Import" or "Export" of the mode.
  Dialog2(int mode, const QString& caption, std::function<void(ExchangeFormat)> picked,
          QWidget* parent = nullptr);

  ZelDBButton* asciiButton() const { return ascii_; }
  ZelDBButton* excelButton() const { return excel_; }
  ZelDBButton* dbfButton() const { return dbf_; }

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  void press(ExchangeFormat format);

  int mode_;
  QString caption_;
  std::function<void(ExchangeFormat)> picked_;
  ZelDBButton* ascii_;
  ZelDBButton* excel_;
  ZelDBButton* dbf_;
};

}  // namespace tmx::ui
