// Import and Export in a build whose exchange has no operations yet: the buttons do nothing.
#include "ui/qt_uiport.h"
#include "ui/transfer_commands.h"

namespace tmx::ui {

void TransferCommands::installColumnMapping(QtUiPort&) {}
void TransferCommands::importFile() {}
void TransferCommands::exportFile() {}

}  // namespace tmx::ui
