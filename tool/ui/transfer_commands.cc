#include "ui/transfer_commands.h"

#include <QEventLoop>
#include <QTimer>

#include "ui/ansi.h"
#include "ui/ecr_includes.h"
#include "ui/form1.h"
#include "ui/picture_check.h"
#include "ui/qt_uiport.h"
#include "ui/receipt_pages.h"
#include "ui/undo_command.h"
#include "ui/zeldb_button.h"

namespace tmx::ui {

TransferCommands::TransferCommands(Form1& form) : QObject(&form), form_(form) {
  setObjectName(QStringLiteral("TransferCommands"));
  auto port = std::make_unique<QtUiPort>(&form);
  installColumnMapping(*port);
  form.setUiPort(std::move(port));

  auto wire = [this](ZelDBButton* b, void (TransferCommands::*fn)()) {
    connect(b, &QPushButton::clicked, this, fn);
  };
  wire(form.button(Command::Download), &TransferCommands::download);
  wire(form.button(Command::Upload), &TransferCommands::upload);
  wire(form.button(Command::Import), &TransferCommands::importFile);
  wire(form.button(Command::Export), &TransferCommands::exportFile);
  MessageIconPage* icon = form.messageIconPage();
  connect(icon, &MessageIconPage::selectIconClicked, this, &TransferCommands::selectIcon);
  connect(icon, &MessageIconPage::downloadIconClicked, this, &TransferCommands::downloadIcon);
  HeaderFooterPage* receipt = form.headerFooterPage();
  connect(receipt, &HeaderFooterPage::downloadHeaderClicked, this,
          &TransferCommands::downloadHeader);
  connect(receipt, &HeaderFooterPage::downloadFooterClicked, this,
          &TransferCommands::downloadFooter);
}

TransferCommands::~TransferCommands() = default;

bool TransferCommands::ready() const {
  // Commands run only on a window that passed its start-up (engine and session ready).
  return form_.engine() && form_.session();
}

void TransferCommands::pause(int ms) {
  // The register settles after a clerk transfer. The window repaints meanwhile but takes no
  // input, as the buttons of a transfer still wait.
  if (ms <= 0) return;
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec(QEventLoop::ExcludeUserInputEvents);
}

void TransferCommands::download() {
  const int tab = form_.currentTab();
  if (tab < kTabItems || tab > kTabMessageIcon) return;
  if (!ready() || !form_.settlePendingEdits()) return;
  runOnce([&] {
    form_.setTransferButtonsEnabled(false);
    TransferState = 1;
    Result result;
    switch (tab) {
      case kTabItems:
        result = ecr::DownloadItems(*form_.session());
        break;
      case kTabDepartments:
        result = ecr::DownloadDepartments(*form_.session());
        break;
      case kTabClerks:
        result = ecr::DownloadClerks(*form_.session());
        pause(clerkPauseMs);
        break;
      default:
        result = ecr::DownloadMessage(*form_.session(), form_.session()->receipt.message());
        break;
    }
    // Records that reached the register make the table's undo tell the wrong story.
    if (const std::optional<TableKind> kind = Form1::kindOfTab(tab);
        kind && (!result.failed() || result.partlyDone()))
      form_.undo().tableSent(*kind);
    form_.setTransferButtonsEnabled(true);
  });
}

void TransferCommands::upload() {
  const std::optional<TableKind> kind = Form1::kindOfTab(form_.currentTab());
  if (!kind) return;
  if (!ready() || !form_.settlePendingEdits()) return;
  runOnce([&] {
    form_.setTransferButtonsEnabled(false);
    TransferState = 1;
    // The table's editor reloads from the table when the upload changed it (tableReplaced).
    form_.undo().begin("upload", {*kind});
    const Result result = ecr::Upload(*form_.session(), *kind);
    // A stopped upload keeps what it wrote, and so does one with refused reads: that can be
    // undone too. A failed one left the table as it was.
    form_.undo().end(!result.failed() || result.partlyDone());
    if (*kind == TableKind::Clerks) pause(clerkPauseMs);
    form_.setTransferButtonsEnabled(true);
  });
}

void TransferCommands::selectIcon() {
  if (!ready()) return;
  runOnce([&] {
    const std::string path = form_.uiPort().chooseFile(FileMode::Open, "Select picture", "", "");
    if (path.empty()) return;  // cancelled: the earlier choice stays
    iconFile = QString::fromStdString(path);
    form_.messageIconPage()->showPicture(iconFile);
    // Said now, not after a transfer: what the register would refuse in this picture.
    const PictureProblem problem = CheckLogoPicture(path);
    if (!problem.ok)
      form_.uiPort().message(toAnsi(QString::fromStdString(problem.text)), "Select picture");
  });
}

void TransferCommands::downloadIcon() {
  if (!ready()) return;
  runOnce([&] {
    // A picture or position the register cannot take is named before anything is sent.
    MessageIconPage* page = form_.messageIconPage();
    PictureProblem problem = CheckLogoPicture(iconFile.toStdString());
    if (problem.ok) problem = CheckLogoPosition(page->iconPosition().toStdString());
    if (!problem.ok) {
      form_.uiPort().message(toAnsi(QString::fromStdString(problem.text)), "Download Icon");
      return;
    }
    page->setDownloadIconEnabled(false);
    // A Cancel left over from an operation that ignores it must not cut this one short.
    TransferState = 1;
    (void)ecr::DownloadIcon(*form_.session(), iconFile.toStdString(),
                            toAnsi(page->iconPosition()));  // it told the person
    page->setDownloadIconEnabled(true);
  });
}

void TransferCommands::downloadHeader() {
  if (!ready()) return;
  runOnce([&] {
    reportReceiptOutcome(ecr::DownloadHeader(*form_.session()), "header", "Download Header");
  });
}

void TransferCommands::downloadFooter() {
  if (!ready()) return;
  runOnce([&] {
    reportReceiptOutcome(ecr::DownloadFooter(*form_.session()), "footer", "Download Footer");
  });
}

void TransferCommands::reportReceiptOutcome(const Result& result, const char* what,
                                            const char* button) {
  // The port's own failure has been told by the core already; a refusal by the register is only
  // in the log, so it is said here, with what to do.
  if (!result.failed() || result.told()) return;
  const QString log = QString::fromStdString(form_.session()->log().path());
  const QString last = fromAnsi(form_.session()->log().LastEntry());
  const QString text =
      QStringLiteral(
          "The %1 was not downloaded: the register answered \"%2\". Check the register and the "
          "cable, then press %3 again. The error log is %4.")
          .arg(QString::fromLatin1(what), last, QString::fromLatin1(button), log);
  form_.uiPort().message(toAnsi(text), button);
}

}  // namespace tmx::ui
