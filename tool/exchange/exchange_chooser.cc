#include "exchange/exchange_chooser.h"

#include "app/catalogue.h"
#include "app/program_folder.h"
#include "exchange/exchange_files.h"
#include "exchange/exchange_ops.h"

namespace tmx {

uint8_t ExchangeMode = kExchangeImport;

namespace {
constexpr int kExportCaptionEntry = 73;  // "Export"
constexpr int kImportCaptionEntry = 74;  // "Import"

const char* DialogTitle(uint8_t mode) { return mode == kExchangeImport ? "Import" : "Export"; }
FileMode DialogMode(uint8_t mode) { return mode == kExchangeImport ? FileMode::Open : FileMode::Save; }
}  // namespace

std::string ChooserCaption(uint8_t mode) {
  return Catalogue().text(mode == kExchangeImport ? kImportCaptionEntry : kExportCaptionEntry);
}

bool ChooserShowsButton(uint8_t mode, ExchangeButton button) {
  return !(mode == kExchangeImport && button == ExchangeButton::Excel);
}

std::string ChooseExchangeFile(UiPort& ui, uint8_t mode) {
  return ui.chooseFile(DialogMode(mode), DialogTitle(mode), "", ProgramFolder);
}

std::string ChooseDbfFile(UiPort& ui, uint8_t mode) {
  return ui.chooseFile(DialogMode(mode), DialogTitle(mode), "DBF Files (*.dbf)", "");
}

ChooserOutcome RunChooserButton(CODE4& c4, UiPort& ui, SettingsStore& store,
                                ExchangeButton button, int tab) {
  const uint8_t mode = ExchangeMode;
  if ((tab != kItemsTab && tab != kDepartmentsTab) || !ChooserShowsButton(mode, button))
    return ChooserOutcome::Nothing;
  const bool items = tab == kItemsTab;
  const bool import = mode == kExchangeImport;
  std::string path;
  bool ok = true;
  switch (button) {
    case ExchangeButton::Ascii:
      path = ChooseExchangeFile(ui, mode);
      if (TrimBlanks(path).empty()) return ChooserOutcome::Cancelled;
      if (import)
        ok = items ? ReadAsciiPlus(c4, ui, store, path) : ReadAsciiDepartments(c4, ui, store, path);
      else
        ok = items ? WriteAsciiPlus(c4, ui, path) : WriteAsciiDepartments(c4, ui, path);
      break;
    case ExchangeButton::Excel:
      path = ChooseExchangeFile(ui, kExchangeExport);
      if (TrimBlanks(path).empty()) return ChooserOutcome::Cancelled;
      ok = items ? WriteExcelPlus(c4, ui, path) : WriteExcelDepartments(c4, ui, path);
      break;
    case ExchangeButton::Dbf:
      path = ChooseDbfFile(ui, mode);
      if (path.empty()) return ChooserOutcome::Cancelled;
      if (import)
        ok = items ? ReadDbfPlus(c4, ui, path) : ReadDbfDepartments(c4, ui, path);
      else
        ok = items ? WriteDbfPlus(c4, ui, path) : WriteDbfDepartments(c4, ui, path);
      break;
  }
  return ok ? ChooserOutcome::Done : ChooserOutcome::Failed;
}

}  // namespace tmx
