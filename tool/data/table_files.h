// The tool's three working tables under ProgramFolder/db, their reference copies in db/ref and
// the start-up check that restores missing files from them.
//
//   db/plus.dbf, db/plus.cdx       items        (tag "TAGCODE" on PLUCODE)
//   db/dpts.dbf, db/dpts.cdx       departments  (tag "TAGCODE" on CODE)
//   db/clerks.dbf, db/clerks.cdx   clerks       (tag "TAGCODE" on CODE)
//   db/ref/...                     empty reference copies of the six files, and the DBF export
//                                  templates explus.dbf and exdpts.dbf; never written by the tool
//   db/NAME/...                    one client folder: a saved copy of the three tables
#pragma once

#include <array>
#include <string>

#include "app/uiport.h"
#include "data/table_kind.h"

namespace tmx {

// The working table's path as the engine opens it: ProgramFolder + "db/plus" and so on.
std::string WorkingTablePath(TableKind kind);

// A table engine report (lines with CR LF between) on one line, its lines joined by " - ".
std::string OneLine(const std::string& report);

// The six working files in the order the start-up check handles them.
extern const std::array<const char*, 6> kWorkingFiles;

// For each of the six working files missing from db (names matched without regard to case),
// copies the reference file of the same name from db/ref. A file that cannot be restored (no
// reference copy, a failed copy) is reported through ui, naming the file; the others are still
// handled. Returns true when all six files exist afterwards.
bool CheckTableFiles(UiPort& ui);

// The start-up's look at the working tables (both faces): CheckTableFiles, then the offer of an
// interrupted operation's copy (OfferInterruptedCopies).
void CheckWorkingTables(UiPort& ui);

}  // namespace tmx
