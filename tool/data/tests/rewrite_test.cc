// The table kinds against the generated reference tables, the working-table rewriter's copies,
// markers and restores, and the client save and load field by field, also when killed midway.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>

#include "app/catalogue.h"
#include "app/program_folder.h"
#include "data/backups.h"
#include "data/client_folders.h"
#include "data/table_kind.h"
#include "data/table_rewrite.h"
#include "data/testing/table_rows.h"
#include "working_folder.h"

namespace tmx {
namespace {

using testing::FakeUiPort;
using testing::WorkingFolder;
using testing::WriteAll;

std::vector<std::string> AllFields(CODE4& c4, const std::string& table) {
  return testing::ReadRows(c4, table);
}
void FillAll(CODE4& c4, const std::string& table, const std::vector<std::string>& rows) {
  ASSERT_TRUE(testing::FillRows(c4, table, rows)) << table;
}

const std::vector<std::string> kItems = {"1001|COLA|2|1.25|1.50|2.00|10.000|F1|1.80|A",
                                         "*1002|GONE|3|0.50|2.50|3.00|5.000|F2|2.80|B",
                                         "1003|TEA|4|0.75|3.50|4.00|7.500|F3|3.80|C"};
const std::vector<std::string> kDepartments = {"1|FOOD|1|0.00|9.00|X1|1.10|M",
                                               "2|DRINK|2|1.00|8.00|X2|2.20|N"};
const std::vector<std::string> kClerks = {"1|ANNA|1234|10001000", "*2|BEN|77|11111111",
                                          "3|CARL|9|00000001"};

class Rewrite : public ::testing::Test {
 protected:
  void SetUp() override {
    Catalogue().FillDefaultTexts();
    FillAll(w.c4, w.path() + "db/plus", kItems);
    FillAll(w.c4, w.path() + "db/dpts", kDepartments);
    FillAll(w.c4, w.path() + "db/clerks", kClerks);
  }
  std::vector<std::string> Items() { return AllFields(w.c4, w.path() + "db/plus"); }

