#include <QLineEdit>

#include "ecr/transfer.h"
#include "exchange/column_map.h"
#include "exchange/exchange_chooser.h"
#include "exchange/exchange_ops.h"
#include "exchange/import_preview.h"
#include "exchange/text_encoding.h"
#include "tables/table_store.h"
#include "ui/ansi.h"
#include "ui/exchange_chooser.h"
#include "ui/form1.h"
#include "ui/forwarding_port.h"
#include "ui/import_preview.h"
#include "ui/qt_uiport.h"
#include "ui/transfer_commands.h"
#include "ui/undo_command.h"
#include "ui/zeldb_master.h"

// The Import and Export buttons: the chooser over the exchange operations.
namespace tmx::ui {

namespace {

// The window's port for an import, with one change: the file the operator chose is shown in the
// preview first, and only "Import and replace" hands it on; anything else reads as a cancelled
// file choice, so the import changes nothing.
class ImportConfirmingPort : public ForwardingPort {
 public:
  ImportConfirmingPort(Form1& form, CODE4& engine, ExchangeFormat format, int tab)
      : form_(form), engine_(engine), format_(format), tab_(tab) {}
  UiPort* target() const override { return &form_.uiPort(); }

  std::string chooseFile(FileMode mode, const std::string& title, const std::string& filter,
                         const std::string& folder) override {
    std::string path = form_.uiPort().chooseFile(mode, title, filter, folder);
    if (path.empty() || mode != FileMode::Open) return path;
    return confirm(path) ? path : std::string();
  }

 private:
  bool confirm(const std::string& path) {
    const bool items = tab_ == kTabItems;
    const QString tableName = items ? QStringLiteral("Items") : QStringLiteral("Departments");
    ZelDBMaster* nav = form_.navigator(tab_);
    const long inTable = nav ? nav->recordCount() : 0;
    if (format_ == ExchangeFormat::Dbf) {
      // A dBase file: how many records it brings, against what the table holds.
      const std::optional<long> inFile = DbfRecordCount(engine_, path);
      if (!inFile) return true;  // the import says itself why it cannot read the file
      const QString text =
          QString::fromStdString(ReplaceSummary(*inFile, inTable, tableName.toStdString())) +
          QStringLiteral(" Import %1 now?").arg(QString::fromStdString(path));
      return form_.uiPort().ask(toAnsi(text), "Import");
    }
    ImportPreviewDialog preview(
        path, items ? TableKind::Items : TableKind::Departments, tableName, inTable,
        [this](const std::vector<std::string>& values) {
          form_.uiPort().mapColumns(tab_ == kTabItems ? TableKind::Items : TableKind::Departments,
                                    values);
        },
        &form_);
    return preview.exec() == QDialog::Accepted;
  }

  Form1& form_;
  CODE4& engine_;
  ExchangeFormat format_;
  int tab_;
};

}  // namespace

void TransferCommands::installColumnMapping(QtUiPort& port) {
  port.columnMapModel = [this](TableKind kind, const std::vector<std::string>& values) {
    return std::make_unique<ColumnMapModel>(OpenColumnMapping(kind, values, form_.store()));
  };
}

void TransferCommands::importFile() { exchange(kExchangeImport); }
void TransferCommands::exportFile() { exchange(kExchangeExport); }

void TransferCommands::exchange(uint8_t mode) {
  ExchangeMode = mode;
  const int tab = form_.currentTab();
  if (tab != kTabItems && tab != kTabDepartments) return;
  if (!form_.settlePendingEdits()) return;
  runOnce([&] {
    CODE4* engine = form_.engine();
    if (!engine) return;
    Dialog2* shown = nullptr;
    Dialog2 chooser(
        mode, fromAnsi(ChooserCaption(mode)),
        [&](ExchangeFormat format) {
          const ExchangeButton button = format == ExchangeFormat::Ascii   ? ExchangeButton::Ascii
                                        : format == ExchangeFormat::Excel ? ExchangeButton::Excel
                                                                          : ExchangeButton::Dbf;
          ImportConfirmingPort port(form_, *engine, format, tab);
          UiPort& ui = mode == kExchangeImport ? static_cast<UiPort&>(port) : form_.uiPort();
          const std::optional<TableKind> kind = Form1::kindOfTab(form_.currentTab());
          if (mode == kExchangeImport && kind) form_.undo().begin("import", {*kind});
          // An ASCII export writes the encoding the chooser shows; an import reads
          // what the file says.
          const std::optional<Encoding> before = TextFileEncoding;
          if (mode == kExchangeExport) {
            exportEncoding = shown->textEncoding();
            TextFileEncoding = exportEncoding;
          }
          // An import realigns the tab's change states with the records it brought.
          RecordState* states =
              kind && form_.session() ? &form_.session()->records.of(*kind) : nullptr;
          const Result outcome = RunChooserButton(*engine, ui, form_.store(), button, kind, states);
          TextFileEncoding = before;
          if (mode == kExchangeImport && kind) form_.undo().end(outcome.ok());
        },
        &form_);
    shown = &chooser;
    chooser.setTextEncoding(exportEncoding);
    chooser.exec();  // an import reloads the tab's editor through tableReplaced
  });
}

}  // namespace tmx::ui
