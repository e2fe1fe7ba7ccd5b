// A writer killed at chosen points of appends, writes and a pack: the table opens afterwards
// with every committed record, and its index agrees with the records.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <sstream>

#include "cdx.h"
#include "crash_point.h"
#include "testutil.h"

namespace tables::test {
namespace {

const char* gPoint = nullptr;
int gHits = 0;

void killAtPoint(const char* point) {
  if (std::strcmp(point, gPoint) == 0 && --gHits == 0) raise(SIGKILL);
}

// The child's work. After each operation returns it reports it on `out`, so the parent knows
// what was committed: "A code", "W rec code", "D rec", "P".
void writer(const std::string& path, int out) {
  auto say = [out](const std::string& s) {
    std::string l = s + "\n";
    if (write(out, l.data(), l.size()) < 0) _exit(3);
  };
  CODE4 c4;
  code4init(&c4);
  code4errorHandler(&c4, [](const std::string&, const std::string& text) {
    fprintf(stderr, "%s\n", text.c_str());
    _exit(4);
  });
  DATA4* d = d4open(&c4, path.c_str());
  if (!d) _exit(5);
  for (int i = 0; i < 200; ++i) {
    std::string code = "A" + std::to_string((i * 37) % 200);
    appendItem(d, code, "appended");
    say("A " + code);
  }
  for (long r = 3; r <= 200; r += 7) {
    d4go(d, r);
    std::string code = "W" + std::to_string(r);
    f4assign(d4field(d, "CODE"), code.c_str());
    d4write(d, -1);
    say("W " + std::to_string(r) + " " + code);
  }
  for (long r = 2; r <= 200; r += 3) {
    d4go(d, r);
    d4delete(d);
    say("D " + std::to_string(r));
  }
  d4pack(d);
  say("P");
  for (int i = 0; i < 50; ++i) {
    std::string code = "Z" + std::to_string(i);
    appendItem(d, code, "after pack");
    say("A " + code);
  }
  d4close(d);
  code4initUndo(&c4);
  _exit(0);
}

TEST(CrashTest, KilledWriterLosesNoCommittedRecordAndTheIndexAgrees) {
  struct Case {
    const char* point;
    int hit;
  } cases[] = {
      {"append:record", 1},    {"append:record", 120},    {"append:counted", 60},
      {"cdx:node-written", 1}, {"cdx:node-written", 150},  // in the middle of writing nodes
      {"write:record", 5},     {"pack:written", 1},       {"pack:renamed", 1},
      {"rebuild:written", 1},  {"append:record", 230},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.point) + " #" + std::to_string(c.hit));
    ScratchDir dir;
    std::string path = dir / "items";
    {
      Context ctx;
      DATA4* d = createItems(&ctx.c4, path);
      d4close(d);
    }
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      close(fds[0]);
      gPoint = c.point;
      gHits = c.hit;
      crashHook = killAtPoint;
      writer(path, fds[1]);
    }
    close(fds[1]);
    std::string log;
    char buf[4096];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) log.append(buf, size_t(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
        << "the writer was not killed: " << status;

    // Replay what was committed: the records the table must hold, in order.
    std::vector<std::pair<std::string, bool>> model;  // code, deleted
    std::istringstream in(log);
    for (std::string op; in >> op;) {
      if (op == "A") {
        std::string code;
        in >> code;
        model.emplace_back(code, false);
      } else if (op == "W") {
        long r;
        std::string code;
        in >> r >> code;
        model[size_t(r - 1)].first = code;
      } else if (op == "D") {
        long r;
        in >> r;
        model[size_t(r - 1)].second = true;
      } else if (op == "P") {
        std::erase_if(model, [](auto& m) { return m.second; });
      }
    }

    Context ctx;
    DATA4* d = d4open(&ctx.c4, path.c_str());
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(ctx.reports.empty()) << ctx.reports.front();
    long n = d4recCount(d);
    // At most the one operation in flight may have gone further than the log says.
    std::vector<std::string> codes;
    for (long r = 1; r <= n; ++r) {
      ASSERT_EQ(d4go(d, r), 0);
      codes.push_back(fieldText(d, "CODE"));
    }
    std::string point = c.point;
    bool packInFlight = log.find("P\n") == std::string::npos &&
                        (point.rfind("pack", 0) == 0 || point.rfind("rebuild", 0) == 0);
    if (!packInFlight) {
      ASSERT_GE(codes.size(), model.size());
      ASSERT_LE(codes.size(), model.size() + 1);
      for (size_t i = 0; i < model.size(); ++i) {
        // The write in flight may have reached its record.
        if (codes[i] != model[i].first) {
          EXPECT_EQ(point, "write:record") << "record " << i + 1;
        }
      }
    } else {
      // Killed inside the pack: either the whole old table or the whole packed one.
      size_t live =
          size_t(std::count_if(model.begin(), model.end(), [](auto& m) { return !m.second; }));
      EXPECT_TRUE(codes.size() == model.size() || codes.size() == live) << codes.size();
    }
    // The index holds exactly the records' keys.
    std::vector<std::pair<std::string, long>> want;
    for (size_t i = 0; i < codes.size(); ++i) want.emplace_back(codes[i], long(i + 1));
    std::sort(want.begin(), want.end());
    EXPECT_EQ(walkTag(d), want);
    d4close(d);
    std::string why;
    auto cdx = CdxFile::open(path + ".cdx");
    EXPECT_EQ(cdx->checkTree(0, uint32_t(codes.size()), &why), long(codes.size())) << why;
  }
}

