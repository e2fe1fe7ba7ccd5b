// The window's transfer commands: Download and Upload per tab, the icon, header and footer
// downloads, and the Import and Export buttons. The main window composes one TransferCommands as
// its child; it installs the Qt UiPort and binds to the command buttons and to the signals of the
// "Message - Icon" and "Header/Footer" pages.
//
// Around a table transfer or the message download both Download and Upload are disabled and
// TransferState is 1; they come back whatever the outcome. An upload refills the list of its
// tab, and so does an import. Nothing here runs twice at once: the progress window takes the
// input while an operation runs, and a handler entered during a run returns at once.
#pragma once

#include <QObject>
#include <QString>
#include <cstdint>

#include "app/codepage.h"
#include "app/result.h"

namespace tmx::ui {

class Form1;
class QtUiPort;

class TransferCommands : public QObject {
  Q_OBJECT
 public:
  explicit TransferCommands(Form1& form);
  ~TransferCommands() override;

  bool running() const { return running_; }

  // The pause after a clerk transfer, in milliseconds (the register needs it to settle).
  int clerkPauseMs = 1000;
  // The file "Select Icon" chose (empty until then); every "Download Icon" sends it.
  QString iconFile;
  // The encoding of the last ASCII export, offered again by the next one.
  tmx::Encoding exportEncoding = tmx::Encoding::Windows1250;

  // The command buttons and page buttons, as their clicks run them.
  void download();
  void upload();
  void selectIcon();
  void downloadIcon();
  void downloadHeader();
  void downloadFooter();
  void importFile();  // "Import": the chooser in import mode on tabs 0 and 1
  void exportFile();  // "Export": the chooser in export mode on tabs 0 and 1

 private:
  // Runs fn unless a command is running already; a click that arrives during a run is dropped.
  template <typename Fn>
  void runOnce(Fn fn) {
    if (running_) return;
    running_ = true;
    fn();
    running_ = false;
  }
  bool ready() const;
  void pause(int ms);
  void exchange(uint8_t mode);
  void installColumnMapping(QtUiPort& port);
  // After a header or footer download: a line the register refused is said in a message.
  void reportReceiptOutcome(const Result& result, const char* what, const char* button);

  Form1& form_;
  bool running_ = false;
};

}  // namespace tmx::ui
