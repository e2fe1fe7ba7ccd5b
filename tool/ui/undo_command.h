// "Undo last import/upload" (the button UndoReplace below the tabs), over the core's
// ReplacementUndo. An operation that may replace tables (an import, an upload, a client load) is
// bracketed by begin() and end(replaced: it changed its tables); a download of a table withdraws
// that table's undo (tableSent). The button is enabled on a tab whose table the last such
// operation replaced, while no transfer runs; a click asks, then puts the tables and their change
// states back and the editors read them again.
#pragma once

#include <QObject>
#include <string>
#include <vector>

#include "data/replacement_undo.h"
#include "data/table_kind.h"

class QWidget;

namespace tmx::ui {

class Form1;
class ZelDBButton;

class UndoCommand : public QObject {
  Q_OBJECT
 public:
  // The button is made a child of buttonParent; the window places it.
  UndoCommand(Form1& form, QWidget* buttonParent);

  ZelDBButton* button() const { return button_; }

  void begin(const std::string& operation, std::vector<tmx::TableKind> kinds);
  void end(bool replaced);
  void tableSent(tmx::TableKind kind);
  // The click: asks, then puts back.
  void run();
  // The button's availability for the tab shown now.
  void refresh();

 private:
  Form1& form_;
  ZelDBButton* button_;
  tmx::ReplacementUndo undo_;
};

}  // namespace tmx::ui