  WorkingFolder w;
  FakeUiPort ui;
};

TEST(TableKind, LayoutsMatchTheGeneratedReferenceTables) {
  WorkingFolder w;
  for (TableKind kind : kAllTables) {
    const TableLayout& l = Layout(kind);
    SCOPED_TRACE(l.name);
    EXPECT_EQ(KindFromWord(l.word), kind);
    DATA4* d = d4open(&w.c4, (w.path() + "db/ref/" + l.name).c_str());
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(d4numFields(d), l.fieldCount());
    for (int j = 0; j < l.fieldCount(); ++j) {
      FIELD4* f = d4fieldJ(d, j + 1);
      const FieldSpec& spec = l.fields[static_cast<size_t>(j)];
      EXPECT_STREQ(f4name(f), spec.name);
      EXPECT_EQ(f4type(f), spec.type) << spec.name;
      EXPECT_EQ(f4len(f), spec.width) << spec.name;
      EXPECT_EQ(f4decimals(f), spec.decimals) << spec.name;
    }
    EXPECT_NE(d4tag(d, l.tag), nullptr);
    EXPECT_NE(d4field(d, l.key), nullptr);
    for (const char* name : l.downloadFields) EXPECT_NE(d4field(d, name), nullptr) << name;
    for (const UploadField& u : l.uploadFields) EXPECT_NE(d4field(d, u.name), nullptr) << u.name;
    if (l.exchange) {
      for (const char* name : l.exchange->importFields)
        EXPECT_NE(d4field(d, name), nullptr) << name;
      for (const char* name : l.exchange->exportFields)
        EXPECT_NE(d4field(d, name), nullptr) << name;
      EXPECT_EQ(l.exchange->mapCaptions.size(), l.exchange->importFields.size());
    }
    d4close(d);
  }
  // The dBase export templates hold the fields a dBase export writes.
  for (TableKind kind : {TableKind::Items, TableKind::Departments}) {
    const ExchangeSpec& x = Exchange(kind);
    DATA4* d = d4open(
        &w.c4, (w.path() + "db/ref/" + std::string(x.templateName, std::strlen(x.templateName) - 4))
                   .c_str());
    ASSERT_NE(d, nullptr) << x.templateName;
    for (const char* name : x.importFields) EXPECT_NE(d4field(d, name), nullptr) << name;
    d4close(d);
  }
  EXPECT_EQ(KindFromWord("plus"), std::nullopt);
}

TEST_F(Rewrite, CopyEveryTimeTheLastFiveKeptAndRestoreUndoesIt) {
  for (int round = 1; round <= 7; ++round) {
    TableRewrite r(w.c4, ui, TableKind::Items, "import");
    ASSERT_TRUE(r.Begin());
    ASSERT_TRUE(r.Start(1));
    f4assign(r.field("DESCR"), ("ROUND " + std::to_string(round)).c_str());
    ASSERT_TRUE(r.Put());
    ASSERT_TRUE(r.Finish(3, true));
  }
  std::vector<TableBackup> copies = ListBackups(TableKind::Items);
  ASSERT_EQ(copies.size(), 5u);
  EXPECT_EQ(copies[0].operation, "import");
  EXPECT_FALSE(FileExists(w.path() + "db/backup/plus.interrupted"));
  EXPECT_EQ(Items()[0], "1001|ROUND 7|2|1.25|1.50|2.00|10.000|F1|1.80|A");

  Result r = RestoreBackup(TableKind::Items, 1);
  ASSERT_TRUE(r.ok()) << r.message();
  EXPECT_EQ(Items()[0], "1001|ROUND 6|2|1.25|1.50|2.00|10.000|F1|1.80|A");
  r = RestoreBackup(TableKind::Items, 1);  // the restore undone
  ASSERT_TRUE(r.ok()) << r.message();
  EXPECT_EQ(Items()[0], "1001|ROUND 7|2|1.25|1.50|2.00|10.000|F1|1.80|A");
  r = RestoreBackup(TableKind::Items, 6);
  EXPECT_EQ(r.message(), "Copy 6 does not exist: the item table has copies 1 to 5.");
  EXPECT_TRUE(ui.messages.empty());
}

TEST_F(Rewrite, WrittenRecordsAreLiveStatesRealignedSurplusOnlyOnSuccess) {
  RecordState states(100);
  states.set(1, kModified);
  states.set(2, kDeleted);
  states.set(3, kModified);
  {
    // Record 2 (flagged deleted) receives new content; nothing was read for record 3; the
    // operation did not complete, so the surplus stays.
    TableRewrite r(w.c4, ui, TableKind::Items, "upload", &states);
    ASSERT_TRUE(r.Begin());
    ASSERT_TRUE(r.Start(2));
    f4assign(r.field("DESCR"), "NEW");
    ASSERT_TRUE(r.Put());
    ASSERT_TRUE(r.Skip(3));
    ASSERT_TRUE(r.Skip(5));  // a short table gets deleted placeholders up to 5
    ASSERT_TRUE(r.Finish(5, false));
  }
  std::vector<std::string> rows = Items();
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[1], "1002|NEW|3|0.50|2.50|3.00|5.000|F2|2.80|B");
  EXPECT_EQ(rows[2], kItems[2]);
  EXPECT_EQ(rows[4], "*|||||||||");
  EXPECT_EQ(states.get(1), kModified) << "a record the operation did not write keeps its state";
  EXPECT_EQ(states.get(2), kUnchanged);
  EXPECT_EQ(states.get(3), kModified);
  EXPECT_EQ(states.get(4), kDeleted);
  {
    TableRewrite r(w.c4, ui, TableKind::Items, "upload", &states);
    ASSERT_TRUE(r.Begin());
    ASSERT_TRUE(r.Finish(2, true));
  }
  EXPECT_EQ(Items().size(), 2u);
  EXPECT_EQ(states.get(4), kUnchanged);
  EXPECT_TRUE(ui.messages.empty());
  EXPECT_TRUE(w.engineErrors.empty()) << w.engineErrors.front();
}

// "Remove deleted records": a copy first, then the marked records go and the change states
// move with the live records; a table without marked records is left alone, with no copy.
TEST_F(Rewrite, PackTakesACopyFirstAndMovesTheStatesWithTheirRecords) {
  FillAll(w.c4, w.path() + "db/plus",
          {"1|A|1|0|0|0|0||0|", "*2|B|1|0|0|0|0||0|", "3|C|1|0|0|0|0||0|", "*4|D|1|0|0|0|0||0|",
           "5|E|1|0|0|0|0||0|"});
  RecordState states(100);
  states.set(1, kModified);
  states.set(2, kDeleted);
  states.set(3, kUnchanged);
  states.set(4, kDeleted);
  states.set(5, kModified);
  int notified = 0;
  SetTableChangedListener([&](TableKind) { ++notified; });
  const Result r = PackWorkingTable(w.c4, ui, TableKind::Items, &states);
  SetTableChangedListener(nullptr);
  ASSERT_TRUE(r.ok()) << r.message();
  EXPECT_EQ(Items(), (std::vector<std::string>{"1|A|1|0|0|0|0||0|", "3|C|1|0|0|0|0||0|",
                                               "5|E|1|0|0|0|0||0|"}));
  EXPECT_EQ(states.get(1), kModified);
  EXPECT_EQ(states.get(2), kUnchanged);  // C moved to 2
  EXPECT_EQ(states.get(3), kModified);   // E moved to 3
  EXPECT_EQ(states.get(4), kUnchanged);
  EXPECT_EQ(states.get(5), kUnchanged);
  EXPECT_EQ(notified, 1);
  // The copy holds the table as it was, marks included, and restores it.
  const std::vector<TableBackup> copies = ListBackups(TableKind::Items);
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(copies[0].operation, "pack");
  EXPECT_EQ(AllFields(w.c4, copies[0].stem).size(), 5u);
  EXPECT_TRUE(ui.messages.empty());
  EXPECT_TRUE(w.engineErrors.empty()) << w.engineErrors.front();

  // Nothing marked now: nothing to remove and no copy pushes an older one out.
  ASSERT_TRUE(PackWorkingTable(w.c4, ui, TableKind::Items, &states).ok());
  EXPECT_EQ(ListBackups(TableKind::Items).size(), 1u);
  EXPECT_EQ(Items().size(), 3u);
}

// No copy, no pack: when the copy cannot be taken the table keeps its marked records.
TEST_F(Rewrite, PackWithoutACopyChangesNothing) {
  std::filesystem::remove_all(w.path() + "db/backup");
  WriteAll(w.path() + "db/backup", "a file where the copies' folder should be");
  RecordState states(100);
  states.set(2, kDeleted);
  const Result r = PackWorkingTable(w.c4, ui, TableKind::Items, &states);
  EXPECT_TRUE(r.failed());
  EXPECT_TRUE(r.told());
  EXPECT_EQ(Items(), kItems);
  EXPECT_EQ(states.get(2), kDeleted);
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_NE(ui.messages[0].text.find("was not changed"), std::string::npos) << ui.messages[0].text;
}

TEST_F(Rewrite, AbandonedRewritePutsTheCopyBack) {
  {
    TableRewrite r(w.c4, ui, TableKind::Items, "import");
    ASSERT_TRUE(r.Begin());
    for (long k = 1; k <= 5; ++k) {
      ASSERT_TRUE(r.Start(k));
      f4assign(r.field("PLUCODE"), "X");
      ASSERT_TRUE(r.Put());
    }
  }  // never finished
  EXPECT_EQ(Items(), kItems);
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_NE(ui.messages[0].text.find("put back"), std::string::npos) << ui.messages[0].text;
  EXPECT_FALSE(FileExists(w.path() + "db/backup/plus.interrupted"));
}

TEST_F(Rewrite, KilledWriterLeavesAMarkerAndTheStartOffersTheCopy) {
  pid_t pid = fork();
  if (pid == 0) {
    FakeUiPort child;
    child.onStep = [](int32_t v) {
      if (v == 2) raise(SIGKILL);
    };
    TableRewrite r(w.c4, child, TableKind::Items, "import");
    if (!r.Begin()) _exit(3);
    for (long k = 1; k <= 10; ++k) {
      r.Start(k);
      f4assign(r.field("DESCR"), "HALF");
      r.Put();
      child.progressStep(static_cast<int32_t>(k), "");
    }
    _exit(4);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  ASSERT_NE(Items(), kItems);

  std::vector<InterruptedRewrite> left = InterruptedRewrites();
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].kind, TableKind::Items);
  EXPECT_EQ(left[0].copy.operation, "import");
  ui.askAnswers = {true};
  EXPECT_EQ(OfferInterruptedCopies(ui), 1);
  ASSERT_EQ(ui.questions.size(), 1u);
  EXPECT_NE(ui.questions[0].text.find("import into the item table was interrupted"),
            std::string::npos)
      << ui.questions[0].text;
  EXPECT_EQ(Items(), kItems);
  EXPECT_TRUE(InterruptedRewrites().empty());
}

