// Putting a working table's copy back (a restore, the window's undo, the start-up's offer after
// an interrupted rewrite) under the table's lock: another process holding the table is waited
// for and sees only the old table meanwhile; then the copy replaces the table whole.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "app/catalogue.h"
#include "data/backups.h"
#include "data/replacement_undo.h"
#include "data/table_rewrite.h"
#include "data/testing/table_rows.h"
#include "testutil.h"
#include "working_folder.h"

namespace tmx {
namespace {

using testing::FakeUiPort;
using testing::WorkingFolder;

const std::vector<std::string> kOld = {"1001|COLA|2|1.25|1.50|2.00|10.000|F1|1.80|A",
                                       "1002|TEA|3|0.50|2.50|3.00|5.000|F2|2.80|B"};
const std::vector<std::string> kNew = {"1001|NEW COLA|2|1.25|1.50|2.00|10.000|F1|1.80|A",
                                       "1002|TEA|3|0.50|2.50|3.00|5.000|F2|2.80|B"};

// The codes the item table's tag finds, in tag order, as "code@record".
std::vector<std::string> TagWalk(CODE4& c4, const std::string& table) {
  std::vector<std::string> out;
  DATA4* d = d4open(&c4, table.c_str());
  if (!d) return {"<cannot open>"};
  d4tagSelect(d, d4tag(d, "TAGCODE"));
  for (d4top(d); !d4eof(d); d4skip(d, 1))
    out.push_back(testing::TrimRow(f4str(d4field(d, "PLUCODE"))) + "@" +
                  std::to_string(d4recNo(d)));
  d4close(d);
  return out;
}

// Another program holding the item table: a batch of the table store, begun before `held` is
// written to the pipe, and committed (after appending code 1003) once a byte comes back. What it
// read of the table meanwhile goes back through the pipe, one row a line.
pid_t HoldTheTable(const std::string& table, int toParent, int fromParent) {
  pid_t pid = fork();
  if (pid != 0) return pid;
  CODE4 c4;
  code4init(&c4);
  DATA4* d = d4open(&c4, table.c_str());
  if (!d || d4batchBegin(d) != 0) _exit(3);
  if (write(toParent, "H", 1) != 1) _exit(4);
  char go = 0;
  if (read(fromParent, &go, 1) != 1) _exit(5);
  std::string seen;
  for (const std::string& row : testing::ReadRows(c4, table)) seen += row + "\n";
  d4appendStart(d, 0);
  f4assign(d4field(d, "PLUCODE"), "1003");
  f4assign(d4field(d, "DESCR"), "LATE");
  d4append(d);
  if (d4batchCommit(d) != 0) _exit(6);
  d4close(d);
  if (write(toParent, seen.data(), seen.size()) != static_cast<ssize_t>(seen.size())) _exit(7);
  _exit(0);
}

TEST(PutBack, WaitsForAnotherProcessHoldingTheTableThenReplacesItWhole) {
  Catalogue().FillDefaultTexts();
  struct Case {
    const char* name;
    // Given the undo prepared around the import, puts the import's copy back.
    std::function<Result(ReplacementUndo&, FakeUiPort&)> putBack;
    // What the copy of the table taken by the put-back itself holds (empty: it takes none).
    std::vector<std::string> keptFirst;
    bool interrupted;  // the import left its marker, as when it was killed
  };
  const std::vector<std::string> late = {kNew[0], kNew[1], "1003|LATE||||||||"};
  const Case cases[] = {
      {"restore", [](ReplacementUndo&, FakeUiPort&) { return RestoreBackup(TableKind::Items, 1); },
       late, false},
      {"window undo", [](ReplacementUndo& undo, FakeUiPort&) { return undo.Undo(nullptr); }, late,
       false},
      {"start-up offer",
       [](ReplacementUndo&, FakeUiPort& ui) {
         ui.askAnswers = {true};
         return OfferInterruptedCopies(ui) == 1 ? Result::Ok() : Result::Failure("not put back");
       },
       {},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WorkingFolder w;
    FakeUiPort ui;
    const std::string table = w.path() + "db/plus";
    ASSERT_TRUE(testing::FillRows(w.c4, table, kOld));
    ReplacementUndo undo;
    undo.Prepare("import", {TableKind::Items}, nullptr);
    {
      TableRewrite r(w.c4, ui, TableKind::Items, "import");
      ASSERT_TRUE(r.Begin());
      ASSERT_TRUE(r.Start(1));
      f4assign(r.field("DESCR"), "NEW COLA");
      ASSERT_TRUE(r.Put());
      ASSERT_TRUE(r.Finish(2, true));
    }
    undo.Complete(true);
    const std::vector<TableBackup> copies = ListBackups(TableKind::Items);
    ASSERT_EQ(copies.size(), 1u);
    if (c.interrupted) {
      ASSERT_TRUE(WriteRewriteMarker(TableKind::Items, copies[0]).ok());
    }
    ASSERT_EQ(testing::ReadRows(w.c4, table), kNew);

    int up[2], down[2];
    ASSERT_EQ(pipe(up), 0);
    ASSERT_EQ(pipe(down), 0);
    const pid_t holder = HoldTheTable(table, up[1], down[0]);
    ASSERT_GT(holder, 0);
    close(up[1]);
    close(down[0]);
    char held = 0;
    ASSERT_EQ(read(up[0], &held, 1), 1);
    Result result = Result::Failure("did not run");
    std::thread putting([&] { result = c.putBack(undo, ui); });
    const bool waited = tables::test::waitForLockWaiter(table + ".dbf");
    EXPECT_TRUE(waited) << "the put-back did not wait for the table's lock";
    ASSERT_EQ(write(down[1], "G", 1), 1);
    std::string seen;
    char buf[512];
    for (ssize_t n; (n = read(up[0], buf, sizeof buf)) > 0;) seen.append(buf, size_t(n));
    putting.join();
    close(up[0]);
    close(down[1]);
    int status = 0;
    ASSERT_EQ(waitpid(holder, &status, 0), holder);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(seen, kNew[0] + "\n" + kNew[1] + "\n") << "the holder saw the old table whole";

    ASSERT_TRUE(result.ok()) << result.message();
    EXPECT_EQ(testing::ReadRows(w.c4, table), kOld);
    EXPECT_EQ(TagWalk(w.c4, table), (std::vector<std::string>{"1001@1", "1002@2"}));
    EXPECT_TRUE(InterruptedRewrites().empty());
    if (!c.keptFirst.empty()) {
      // The table as the holder left it is kept as a copy: the put-back itself can be undone.
      const std::vector<TableBackup> now = ListBackups(TableKind::Items);
      ASSERT_EQ(now.size(), 2u);
      EXPECT_EQ(now[0].operation, "restore");
      EXPECT_EQ(testing::ReadRows(w.c4, now[0].stem), c.keptFirst);
    }
    EXPECT_TRUE(w.engineErrors.empty()) << w.engineErrors.front();
  }
}

}  // namespace
}  // namespace tmx
