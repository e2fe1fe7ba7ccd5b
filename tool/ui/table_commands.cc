#include "ui/table_commands.h"

#include "app/catalogue.h"
#include "app/uiport.h"
#include "data/client_folders.h"
#include "data/table_rewrite.h"
#include "ui/ecr_includes.h"
#include "ui/form1.h"
#include "ui/settings_page.h"
#include "ui/table_editor.h"
#include "ui/table_editor_page.h"
#include "ui/undo_command.h"
#include "ui/zeldb_button.h"

namespace tmx::ui {

TableCommands::TableCommands(Form1& form, SettingsPage& page) : QObject(&form), form_(form) {
  connect(page.packButton(), &QPushButton::clicked, this, [this] { removeDeletedRecords(); });
  connect(page.saveClientButton(), &QPushButton::clicked, this, [this] { saveClientData(); });
  connect(page.loadClientButton(), &QPushButton::clicked, this, [this] { loadClientData(); });
}

void TableCommands::removeDeletedRecords() {
  CODE4* engine = form_.engine();
  if (!engine || !form_.settlePendingEdits()) return;
  tmx::ecr::EcrSession* session = form_.session();
  // Each editor reloads when its table changed (the window's tableReplaced).
  for (tmx::TableKind kind : tmx::kAllTables) {
    const tmx::Result packed = tmx::PackWorkingTable(
        *engine, form_.uiPort(), kind, session ? &session->records.of(kind) : nullptr);
    if (!packed) {
      if (!packed.told()) form_.uiPort().message(packed.message(), tmx::kTallyMaterTitle);
      break;
    }
  }
  for (tmx::TableKind kind : tmx::kAllTables) form_.editorPage(kind)->editor()->refill();
}

void TableCommands::saveClientData() {
  CODE4* engine = form_.engine();
  if (!engine) return;
  (void)tmx::SaveClientData(*engine, form_.uiPort());  // a failure was told through the port
}

void TableCommands::loadClientData() {
  CODE4* engine = form_.engine();
  if (!engine || !form_.settlePendingEdits()) return;
  // The load realigns the change states with the records it brought; a refused or failed load
  // leaves them as they were. Each table it changed reloads its editor (tableReplaced).
  tmx::ecr::EcrSession* session = form_.session();
  form_.undo().begin("client-load", {tmx::kAllTables.begin(), tmx::kAllTables.end()});
  const tmx::Result outcome =
      tmx::LoadClientData(*engine, form_.uiPort(), session ? &session->records : nullptr);
  form_.undo().end(outcome.ok());
}

}  // namespace tmx::ui