TEST_F(Rewrite, ClientSaveAndLoadKeepEveryFieldAndDeletionMark) {
  ASSERT_TRUE(SaveClientAs(w.c4, ui, "shop").ok());
  const std::string client = w.path() + "db/shop/";
  EXPECT_EQ(AllFields(w.c4, client + "plus"), kItems);
  EXPECT_EQ(AllFields(w.c4, client + "dpts"), kDepartments);
  EXPECT_EQ(AllFields(w.c4, client + "clerks"), kClerks);

  FillAll(w.c4, w.path() + "db/plus",
          {"9|OTHER|1|0|0|0|0||0|", "8|MORE|1|0|0|0|0||0|", "7|EXTRA|1|0|0|0|0||0|",
           "6|SURPLUS|1|0|0|0|0||0|"});
  FillAll(w.c4, w.path() + "db/clerks", {"5|ZED|0|00000000"});
  RecordStates states;
  states.items.set(1, kModified);
  ASSERT_TRUE(LoadClientFrom(w.c4, ui, client, &states).ok());
  EXPECT_EQ(Items(), kItems);
  EXPECT_EQ(AllFields(w.c4, w.path() + "db/dpts"), kDepartments);
  EXPECT_EQ(AllFields(w.c4, w.path() + "db/clerks"), kClerks);
  EXPECT_EQ(states.items.get(2), kDeleted);
  EXPECT_EQ(states.items.get(4), kUnchanged);
  EXPECT_TRUE(ui.messages.empty());
  EXPECT_TRUE(w.engineErrors.empty());
}

