// Several processes on one table: each sees the others' changes before it reads, seeks or
// writes; no key is lost or indexed twice; a pack under another process's open handle loses
// nothing of that process's work; a reader survives a writer killed in the middle of its work.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <map>
#include <set>
#include <sstream>

#include "cdx.h"
#include "testutil.h"

namespace tables::test {
namespace {

// A child's engine: any report ends it with status 4 and the report on standard error, but
// the refusal to write a record read before another process's pack, which is counted.
int gRefusedAfterPack = 0;
struct ChildEngine {
  CODE4 c4;
  ChildEngine() {
    code4init(&c4);
    code4errorHandler(&c4, [](const std::string&, const std::string& text) {
      if (text.find("the table was packed since it was read") != std::string::npos) {
        ++gRefusedAfterPack;
        return;
      }
      fprintf(stderr, "%s\n", text.c_str());
      _exit(4);
    });
  }
};

int waitChild(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

// The table's records read straight from the data file: (code, deleted) by record number.
std::vector<std::pair<std::string, bool>> rawCodes(const std::string& dbf) {
  auto b = readFile(dbf);
  auto u = [&](size_t at) { return static_cast<unsigned char>(b[at]); };
  uint32_t n = u(4) | u(5) << 8 | u(6) << 16 | uint32_t(u(7)) << 24;
  size_t head = u(8) | u(9) << 8, len = u(10) | u(11) << 8;
  std::vector<std::pair<std::string, bool>> v;
  for (uint32_t i = 0; i < n; ++i) {
    const char* r = b.data() + head + i * len;
    std::string code(r + 1, 13);
    code.erase(0, code.find_first_not_of(' '));
    code.erase(code.find_last_not_of(' ') + 1);
    v.emplace_back(code, r[0] == '*');
  }
  return v;
}

// Opens the table afresh and compares the whole tag with the records: one key per record, in
// order, each the record's code.
void expectIndexMatchesRecords(const std::string& path) {
  auto recs = rawCodes(path + ".dbf");
  std::vector<std::pair<std::string, long>> want;
  for (size_t i = 0; i < recs.size(); ++i) want.emplace_back(recs[i].first, long(i + 1));
  std::sort(want.begin(), want.end());
  // The tree itself, read as it is on disk, before an opening could repair anything.
  std::string why;
  auto cdx = CdxFile::open(path + ".cdx");
  EXPECT_EQ(cdx->checkTree(0, uint32_t(recs.size()), &why), long(recs.size())) << why;
  std::vector<std::pair<std::string, long>> onDisk;
  for (CdxCursor c = cdx->first(0); c.valid(); c = cdx->next(0, c)) {
    std::string k = cdx->keyAt(0, c);
    k.erase(k.find_last_not_of(' ') + 1);
    onDisk.emplace_back(k, long(cdx->recAt(0, c)));
  }
  EXPECT_EQ(onDisk, want);
  Context ctx;
  DATA4* d = d4open(&ctx.c4, path.c_str());
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(walkTag(d), want);
  d4close(d);
  EXPECT_TRUE(ctx.reports.empty()) << ctx.reports.front();
}

class SharedTest : public ::testing::Test {
 protected:
  ScratchDir dir;
  Context ctx;
  CODE4* c4 = &ctx.c4;
  std::string path = dir / "items";
};

TEST_F(SharedTest, AnOpenHandleSeesAnotherProcesssAppendsAndIndexesNothingTwice) {
  DATA4* d = createItems(c4, path);
  appendItem(d, "1", "one");
  d4tagSelect(d, d4tag(d, "TAGCODE"));
  EXPECT_EQ(d4seek(d, "1"), 0);  // the nodes are cached now
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ChildEngine e;
    DATA4* o = d4open(&e.c4, path.c_str());
    for (const char* code : {"20", "21", "22"}) appendItem(o, code, "theirs");
    d4close(o);
    _exit(0);
  }
  ASSERT_EQ(waitChild(pid), 0);
  for (const char* code : {"20", "21", "22"}) {
    EXPECT_EQ(d4seek(d, code), 0) << code;
    EXPECT_EQ(fieldText(d, "CODE"), code);
  }
  appendItem(d, "3", "ours");
  EXPECT_EQ(walkTag(d), (std::vector<std::pair<std::string, long>>{
                            {"1", 1}, {"20", 2}, {"21", 3}, {"22", 4}, {"3", 5}}));
  d4close(d);
  expectIndexMatchesRecords(path);
  EXPECT_TRUE(ctx.reports.empty()) << ctx.reports.front();
}

// A table held for reading is read in one state: another process's append waits until the hold
// ends, a change through another handle of this process is refused, and reads in record order
// still see this process's own writes made before the hold.
TEST_F(SharedTest, AReadHoldKeepsOtherProcessesChangesOut) {
  DATA4* d = createItems(c4, path);
  for (const char* code : {"1", "2", "3"}) appendItem(d, code, "before");
  d4go(d, 2);
  f4assign(d4field(d, "NAME"), "rewritten");
  d4write(d, -1);
  ASSERT_EQ(d4readBegin(d), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ChildEngine e;
    DATA4* o = d4open(&e.c4, path.c_str());
    appendItem(o, "4", "theirs");
    d4close(o);
    _exit(0);
  }
  ASSERT_TRUE(waitForLockWaiter(path + ".dbf")) << "the other process's append did not wait";
  std::vector<std::string> names;
  for (long r = 1; r <= d4recCount(d); ++r) {
    ASSERT_EQ(d4go(d, r), 0);
    names.push_back(fieldText(d, "NAME"));
  }
  EXPECT_EQ(names, (std::vector<std::string>{"before", "rewritten", "before"}));
  DATA4* other = d4open(c4, path.c_str());
  d4go(other, 1);
  f4assign(d4field(other, "NAME"), "refused");
  d4write(other, -1);
  ASSERT_EQ(ctx.reports.size(), 1u);
  ctx.reports.clear();
  d4close(other);
  d4readEnd(d);
  ASSERT_EQ(waitChild(pid), 0);
  EXPECT_EQ(d4recCount(d), 4);
  d4go(d, 1);
  EXPECT_EQ(fieldText(d, "NAME"), "before");
  d4go(d, 4);
  EXPECT_EQ(fieldText(d, "CODE"), "4");
  d4close(d);
  expectIndexMatchesRecords(path);
  EXPECT_TRUE(ctx.reports.empty()) << ctx.reports.front();
}

// A copy put in place of a table (d4replace) waits while another process holds the table, so
// that process's work under its lock sees only the old table; then the copy replaces it whole,
// and that process's open handle sees the copy, index included, at its next operation.
TEST_F(SharedTest, ReplaceWaitsForTheHolderThenAnOpenHandleSeesTheCopyWhole) {
  const std::string copy = dir / "copy";
  DATA4* d = createItems(c4, copy);
  for (const char* code : {"C1", "C2", "C3"}) appendItem(d, code, "copied");
  d4close(d);
  d = createItems(c4, path);
  for (const char* code : {"O1", "O2"}) appendItem(d, code, "old");
  d4tagSelect(d, d4tag(d, "TAGCODE"));
  ASSERT_EQ(d4seek(d, "O1"), 0);  // the nodes are cached now
  ASSERT_EQ(d4batchBegin(d), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ChildEngine e;
    _exit(d4replace(&e.c4, path.c_str(), copy.c_str()) == 0 ? 0 : 1);
  }
  ASSERT_TRUE(waitForLockWaiter(path + ".dbf")) << "the replacement did not wait";
  appendItem(d, "O3", "old");
  EXPECT_EQ(rawCodes(path + ".dbf"),
            (std::vector<std::pair<std::string, bool>>{{"O1", false}, {"O2", false}}))
      << "the batch's append is counted at its commit";
  ASSERT_EQ(d4batchCommit(d), 0);
  ASSERT_EQ(waitChild(pid), 0);
  EXPECT_EQ(d4recCount(d), 3);
  EXPECT_EQ(d4seek(d, "C2"), 0);
  EXPECT_EQ(fieldText(d, "CODE"), "C2");
  EXPECT_NE(d4seek(d, "O1"), 0);
  d4close(d);
  EXPECT_EQ(rawCodes(path + ".dbf"), (std::vector<std::pair<std::string, bool>>{
                                         {"C1", false}, {"C2", false}, {"C3", false}}));
  expectIndexMatchesRecords(path);
  EXPECT_TRUE(ctx.reports.empty()) << ctx.reports.front();
  // Nothing is left beside the table.
  std::set<std::string> files;
  for (const auto& e : std::filesystem::directory_iterator(dir.path()))
    files.insert(e.path().filename().string());
  EXPECT_EQ(files, (std::set<std::string>{"copy.cdx", "copy.dbf", "items.cdx", "items.dbf"}));
}

// A write refused because another process packed the table after this handle read its record
// writes nothing, is reported once, and does not stay pending: the handle's next seek works.
TEST_F(SharedTest, AWriteRefusedAfterAnotherProcesssPackIsReportedOnce) {
  DATA4* d = createItems(c4, path);
  for (const char* code : {"a", "b", "c"}) appendItem(d, code, "mine");
  TAG4* tag = d4tag(d, "TAGCODE");
  d4tagSelect(d, tag);
  ASSERT_EQ(d4seek(d, "b"), 0);
  d4delete(d);
  ASSERT_EQ(d4seek(d, "c"), 0);
  f4assign(d4field(d, "CODE"), "cz");
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ChildEngine e;
    DATA4* o = d4open(&e.c4, path.c_str());
    if (!o) _exit(5);
    d4pack(o);
    d4close(o);
    _exit(0);
  }
  ASSERT_EQ(waitChild(pid), 0);
  d4write(d, -1);
  ASSERT_EQ(ctx.reports.size(), 1u);
  EXPECT_NE(ctx.reports[0].find("packed since it was read"), std::string::npos) << ctx.reports[0];
  EXPECT_EQ(d4seek(d, "a"), 0);
  EXPECT_EQ(d4seek(d, "c"), 0);
  EXPECT_EQ(fieldText(d, "CODE"), "c");
  EXPECT_EQ(ctx.reports.size(), 1u) << ctx.reports.back();
  d4close(d);
  EXPECT_EQ(ctx.reports.size(), 1u) << ctx.reports.back();
  ctx.reports.clear();
  expectIndexMatchesRecords(path);
  EXPECT_EQ(rawCodes(path + ".dbf"),
            (std::vector<std::pair<std::string, bool>>{{"a", false}, {"c", false}}));
}

// One worker: appends its own codes, seeks them back, rewrites and deletes some of its own
// records, walks the tag, and (worker 0) packs now and then. It ends by writing its live codes.
void worker(const std::string& path, int id, int out) {
  ChildEngine e;
  DATA4* d = d4open(&e.c4, path.c_str());
  if (!d) _exit(5);
  TAG4* tag = d4tag(d, "TAGCODE");
  std::vector<std::string> live;
  auto fail = [](const std::string& what) {
    fprintf(stderr, "%s\n", what.c_str());
    _exit(6);
  };
  auto seek = [&](const std::string& code) {
    d4tagSelect(d, tag);
    int rc = d4seek(d, code.c_str());
    if (rc != 0 || fieldText(d, "CODE") != code)
      fail("lost " + code + ": " + std::to_string(rc) + " at " + std::to_string(d4recNo(d)) + " " +
           fieldText(d, "CODE"));
  };
  for (int i = 0; i < 120; ++i) {
    std::string code = "c" + std::to_string(id) + "-" + std::to_string(i);
    appendItem(d, code, "w" + std::to_string(id));
    live.push_back(code);
    seek(code);
    if (i % 5 == 4) seek(live[size_t(i * 7) % live.size()]);
    // A change refused because another process packed in between is done again.
    auto again = [](auto change) {
      for (int refused = gRefusedAfterPack;; refused = gRefusedAfterPack) {
        change();
        if (gRefusedAfterPack == refused) return;
      }
    };
    if (i % 7 == 6) {
      std::string& old = live[size_t(i * 3) % live.size()];
      std::string now = old + "w";
      again([&] {
        seek(old);
        f4assign(d4field(d, "CODE"), now.c_str());
        d4write(d, -1);
      });
      old = now;
      seek(old);
    }
    if (i % 11 == 10) {
      size_t k = size_t(i * 5) % live.size();
      again([&] {
        seek(live[k]);
        d4delete(d);
      });
      live.erase(live.begin() + long(k));
    }
    if (id == 0 && i % 40 == 39) d4pack(d);
    if (i % 13 == 12) {
      std::vector<std::pair<std::string, long>> w = walkTag(d);
      for (size_t k = 1; k < w.size(); ++k)
        if (w[k - 1].first > w[k].first) fail("walk out of order");
    }
  }
  d4close(d);
  code4initUndo(&e.c4);
  std::string text;
  for (auto& c : live) text += c + "\n";
  if (write(out, text.data(), text.size()) != ssize_t(text.size())) _exit(3);
  _exit(0);
}

TEST_F(SharedTest, InterleavedWorkersLoseAndDuplicateNoKey) {
  DATA4* d = createItems(c4, path);
  appendItem(d, "base", "held open");
  // This handle stays open through everything and walks the tag between the workers' runs.
  const int kWorkers = 3;
  int fds[kWorkers][2];
  pid_t pids[kWorkers];
  for (int w = 0; w < kWorkers; ++w) {
    ASSERT_EQ(pipe(fds[w]), 0);
    pids[w] = fork();
    ASSERT_GE(pids[w], 0);
    if (pids[w] == 0) {
      close(fds[w][0]);
      worker(path, w, fds[w][1]);
    }
    close(fds[w][1]);
  }
  std::set<std::string> live{"base"};
  for (int w = 0; w < kWorkers; ++w) {
    std::string text;
    char buf[4096];
    for (ssize_t n; (n = read(fds[w][0], buf, sizeof buf)) > 0;) text.append(buf, size_t(n));
    close(fds[w][0]);
    EXPECT_EQ(waitChild(pids[w]), 0) << "worker " << w;
    std::istringstream in(text);
    for (std::string c; in >> c;) live.insert(c);
  }
  // The open handle sees the final table: every live code once.
  std::vector<std::pair<std::string, long>> w = walkTag(d);
  std::multiset<std::string> seen;
  for (auto& [code, rec] : w) {
    d4go(d, rec);
    if (!d4deleted(d)) seen.insert(code);
  }
  std::multiset<std::string> want(live.begin(), live.end());
  std::vector<std::string> diff;
  std::set_symmetric_difference(seen.begin(), seen.end(), want.begin(), want.end(),
                                std::back_inserter(diff));
  EXPECT_TRUE(diff.empty()) << ::testing::PrintToString(diff);
  d4close(d);
  expectIndexMatchesRecords(path);
  EXPECT_TRUE(ctx.reports.empty()) << ctx.reports.front();
}

TEST_F(SharedTest, ReaderSurvivesAWriterKilledInTheMiddle) {
  DATA4* d = createItems(c4, path);
  for (int i = 0; i < 500; ++i) appendItem(d, "r" + std::to_string(i), "first");
  d4close(d);
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t writer = fork();
  ASSERT_GE(writer, 0);
  if (writer == 0) {
    ChildEngine e;
    DATA4* o = d4open(&e.c4, path.c_str());
    for (int i = 0;; ++i) {
      appendItem(o, "k" + std::to_string(i), "killed writer");
      if (i == 200 && write(ready[1], "r", 1) != 1) _exit(3);
    }
  }
  char c;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  pid_t reader = fork();
  ASSERT_GE(reader, 0);
  if (reader == 0) {
    // Reports are allowed here (a half-written index may be met); wrong answers are not.
    CODE4 r;
    code4init(&r);
    code4errorHandler(&r, [](const std::string&, const std::string&) {});
    DATA4* o = d4open(&r, path.c_str());
    if (!o) _exit(5);
    d4tagSelect(o, d4tag(o, "TAGCODE"));
    for (int round = 0; round < 300; ++round) {
      std::string code = "r" + std::to_string((round * 37) % 500);
      if (d4seek(o, code.c_str()) == 0 && fieldText(o, "CODE") != code) _exit(6);
      if (round == 100 && write(ready[1], "k", 1) != 1) _exit(3);
    }
    d4close(o);
    _exit(0);
  }
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  kill(writer, SIGKILL);
  EXPECT_EQ(waitChild(writer), 100 + SIGKILL);
  EXPECT_EQ(waitChild(reader), 0);
  close(ready[0]);
  close(ready[1]);
  // The next opening repairs whatever the killed writer left, and the reader's process did not
  // stamp anything clean that was not.
  Context fresh;
  d = d4open(&fresh.c4, path.c_str());
  ASSERT_NE(d, nullptr);
  d4close(d);
  expectIndexMatchesRecords(path);
}

}  // namespace
}  // namespace tables::test
