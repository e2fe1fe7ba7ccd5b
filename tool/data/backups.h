// Copies of the working tables taken before an operation replaces one, so that a failure puts
// the table back and the operator can undo an import of the wrong file.
//
//   db/backup/<table>-<YYYYMMDD>-<HHMMSS>-<operation>.dbf   the data file as it was
//   db/backup/<table>-<YYYYMMDD>-<HHMMSS>-<operation>.cdx   its index
//   db/backup/<table>.interrupted                           the marker of a running rewrite:
//                                                           line 1 operation, line 2 copy stem
//
// The last five copies per table are kept. A copy is written beside and renamed into place, so
// a copy that exists is whole. Putting a copy back goes through the table store under the
// table's lock (d4replace): another process using the table waits, then sees the old table or
// the copy whole, never a mixture; a kill meanwhile leaves one of them whole too.
//
// Failures are Results whose messages name the files and the system's reason, in Windows-1250
// like every Result message.
#pragma once

#include <string>
#include <vector>

#include "app/result.h"
#include "app/uiport.h"
#include "data/table_kind.h"

namespace tmx {

inline constexpr int kBackupsKept = 5;

struct TableBackup {
  std::string stem;       // full path without extension
  std::string time;       // "2026-12-13 04:05:12"
  std::string operation;  // "upload", "import", "client-load", "pack", "restore"
};

// The copies of a table, newest first.
std::vector<TableBackup> ListBackups(TableKind kind);

// Checks that db/ can be written and holds room for a copy of the table's files, then takes the
// copy and drops the oldest beyond kBackupsKept. A failure changed nothing.
Result TakeBackup(TableKind kind, const std::string& operation, TableBackup* taken);

// Puts the copy in place of the working table, under the table's lock (waiting while another
// process holds it). A failure leaves the table as it was. No handle of this process may hold a
// batch or a read on the table meanwhile.
Result PutBack(TableKind kind, const TableBackup& copy);

// The marker of a rewrite in progress: left before the first record is touched, removed when
// the rewrite completed or its copy was put back.
Result WriteRewriteMarker(TableKind kind, const TableBackup& copy);
void RemoveRewriteMarker(TableKind kind);

struct InterruptedRewrite {
  TableKind kind;
  TableBackup copy;
};
// The rewrites a killed process left unfinished.
std::vector<InterruptedRewrite> InterruptedRewrites();

// The start-up's look at the markers (window and batch mode): for each interrupted rewrite it
// says which operation on which table was interrupted and offers the copy taken before it.
// Yes puts the copy back; either way the marker goes (the copy stays for "restore").
// Returns the number of tables put back.
int OfferInterruptedCopies(UiPort& ui);

// "restore": puts copy n (1 = newest, as ListBackups numbers them) of a table back, after taking
// a copy of the table as it is now (operation "restore"), so the restore itself can be undone.
// The copy of the table as it is now is read under the table's shared lock, and the chosen copy
// put in place under its exclusive lock (PutBack). A failure leaves the table as it was. The
// caller's handles on the table must be closed.
Result RestoreBackup(TableKind kind, int n);

}  // namespace tmx
