// The working-table rewriter: "make this table hold these records". The one owner of every
// operation that replaces a working table's records (the register upload, the text and dBase
// imports, the client load), so each rule below holds in one place:
//
//  - Before the first record is touched: the folder must be writable and hold room for a copy;
//    the copy is taken (db/backup, see backups.h) and a marker left that names the operation.
//  - Record k is written with new content through Start(k) ... Put(): a record written with new
//    content is live, whatever deletion mark it carried.
//  - A record the operation could not read is not touched; where the table is shorter, a blank
//    record marked deleted keeps later record numbers equal to their index (Skip).
//  - Surplus records (after the last one written) go only when the whole operation succeeded
//    (Finish with removeSurplus). A cancel or failed reads keep them (Finish without).
//  - The first engine error stops the operation: the copy is put back and the error is reported
//    once, with its cause (Fail). A rewrite neither finished nor failed puts the copy back too.
//  - The change states of the records are realigned with the table afterwards: a written record
//    is unchanged (it holds what the operation brought), a record carrying the deletion mark is
//    deleted, slots past the end are cleared.
//  - Our own rebuild of the index after our own shrink is not reported as damage.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/result.h"
#include "app/uiport.h"
#include "data/backups.h"
#include "data/record_state.h"
#include "data/table_kind.h"
#include "tables/table_store.h"

namespace tmx {

// The one notification that a working table was changed or replaced behind the editors that
// show it: raised once per operation (a rewrite that changed anything, whether it completed,
// stopped or was put back; a restored copy). The window reloads its editor from the table; with
// no listener nothing happens.
using TableChangedListener = std::function<void(TableKind)>;
void SetTableChangedListener(TableChangedListener listener);
void NotifyTableChanged(TableKind kind);

class TableRewrite {
 public:
  // operation: the word in the copy's name and the messages ("upload", "import", "client-load").
  // states: the table's change states to realign, or null.
  TableRewrite(CODE4& c4, UiPort& ui, TableKind kind, std::string operation,
               RecordState* states = nullptr);
  ~TableRewrite();
  TableRewrite(const TableRewrite&) = delete;
  TableRewrite& operator=(const TableRewrite&) = delete;

  // Checks, takes the copy, leaves the marker, opens the table and locks it against other
  // processes for the whole operation (waiting while another process rewrites it); appended
  // records are indexed once, when Finish commits. False, reported once through the UiPort,
  // when anything fails: nothing changed.
  bool Begin();

  // The working table's field of that name (null when it has none: Begin checks the kind's).
  FIELD4* field(const char* name) const;
  const std::vector<FIELD4*>& fields() const { return fields_; }  // in the kind's field order
  long count();                                                   // records in the table now

  // Record k gets new content: Start positions the record buffer (the existing record k, or a
  // new blank record when the table is shorter), the caller assigns fields, Put writes it.
  // False on an engine error (the caller then calls Fail).
  // blank: the new content replaces the whole record (fields it does not set are blank); else
  // fields it does not set keep what record k held.
  bool Start(long k, bool blank = false);
  // deleted: the new content carries the deletion mark of its source (a client's record).
  bool Put(bool deleted = false);
  // Nothing was read for record k: the table keeps record k as it is; a table shorter than k
  // gets blank records marked deleted up to k.
  bool Skip(long k);

  // Removes every record carrying the deletion mark; the live records keep their order and
  // their change states move with them. False on an engine error (the caller then calls Fail).
  bool Pack();

  // The operation ended without an engine error: removeSurplus removes every record after
  // `last` (only when the whole operation succeeded); the index is rebuilt when it was left
  // aside; the states are realigned; the marker goes. False (after Fail) on an engine error.
  bool Finish(long last, bool removeSurplus);
  // The operation failed: undoes it under the table's lock (or, where that cannot be, puts the
  // copy back), closes the table and reports once: `what`, the first engine error if any, and
  // that the table is as it was.
  void Fail(const std::string& what);
  // Puts the copy back after a later step of a larger operation failed (a client load whose
  // next table failed); silent. Only after Finish.
  Result Undo();

  // The first engine report of this rewrite ("" when none).
  const std::string& engineError() const { return firstError_; }
  bool engineFailed() const { return !firstError_.empty(); }
  const TableBackup& copy() const { return copy_; }
  TableKind kind() const { return kind_; }

 private:
  void Close();
  void Realign();

  CODE4& c4_;
  UiPort& ui_;
  TableKind kind_;
  std::string operation_;
  RecordState* states_;
  TableBackup copy_;
  bool copied_ = false;
  bool finished_ = false;
  bool failed_ = false;
  bool batch_ = false;  // the table store's batch is open on d_
  bool appending_ = false;
  bool ignoreIndexRebuild_ = false;
  DATA4* d_ = nullptr;
  std::vector<FIELD4*> fields_;
  std::vector<bool> written_;  // by record number
  std::string firstError_;
  TableErrorHandler previous_;
  bool capturing_ = false;
};

// "Remove deleted records" of one working table: when it holds records marked deleted, a copy
// is taken first (operation "pack", see backups.h), then they are removed and the change states
// move with the live records. A table with none is left alone (no copy). A failure is told once
// through the UiPort and leaves the table as it was.
Result PackWorkingTable(CODE4& c4, UiPort& ui, TableKind kind, RecordState* states = nullptr);

}  // namespace tmx
