// Form1: the main window "tally - mater 2.00", a frame that holds the pages of the six tabs in
// XTab1 — the three table editors (TableEditorPage), "Message - Icon" (MessageIconPage),
// "Header/Footer" (HeaderFooterPage), the settings (SettingsPage) — with the command buttons
// below them. It builds the pages and binds each to its model, composes the commands that act on
// them (TransferCommands, TableCommands, UndoCommand), and runs the start-up that leads through
// the login, the tab changes with their availability, and the shutdown that stores the texts.
// Each page owns its controls; the frame and the commands talk to the pages through their classes,
// never through a page's controls by name.
//
// Control names. Every control carries the name the tool's messages and tests use as its Qt
// object name (widget_names.h: elementName() names an element of a control array). ApplyCaptions
// finds the captioned controls of every page by these names: the catalogue's caption table names
// its controls that way, and it is the one lookup by name.
#pragma once

#include <QMainWindow>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/table_kind.h"
#include "ui/widget_names.h"

class QTabWidget;
class QWidget;
struct CODE4;

namespace tmx {
class SettingsStore;
class UiPort;
}  // namespace tmx

namespace tmx::ecr {
class EcrSession;
}

namespace tmx::ui {

class HeaderFooterPage;
class MessageIconPage;
class SettingsPage;
class TableEditor;
class TableEditorPage;
class TransferCommands;
class UndoCommand;
class ZelDBButton;
class ZelDBMaster;
class frmLogin;

// The command buttons below the tabs.
enum class Command {
  Download,  // ZelDBButton1
  Upload,    // ZelDBButton2
  Import,    // ZelDBButton5
  Export,    // ZelDBButton4
  Exit,      // ZelDBButton3
};

struct StartOptions {
  // The settings store's root folder; empty: the operator's own store.
  std::string settingsRoot;
  // Runs the login dialog and returns when it closed; default: exec() it modally. Tests drive
  // the dialog through this.
  std::function<void(frmLogin&)> runLogin;
};

class Form1 : public QMainWindow {
  Q_OBJECT
 public:
  explicit Form1(QWidget* parent = nullptr);
  ~Form1() override;

  // The start-up, from the catalogue to the navigators (tmx::ProgramFolder must be set). False when
  // the login was refused or cancelled: the window must then be closed without being shown.
  bool startUp(const StartOptions& options = {});

  // The settings store, the engine context (null before the start-up and after the shutdown),
  // the navigators and editors of tabs 0-2 (null for other tabs).
  tmx::SettingsStore& store() const;
  CODE4* engine() const;
  ZelDBMaster* navigator(int tab) const;
  TableEditor* editor(int tab) const;
  // The change state of a record of tab 0-2 (0 unchanged, 1 modified, 2 marked deleted).
  uint8_t recordState(int tab, long record) const;
  // The register session of the window (port, baud, change states, receipt lines, texts). It
  // exists from the constructor on (the receipt pages bind to its receipt lines); the start-up
  // fills its texts and settings and makes its engine context ready, "Save settings" updates its
  // port, baud and device. Transfers must not run before startUp() returned true.
  tmx::ecr::EcrSession* session() const;

  // XTab1's active tab index (0-5). Setting it runs the tab change (guard and availability).
  int currentTab() const;
  void setCurrentTab(int tab);
  QTabWidget* tabs() const;

  // The pages: the table editor of tab 0-2 or of a table kind (null otherwise), the pages of
  // tabs 3, 4 and 5.
  TableEditorPage* editorPage(int tab) const;
  TableEditorPage* editorPage(tmx::TableKind kind) const;
  MessageIconPage* messageIconPage() const;
  HeaderFooterPage* headerFooterPage() const;
  SettingsPage* settingsPage() const;

  // A command button below the tabs.
  ZelDBButton* button(Command command) const;
  // The commands the window composes: the transfers and exchanges, "Undo last import/upload".
  TransferCommands& transfers() const;
  UndoCommand& undo() const;

  // Download and Upload together: a transfer disables both for its run and enables them after.
  void setTransferButtonsEnabled(bool enabled);
  bool transferRunning() const;

  // Before an operation takes the boxes away from unsaved edits (a transfer, an exchange, a
  // pack, a client load, Exit): asks Save / Discard / Cancel for each editor with edits. False:
  // the operator chose Cancel, or a Save was refused; the operation must not start.
  bool settlePendingEdits();
  // The table of tab 0, 1 or 2 (none for the other tabs): the one place a tab maps to a kind.
  static std::optional<tmx::TableKind> kindOfTab(int tab);
  // The core changed or replaced a table behind its editor (an upload, import, client load or
  // restore): the editor's list, boxes, record number and "Deleted" box are read from the table
  // again. The one reload; raised through tmx::SetTableChangedListener.
  void tableReplaced(tmx::TableKind kind);

  // The UiPort through which the window and the core reach the operator. Form1 owns the port
  // installed with setUiPort; uiPort() forwards to whichever is installed, so a reference to it
  // stays good when the port is replaced (tests put a scripted one in).
  tmx::UiPort& uiPort() const;
  void setUiPort(std::unique_ptr<tmx::UiPort> port);

 protected:
  void closeEvent(QCloseEvent* event) override;

 signals:
  // The start-up has passed the login and opened the navigators; session() is ready.
  void started();
  // After every tab change, once the guard and the availability of the new tab were applied.
  void tabChanged(int tab);

 private:
  struct Impl;
  std::unique_ptr<Impl> d;
};

}  // namespace tmx::ui