// Runs `work` in a child process that is killed at the hit-th pass of `point`.
void killedAt(const char* point, int hit, const std::function<void(CODE4*)>& work) {
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    gPoint = point;
    gHits = hit;
    crashHook = killAtPoint;
    CODE4 c4;
    code4init(&c4);
    work(&c4);
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status)) << "not killed: " << status;
}

// An item table at path holding records with the codes prefix0, prefix1, ...
void makeItems(const std::string& path, const std::string& prefix, int count) {
  Context ctx;
  DATA4* d = createItems(&ctx.c4, path);
  for (int i = 0; i < count; ++i) appendItem(d, prefix + std::to_string(i), "x");
  d4close(d);
}

// The table holds exactly these codes, the index agreeing; it opens without a report, or with
// one saying that the index was rebuilt when `rebuilt`.
void expectCodes(const std::string& path, const std::vector<std::string>& codes,
                 bool rebuilt = false) {
  Context ctx;
  DATA4* d = d4open(&ctx.c4, path.c_str());
  ASSERT_NE(d, nullptr);
  std::vector<std::string> held;
  for (long r = 1; r <= d4recCount(d); ++r) {
    ASSERT_EQ(d4go(d, r), 0);
    held.push_back(fieldText(d, "CODE"));
  }
  EXPECT_EQ(held, codes);
  std::vector<std::pair<std::string, long>> want;
  for (size_t i = 0; i < codes.size(); ++i) want.emplace_back(codes[i], long(i + 1));
  std::sort(want.begin(), want.end());
  EXPECT_EQ(walkTag(d), want);
  d4close(d);
  if (rebuilt) {
    ASSERT_EQ(ctx.reports.size(), 1u);
    EXPECT_NE(ctx.reports[0].find("the index was rebuilt"), std::string::npos) << ctx.reports[0];
  } else {
    EXPECT_TRUE(ctx.reports.empty()) << ctx.reports.front();
  }
}

std::vector<std::string> codes(const std::string& prefix, int count) {
  std::vector<std::string> v;
  for (int i = 0; i < count; ++i) v.push_back(prefix + std::to_string(i));
  return v;
}

// A batch killed before its commit leaves the table as it was before the batch; one killed
// during the commit, after the count, leaves every record of the batch with a sound index.
TEST(CrashTest, KilledBatchLeavesTheTableBeforeOrAfterTheWholeBatch) {
  const struct {
    const char* point;
    int hit;
    bool committed;  // the table afterwards: the 20 old records, and the 300 new ones too
  } cases[] = {
      {"append:record", 150, false}, {"batch:records", 1, false}, {"batch:counted", 1, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.point);
    ScratchDir dir;
    const std::string path = dir / "items";
    makeItems(path, "old", 20);
    killedAt(c.point, c.hit, [&](CODE4* c4) {
      DATA4* d = d4open(c4, path.c_str());
      d4batchBegin(d);
      for (int i = 0; i < 300; ++i) appendItem(d, "new" + std::to_string(i), "batch");
      d4batchCommit(d);
    });
    std::vector<std::string> want = codes("old", 20);
    if (c.committed) {
      const std::vector<std::string> added = codes("new", 300);
      want.insert(want.end(), added.begin(), added.end());
    }
    expectCodes(path, want);
  }
}