TEST_F(Rewrite, ClientLoadThatFailsPutsBackEveryTableAndKeepsTheStates) {
  ASSERT_TRUE(SaveClientAs(w.c4, ui, "shop").ok());
  const std::string client = w.path() + "db/shop/";
  FillAll(w.c4, client + "plus", {"5|CLIENT|1|0|0|0|0||0|"});
  // The client's clerk table is damaged: its record count runs past the end of the file.
  std::filesystem::resize_file(client + "clerks.dbf",
                               std::filesystem::file_size(client + "clerks.dbf") - 40);
  RecordStates states;
  states.items.set(1, kModified);
  EXPECT_TRUE(LoadClientFrom(w.c4, ui, client, &states).failed());
  EXPECT_EQ(Items(), kItems) << "the items loaded before the clerks failed are put back";
  EXPECT_EQ(AllFields(w.c4, w.path() + "db/clerks"), kClerks);
  EXPECT_EQ(states.items.get(1), kModified);
  EXPECT_FALSE(ui.messages.empty());
}

TEST_F(Rewrite, ClientSaveKilledMidwayLeavesThePreviousSaveWhole) {
  ASSERT_TRUE(SaveClientAs(w.c4, ui, "shop").ok());
  FillAll(w.c4, w.path() + "db/plus",
          {"1|A|1|0|0|0|0||0|", "2|B|1|0|0|0|0||0|", "3|C|1|0|0|0|0||0|"});
  for (const char* name : {"shop", "fresh"}) {
    pid_t pid = fork();
    if (pid == 0) {
      FakeUiPort child;
      child.onStep = [](int32_t v) {
        if (v == 2) raise(SIGKILL);
      };
      (void)SaveClientAs(w.c4, child, name);  // killed before it returns
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << name;
  }
  EXPECT_EQ(AllFields(w.c4, w.path() + "db/shop/plus"), kItems);
  EXPECT_FALSE(std::filesystem::exists(w.path() + "db/fresh"))
      << "a first save that did not finish leaves no client folder";
  // The next save clears what the killed one left.
  ASSERT_TRUE(SaveClientAs(w.c4, ui, "fresh").ok());
  int entries = 0;
  for (const auto& e : std::filesystem::directory_iterator(w.path() + "db"))
    entries += e.path().filename().string().rfind(".fresh", 0) == 0;
  EXPECT_EQ(entries, 0);
}

TEST_F(Rewrite, ClientSaveRefusesALinkOutOfTheDataFolder) {
  const std::string outside = w.path() + "outside";
  std::filesystem::create_directories(outside);
  std::filesystem::create_directory_symlink(outside, w.path() + "db/linked");
  EXPECT_TRUE(SaveClientAs(w.c4, ui, "linked").failed());
  EXPECT_TRUE(std::filesystem::is_empty(outside));
  EXPECT_TRUE(SaveClientAs(w.c4, ui, "backup").failed());
}

}  // namespace
}  // namespace tmx
