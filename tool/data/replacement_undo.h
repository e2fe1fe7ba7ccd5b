// The undo of the last operation of this run that replaced working tables (an import, an upload,
// a client load): the copy that operation took of each table before it touched it, and the
// tables' change states as they were then. Undoing puts both back, so the table holds the old
// records again and "download only the modified" sends what it would have sent before.
//
// Edits saved since the operation go with the undo (the question says so). A download of a table
// since the operation withdraws that table's undo: the register then holds the new records, and
// the old change states would no longer describe the difference.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/result.h"
#include "data/backups.h"
#include "data/record_state.h"
#include "data/table_kind.h"

namespace tmx {

class ReplacementUndo {
 public:
  // Before an operation that may replace the tables of `kinds` ("import", "upload",
  // "client-load", the word the rewrite gives its copies): notes the newest copy of each table
  // and its change states (states may be null: none are kept).
  void Prepare(const std::string& operation, std::vector<TableKind> kinds, RecordStates* states);
  // After it. replaced: the operation changed its tables (it completed, or was stopped part-way
  // with what it wrote kept). The tables it took a new copy of become the undo; when it replaced
  // nothing, an earlier undo stays as it was.
  void Complete(bool replaced);
  // The table was sent to the register: its undo goes.
  void Withdraw(TableKind kind);

  bool Offers(TableKind kind) const;
  bool empty() const { return tables_.empty(); }
  const std::string& operation() const { return operation_; }
  // The tables the undo puts back, in the operation's order.
  std::vector<TableKind> kinds() const;
  // When the copy was taken: "2026-12-13 04:05:12".
  std::string time() const { return tables_.empty() ? std::string() : tables_.front().copy.time; }

  // What the person is asked before the undo (UTF-8), the tables named in the operation's order:
  // "Put back the item table as it was before the import of 2026-12-13 04:05:12? Changes saved
  // since then are lost; the table as it is now is kept as a copy." Empty when nothing is offered.
  std::string Question() const;
  // What the undo did, said after it succeeded (ask before: Undo spends the undo):
  // "The item table is back as before the import."
  std::string DoneText() const;

  // Puts each table's copy back (RestoreBackup: the table as it is now is kept as a copy too)
  // and its change states. release(kind) is called first for each table: the caller closes its
  // handles on it. A failure names the table that could not be put back: the tables before it
  // are back, that one and the ones after it are as they were. The undo is spent either way.
  Result Undo(const std::function<void(TableKind)>& release);

 private:
  struct Table {
    TableKind kind;
    TableBackup copy;
    std::optional<RecordState> states;
  };
  struct Pending {
    TableKind kind;
    std::string newestBefore;
    std::optional<RecordState> states;
  };
  std::string operation_;
  std::vector<Table> tables_;
  std::string preparing_;
  std::vector<Pending> pending_;
  RecordStates* states_ = nullptr;
  RecordStates* preparedStates_ = nullptr;
};

}  // namespace tmx