// A copy put in place of a table (d4replace) and killed part-way leaves the old table or the
// copy, each whole, with an index that agrees with its records (the old index left beside the
// copy's data is rebuilt at the next opening).
TEST(CrashTest, KilledReplaceLeavesTheOldTableOrTheCopyWhole) {
  const struct {
    const char* point;
    bool replaced;
  } cases[] = {{"replace:written", false}, {"replace:data", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.point);
    ScratchDir dir;
    const std::string path = dir / "items", copy = dir / "copy";
    makeItems(path, "old", 20);
    makeItems(copy, "copy", 5);
    killedAt(c.point, 1, [&](CODE4* c4) { d4replace(c4, path.c_str(), copy.c_str()); });
    // Killed between the two files, the old index stands beside the copy's data: it is found
    // out and rebuilt from the data.
    expectCodes(path, c.replaced ? codes("copy", 5) : codes("old", 20), c.replaced);
  }
}

TEST(BatchTest, CommittedBatchEqualsOneByOneAndAbandonedOneLeavesNothing) {
  ScratchDir dir;
  Context ctx;
  std::string path = dir / "items";
  DATA4* d = createItems(&ctx.c4, path);
  appendItem(d, "first", "x");
  ASSERT_EQ(d4batchBegin(d), 0);
  for (int i = 0; i < 50; ++i) appendItem(d, "b" + std::to_string(i), "batch");
  d4go(d, 1);
  f4assign(d4field(d, "CODE"), "renamed");
  d4write(d, -1);
  ASSERT_EQ(d4batchCommit(d), 0);
  EXPECT_EQ(d4recCount(d), 51);
  d4tagSelect(d, d4tag(d, "TAGCODE"));
  EXPECT_EQ(d4seek(d, "b49"), 0);
  EXPECT_EQ(d4seek(d, "renamed"), 0);
  EXPECT_EQ(d4recNo(d), 1);
  // An abandoned batch is undone whole: appends, writes and deletions, file bytes included.
  const std::vector<char> committed = readFile(path + ".dbf");
  ASSERT_EQ(d4batchBegin(d), 0);
  for (int i = 0; i < 10; ++i) appendItem(d, "gone" + std::to_string(i), "batch");
  d4go(d, 1);
  f4assign(d4field(d, "CODE"), "overwritten");
  d4write(d, -1);
  d4go(d, 2);
  d4delete(d);
  f4assign(d4field(d, "NAME"), "changed twice");
  d4write(d, -1);
  EXPECT_EQ(d4batchAbandon(d), 0);
  EXPECT_EQ(d4batchAbandon(d), -1) << "no batch is open any more";
  EXPECT_EQ(d4recCount(d), 51);
  EXPECT_NE(d4seek(d, "gone"), 0);
  EXPECT_NE(d4seek(d, "overwritten"), 0);
  EXPECT_EQ(d4seek(d, "renamed"), 0);
  EXPECT_EQ(d4recNo(d), 1);
  d4go(d, 2);
  EXPECT_FALSE(d4deleted(d));
  EXPECT_EQ(fieldText(d, "NAME"), "batch");
  EXPECT_EQ(readFile(path + ".dbf"), committed);
  // A whole rewrite in one batch: records replaced and appended, the surplus deleted, a pack.
  ASSERT_EQ(d4batchBegin(d), 0);
  for (long r = 1; r <= 60; ++r) {
    std::string code = "r" + std::to_string(r);
    if (r <= 51) {
      d4go(d, r);
      f4assign(d4field(d, "CODE"), code.c_str());
      d4write(d, -1);
    } else {
      appendItem(d, code, "new");
    }
  }
  for (long r = 41; r <= 60; ++r) {
    d4go(d, r);
    d4delete(d);
  }
  d4pack(d);
  appendItem(d, "after", "pack");
  ASSERT_EQ(d4batchCommit(d), 0);
  EXPECT_EQ(d4recCount(d), 41);
  // A pack cannot be undone: abandoning a batch that packed says so.
  ASSERT_EQ(d4batchBegin(d), 0);
  d4pack(d);
  EXPECT_NE(d4batchAbandon(d), 0);
  d4close(d);
  d = d4open(&ctx.c4, path.c_str());
  std::vector<std::pair<std::string, long>> want{{"after", 41}};
  for (long r = 1; r <= 40; ++r) want.emplace_back("r" + std::to_string(r), r);
  std::sort(want.begin(), want.end());
  EXPECT_EQ(walkTag(d), want);
  d4close(d);
  EXPECT_TRUE(ctx.reports.empty()) << ctx.reports.front();
}

}  // namespace
}  // namespace tables::test
