// "restore items|departments|clerks [--list | N]": puts back a copy of a working table that an
// upload, import or client load took before it changed the table.
#include <cstdlib>

#include "app/codepage.h"
#include "cli/command.h"
#include "data/backups.h"
#include "data/table_kind.h"

namespace tmx::cli {
namespace {

int RunRestore(Context& ctx, const Args& args) {
  std::optional<TableKind> kind = KindFromWord(args.positionals[0]);
  if (!kind) {
    ctx.error("restore takes items, departments or clerks, not '" + args.positionals[0] + "'");
    return kExitUsage;
  }
  const TableLayout& l = Layout(*kind);
  const std::vector<TableBackup> copies = ListBackups(*kind);
  if (args.has("--list")) {
    if (copies.empty()) ctx.print(std::string("There is no copy of the ") + l.noun + ".");
    for (size_t i = 0; i < copies.size(); ++i)
      ctx.print(std::to_string(i + 1) + "  " + copies[i].time + "  before " + copies[i].operation +
                "  " + Utf8ToCp1250(copies[i].stem) + ".dbf");
    return kExitOk;
  }
  int n = 1;
  if (args.positionals.size() > 1) {
    char* end = nullptr;
    long v = std::strtol(args.positionals[1].c_str(), &end, 10);
    if (args.positionals[1].empty() || *end || v < 1 || v > kBackupsKept) {
      ctx.error("N is the number of a copy as --list shows it: 1 (the newest) to " +
                std::to_string(kBackupsKept));
      return kExitUsage;
    }
    n = static_cast<int>(v);
  }
  if (const Result restored = RestoreBackup(*kind, n); !restored) {
    ctx.error(restored.message() + " The " + l.noun + " was not changed.");
    return kExitFailed;
  }
  const TableBackup& put = copies[static_cast<size_t>(n) - 1];
  ctx.print("The " + std::string(l.noun) + " is back as it was on " + put.time + " before the " +
            put.operation + ". (Its state before this restore is copy 1 now.)");
  return kExitOk;
}

const bool registered = RegisterSubcommand({
    .name = "restore",
    .synopsis = "items|departments|clerks [N]",
    .summary = "put back a copy of a working table taken before an upload, import or load",
    .help = "Every upload, import and client load first keeps a copy of the table it changes\n"
            "in db/backup (the last five per table). --list shows them, newest first; N (default\n"
            "1, the newest) puts that copy back. The table as it is before the restore is kept\n"
            "as a copy too, so a restore can be undone the same way.",
    .options = {{"--list", "", "list the copies instead of restoring one"}},
    .minArgs = 1,
    .maxArgs = 2,
    .run = RunRestore,
});

}  // namespace
}  // namespace tmx::cli
