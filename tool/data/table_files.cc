#include "data/table_files.h"

#include "app/catalogue.h"
#include "app/codepage.h"
#include "app/program_folder.h"
#include "data/backups.h"

namespace tmx {
const std::array<const char*, 6> kWorkingFiles = {"plus.dbf", "plus.cdx",   "dpts.dbf",
                                                  "dpts.cdx", "clerks.dbf", "clerks.cdx"};

std::string WorkingTablePath(TableKind kind) {
  return WithSlash(ProgramFolder) + "db/" + Layout(kind).name;
}

std::string OneLine(const std::string& report) {
  std::string out;
  for (char c : report) {
    if (c == '\r') continue;
    out += c == '\n' ? std::string(" - ") : std::string(1, c);
  }
  return out;
}

bool CheckTableFiles(UiPort& ui) {
  const std::string db = WithSlash(ProgramFolder) + "db/";
  const std::string ref = db + "ref/";
  std::string problems;
  for (const char* name : kWorkingFiles) {
    if (!FindNoCase(db, name).empty()) continue;
    std::string source = FindNoCase(ref, name);
    std::string error;
    if (source.empty())
      error = db + name + " is missing and db/ref holds no copy of it";
    else if (const Result copied = CopyFile(source, db + name); !copied)
      error =
          db + name + " is missing and could not be restored: " + Cp1250ToUtf8(copied.message());
    else
      continue;
    problems += (problems.empty() ? "" : "\n") + error;
  }
  if (!problems.empty()) ui.message(Utf8ToCp1250(problems), kApplicationTitle);
  return problems.empty();
}

void CheckWorkingTables(UiPort& ui) {
  CheckTableFiles(ui);
  // An upload, import or load killed half-way left its marker: say so and offer the copy.
  OfferInterruptedCopies(ui);
}

}  // namespace tmx
