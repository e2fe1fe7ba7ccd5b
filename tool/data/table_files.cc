#include "data/table_files.h"

#include "app/catalogue.h"
#include "app/codepage.h"
#include "app/program_folder.h"

namespace tmx {
namespace {

constexpr TableLayout kLayouts[3] = {
    {TableKind::Items,
     "plus",
     {"PLUCODE", "DESCR", "DPT", "BONUS", "PRICE", "LIMPRICE", "STOCK", "FLAG", "PRICE2", "MODIF"},
     10,
     115,
     118},
    {TableKind::Departments,
     "dpts",
     {"CODE", "DESCR", "VATCODE", "PRICE", "LIMPRC", "FLAG", "PRICE2", "MODIF", nullptr},
     8,
     116,
     119},
    {TableKind::Clerks, "clerks", {"CODE", "DESCR", "PASS", "FLAG", nullptr}, 4, 117, 120},
};

}  // namespace

const std::array<const char*, 6> kWorkingFiles = {"plus.dbf",  "plus.cdx",   "dpts.dbf",
                                                  "dpts.cdx",  "clerks.dbf", "clerks.cdx"};

const TableLayout& Layout(TableKind kind) { return kLayouts[static_cast<int>(kind)]; }

std::string WorkingTablePath(TableKind kind) {
  return WithSlash(ProgramFolder) + "db/" + Layout(kind).name;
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
    else if (!CopyFile(source, db + name, &error))
      error = db + name + " is missing and could not be restored: " + error;
    else
      continue;
    problems += (problems.empty() ? "" : "\n") + error;
  }
  if (!problems.empty()) ui.message(Utf8ToCp1250(problems), kApplicationTitle);
  return problems.empty();
}

}  // namespace tmx
