// The transfers end to end: the real transfer code, the real link library through the run-time
// loader, the simulated register on a pseudo-terminal, real tables in a throw-away folder.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "ecr/link_loader.h"
#include "ecr_fixture.h"
#include "tables/table_store.h"

namespace tmx::ecr {
namespace {

namespace fs = std::filesystem;

const FIELD4INFO kItemFields[] = {
    {"PLUCODE", 'C', 13, 0}, {"DESCR", 'C', 20, 0},    {"DPT", 'N', 4, 0},    {"BONUS", 'N', 4, 0},
    {"PRICE", 'N', 12, 2},   {"LIMPRICE", 'N', 12, 2}, {"STOCK", 'N', 10, 0}, {"FLAG", 'C', 8, 0},
    {"PRICE2", 'N', 12, 2},  {"MODIF", 'C', 1, 0},     {nullptr, 0, 0, 0}};
const FIELD4INFO kDepartmentFields[] = {
    {"CODE", 'N', 4, 0},    {"DESCR", 'C', 20, 0},  {"VATCODE", 'N', 2, 0},
    {"PRICE", 'N', 12, 2},  {"LIMPRC", 'N', 12, 2}, {"FLAG", 'C', 8, 0},
    {"PRICE2", 'N', 12, 2}, {"MODIF", 'C', 1, 0},   {nullptr, 0, 0, 0}};
const FIELD4INFO kClerkFields[] = {{"CODE", 'N', 4, 0},
                                   {"DESCR", 'C', 20, 0},
                                   {"PASS", 'C', 8, 0},
                                   {"FLAG", 'C', 8, 0},
                                   {nullptr, 0, 0, 0}};
const TAG4INFO kNoTags[] = {{nullptr, nullptr}};

using Row = std::vector<std::string>;  // field texts in table order, trimmed

class TransferTest : public EcrFixture {
 protected:
  void SetUp() override {
    ASSERT_EQ(code4init(&c4_), 0);
    code4errorHandler(&c4_, [this](const std::string&, const std::string& text) {
      engineErrors_.push_back(text);
    });
    Start(&c4_);
  }
  void TearDown() override {
    EcrFixture::TearDown();
    code4initUndo(&c4_);
  }

  void MakeTable(const char* name, const FIELD4INFO* fields, const std::vector<Row>& rows,
                 const std::vector<long>& deleted = {}) {
    DATA4* d = d4create(&c4_, (folder_ / "db" / name).c_str(), fields, kNoTags);
    ASSERT_NE(d, nullptr);
    for (const Row& row : rows) {
      d4appendStart(d, 0);
      for (size_t k = 0; k < row.size(); ++k)
        f4assign(d4fieldJ(d, static_cast<int>(k) + 1), row[k].c_str());
      d4append(d);
    }
    for (long rec : deleted) {
      d4go(d, rec);
      d4delete(d);
      d4write(d, -1);
    }
    d4close(d);
  }
  std::vector<Row> ReadTable(const char* name, size_t fields) {
    std::vector<Row> rows;
    DATA4* d = d4open(&c4_, (folder_ / "db" / name).c_str());
    EXPECT_NE(d, nullptr);
    if (!d) return rows;
    for (long rec = 1; rec <= d4recCount(d); ++rec) {
      d4go(d, rec);
      Row row;
      for (size_t k = 1; k <= fields; ++k)
        row.push_back(Trim(f4str(d4fieldJ(d, static_cast<int>(k)))));
      rows.push_back(row);
    }
    d4close(d);
    return rows;
  }

  CODE4 c4_;
  std::vector<std::string> engineErrors_;
};

const std::vector<Row> kItems = {
    {"111", "COFFEE", "1", "0", "1.20", "0.00", "5", "", "1.30"},
    {"777", "ESPRESSO", "2", "0", "1.50", "0.00", "10", "", "1.80"},
    {"333", "FRUIT/VEG", "7", "0", "2.00", "0.00", "0", "", "0.00"},
};

TEST_F(TransferTest, DownloadItemsSendsEveryRecordWithItsDisplayCommand) {
  MakeTable("plus", kItemFields, kItems);
  std::ofstream(folder_ / "err.log") << "old entries";
  EXPECT_EQ(Ended(DownloadItems(*session_)), "ok");
  EXPECT_EQ(Journal(), (std::vector<std::string>{
                           "P/0001/111/COFFEE/001//1.20//5//1.30//", "7/0/1/ITEM #1/",
                           "P/0002/777/ESPRESSO/002//1.50//10//1.80//", "7/0/1/ITEM #2/",
                           "P/0003/333/FRUIT.VEG/007//2.00//0//0.00//", "7/0/1/ITEM #3/"}));
  EXPECT_FALSE(ErrLogExists()) << "the old log is deleted once the port is open";
  EXPECT_FALSE(session_->errorLogged());
  EXPECT_TRUE(ui_.questions.empty());
  ASSERT_EQ(ui_.progress.size(), 1u);
  EXPECT_EQ(ui_.progress[0].caption, "Downloading Items");
  EXPECT_EQ(ui_.progress[0].maximum, 3);
  EXPECT_EQ(ui_.progress[0].steps, (std::vector<int32_t>{1, 2, 3}));
  EXPECT_EQ(ui_.openProgress, 0);
  EXPECT_EQ(TransferState, 1) << "a transfer that ends normally leaves it at 1";
}

// A register on the network whose connection ends and cannot be made again: the download stops
// at the record it was sending, with one log entry and one message naming the reason, instead of
// trying every record after it.
TEST_F(TransferTest, UnreachableNetworkRegisterStopsTheDownload) {
  MakeTable("plus", kItemFields, kItems);
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(listen(listener, 1), 0);
  ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len), 0);
  // The register takes the connection, hears the first handshake and goes away for good: the
  // listener closes before the connection, so connecting again is refused.
  std::thread peer([listener] {
    const int c = accept(listener, nullptr, nullptr);
    char handshake[4];
    if (c >= 0) (void)!read(c, handshake, sizeof handshake);
    close(listener);
    if (c >= 0) close(c);
  });
  session_->device = "tcp://127.0.0.1:" + std::to_string(ntohs(addr.sin_port));
  const Result outcome = DownloadItems(*session_);
  peer.join();
  std::string why;
  session_->link(&why)->TwSetPortDevice(session_->port, nullptr);  // the simulated register again

  EXPECT_EQ(Ended(outcome), "failed told partly-done");
  EXPECT_EQ(ErrLog(), "'COFFEE'->Packet error.\r\n\r\n") << "one entry, not one per record";
  ASSERT_EQ(ui_.messages.size(), 1u);
  EXPECT_NE(ui_.messages[0].text.find("The register cannot be reached: "), std::string::npos)
      << ui_.messages[0].text;
  EXPECT_NE(ui_.messages[0].text.find("Stopped at record 1 of 3"), std::string::npos)
      << ui_.messages[0].text;
  EXPECT_TRUE(ui_.questions.empty()) << "the message said it; no question about the log";
  EXPECT_TRUE(Journal().empty());
}

TEST_F(TransferTest, DownloadSkipsDeletedAndUnchangedRecordsAndResetsTheState) {
  MakeTable("plus", kItemFields, kItems);
  RecordState& st = session_->records.items;
  st.set(1, kModified);
  st.set(3, kDeleted);
  bool modifiedOnly = true;
  session_->modifiedItemsOnly = [&] { return modifiedOnly; };

  EXPECT_EQ(Ended(DownloadItems(*session_)), "ok");
  EXPECT_EQ(Journal(),
            (std::vector<std::string>{"P/0001/111/COFFEE/001//1.20//5//1.30//", "7/0/1/ITEM #1/"}));
  EXPECT_EQ(st.get(1), kUnchanged);
  EXPECT_EQ(st.get(3), kDeleted);

  modifiedOnly = false;
  EXPECT_EQ(Ended(DownloadItems(*session_)), "ok");
  auto j = Journal();
  ASSERT_EQ(j.size(), 6u) << "unchecked: records 1 and 2 go, the deleted record 3 never does";
  EXPECT_EQ(j[4], "P/0002/777/ESPRESSO/002//1.50//10//1.80//");
}

TEST_F(TransferTest, FailedCommandsAreLoggedAndTheOperatorIsAsked) {
  MakeTable("plus", kItemFields, kItems);
  ASSERT_TRUE(sim_.configure("result P/0002/ 7\nresult P/0003/ 11"));
  session_->texts.log.results[7] = "PLU index range error: Correct command's PLU index number";
  session_->records.items.set(2, kModified);
  ui_.askAnswers = {true};

  const Result result = DownloadItems(*session_);
  EXPECT_EQ(Ended(result), "failed told partly-done");
  EXPECT_EQ(result.record(), 2) << "the first record the register refused";
  EXPECT_EQ(ErrLog(),
            "'ESPRESSO'->PLU index range error: Correct command's PLU index number\r\n\r\n"
            "'FRUIT/VEG'->\r\n\r\n");
  EXPECT_EQ(Journal(),
            (std::vector<std::string>{"P/0001/111/COFFEE/001//1.20//5//1.30//", "7/0/1/ITEM #1/",
                                      "P/0002/777/ESPRESSO/002//1.50//10//1.80//",
                                      "P/0003/333/FRUIT.VEG/007//2.00//0//0.00//"}))
      << "no display command after a failure";
  EXPECT_EQ(session_->records.items.get(2), kUnchanged)
      << "reset before sending, whatever the outcome";
  ASSERT_EQ(ui_.questions.size(), 1u);
  EXPECT_EQ(ui_.questions[0].text,
            "Tallymate detects some errors during this procedure. Do you want the error log file "
            "to be displayed?");
  EXPECT_EQ(ui_.logsShown, (std::vector<std::string>{(folder_ / "err.log").string()}));
}

TEST_F(TransferTest, LinkCodesAreLoggedWithTheLinkTexts) {
  std::vector<Row> rows;
  std::string faults;
  for (int code = 101; code <= 106; ++code) {
    rows.push_back({std::to_string(code), "ITEM" + std::to_string(code), "1", "0", "1.00", "0.00",
                    "0", "", "0.00"});
    faults += "result P/" + ZeroPad(code - 100, 4) + "/ " + std::to_string(code) + "\n";
  }
  MakeTable("plus", kItemFields, rows);
  ASSERT_TRUE(sim_.configure(faults));
  EXPECT_EQ(Ended(DownloadItems(*session_)), "failed told partly-done");
  EXPECT_EQ(ErrLog(),
            "'ITEM101'->Packet error.\r\n\r\n"
            "'ITEM102'->Error in received packet\r\n\r\n"
            "'ITEM103'->Timeout Error.\r\n\r\n"
            "'ITEM104'->Timeout Error.\r\n\r\n"
            "'ITEM105'->Timeout Error.\r\n\r\n"
            "'ITEM106'->Timeout Error.\r\n\r\n");
}

TEST_F(TransferTest, CancelStopsAfterTheRecordWithoutTheQuestion) {
  MakeTable("plus", kItemFields, kItems);
  ASSERT_TRUE(sim_.configure("result * 7"));
  ui_.cancelAtStep = 2;
  EXPECT_EQ(Ended(DownloadItems(*session_)), "cancelled");
  EXPECT_EQ(Journal().size(), 2u);
  EXPECT_TRUE(session_->errorLogged());
  EXPECT_TRUE(ui_.questions.empty()) << "a cancel skips the end question even after errors";
  EXPECT_EQ(TransferState, 0);
  EXPECT_EQ(ui_.openProgress, 0);
}

TEST_F(TransferTest, EmptyTableOpensThePortAndDeletesTheLog) {
  MakeTable("plus", kItemFields, {});
  std::ofstream(folder_ / "err.log") << "old";
  EXPECT_EQ(Ended(DownloadItems(*session_)), "ok");
  EXPECT_TRUE(Journal().empty());
  EXPECT_FALSE(ErrLogExists());
}

// Uploads: the register holds three items; the table's length varies.
class UploadItemsTest : public TransferTest {
 protected:
  void SetUp() override {
    TransferTest::SetUp();
    for (int i = 1; i <= 3; ++i) {
      std::string n = std::to_string(i);
      sim_.apply("P/" + n + "/R" + n + "/REG" + n + "/00" + n + "//" + n + ".00//" + n + "0//" + n +
                 ".50//");
    }
  }
  std::vector<Row> OldRows(int count) {
    std::vector<Row> rows;
    for (int i = 1; i <= count; ++i) {
      std::string n = std::to_string(i);
      rows.push_back({"OLD" + n, "OLD ITEM " + n, "9", "0", "9.00", "8.00", "99", "", "9.50"});
    }
    return rows;
  }
  static Row Reg(int i) {
    std::string n = std::to_string(i);
    return {"R" + n, "REG" + n, "00" + n, "0", n + ".00", "", n + "0", "0", n + ".50"};
  }
};

TEST_F(UploadItemsTest, ThreeIntoFiveOverwritesAndRemovesTheSurplus) {
  MakeTable("plus", kItemFields, OldRows(5));
  EXPECT_EQ(Ended(UploadItems(*session_)), "ok");
  auto rows = ReadTable("plus", 9);
  ASSERT_EQ(rows.size(), 3u);
  for (int i = 1; i <= 3; ++i) {
    Row want = Reg(i);
    want[5] = "8.00";  // LIMPRICE is not written: it keeps the old record's value
    EXPECT_EQ(rows[i - 1], want);
  }
  const std::vector<std::string> journal = Journal();
  ASSERT_GE(journal.size(), 3u);
  EXPECT_EQ(journal[0], "v/");
  EXPECT_EQ(journal[1], "p/1/");
  EXPECT_EQ(journal[2], "7/0/1/ITEM #1/");
  ASSERT_EQ(ui_.progress.size(), 1u);
  EXPECT_EQ(ui_.progress[0].caption, "Reading Items ...");
  EXPECT_EQ(ui_.progress[0].maximum, 3);
}

TEST_F(UploadItemsTest, ThreeIntoOneAppendsBlankRecords) {
  MakeTable("plus", kItemFields, OldRows(1));
  EXPECT_EQ(Ended(UploadItems(*session_)), "ok");
  auto rows = ReadTable("plus", 9);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0][5], "8.00");
  EXPECT_EQ(rows[1], Reg(2)) << "an appended record is blank where no reply field goes";
  EXPECT_EQ(rows[2], Reg(3));
}

TEST_F(UploadItemsTest, CancelledAfterTwoKeepsWhatItDidNotReach) {
  MakeTable("plus", kItemFields, OldRows(5));
  ui_.cancelAtStep = 2;
  EXPECT_EQ(Ended(UploadItems(*session_)), "cancelled");
  auto rows = ReadTable("plus", 9);
  ASSERT_EQ(rows.size(), 5u) << "a cancelled upload does not know what the register holds after";
  EXPECT_EQ(rows[1][0], "R2");
  EXPECT_EQ(rows[2], OldRows(3)[2]);
  EXPECT_EQ(rows[4], OldRows(5)[4]);
  EXPECT_EQ(TransferState, 0);
}

TEST_F(UploadItemsTest, FailedReadKeepsTheOldRecordAndLogsTheIndex) {
  MakeTable("plus", kItemFields, OldRows(5));
  ASSERT_TRUE(sim_.configure("result p/2/ 7"));
  session_->texts.log.results[7] = "PLU index range error: Correct command's PLU index number";
  EXPECT_EQ(Ended(UploadItems(*session_)), "failed told partly-done");
  auto rows = ReadTable("plus", 9);
  ASSERT_EQ(rows.size(), 5u) << "after a failed read the surplus records stay";
  EXPECT_EQ(rows[1], OldRows(2)[1]);
  EXPECT_EQ(rows[2][0], "R3");
  EXPECT_EQ(rows[4], OldRows(5)[4]);
  EXPECT_EQ(ErrLog(),
            "'Item Index2'->PLU index range error: Correct command's PLU index number\r\n\r\n");
  EXPECT_EQ(ui_.questions.size(), 1u);
}

TEST_F(UploadItemsTest, FailedReadOnAShortTableKeepsRecordNumbersAligned) {
  MakeTable("plus", kItemFields, OldRows(1));
  ASSERT_TRUE(sim_.configure("result p/2/ 7"));
  EXPECT_EQ(Ended(UploadItems(*session_)), "failed told partly-done");
  auto rows = ReadTable("plus", 9);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[2][0], "R3") << "register item 3 lands at record 3";
  EXPECT_EQ(rows[1][0], "");
  EXPECT_EQ(session_->records.items.get(2), kDeleted) << "the placeholder is never downloaded";
}

TEST_F(UploadItemsTest, FailedInformationRequestLeavesTheTable) {
  MakeTable("plus", kItemFields, OldRows(5));
  ASSERT_TRUE(sim_.configure("result v/ 26"));
  EXPECT_EQ(Ended(UploadItems(*session_)), "failed told");
  EXPECT_EQ(ReadTable("plus", 9), OldRows(5));
  EXPECT_EQ(Journal(), std::vector<std::string>{"v/"});
  ASSERT_EQ(ui_.messages.size(), 1u);
  EXPECT_NE(ui_.messages[0].text.find("left unchanged"), std::string::npos);
  EXPECT_TRUE(session_->errorLogged());
  EXPECT_EQ(ui_.openProgress, 0);
}

TEST_F(TransferTest, PortNotAvailableChangesNothing) {
  MakeTable("plus", kItemFields, {kItems[0]});
  setenv("TILLWIRE_COM1", (folder_ / "no-such-device").c_str(), 1);
  std::ofstream(folder_ / "err.log") << "old";
  for (auto op : {&DownloadItems, &UploadItems}) {
    ui_.messages.clear();
    const Result result = op(*session_);
    EXPECT_EQ(Ended(result), "failed told");
    ASSERT_EQ(ui_.messages.size(), 1u);
    EXPECT_EQ(result.message(), ui_.messages[0].text);
    EXPECT_EQ(ui_.messages[0].text.rfind("Can not open serial port 1\n", 0), 0u)
        << ui_.messages[0].text;
    EXPECT_NE(ui_.messages[0].text.find("no-such-device"), std::string::npos);
    EXPECT_EQ(ui_.messages[0].title, "Tally-Mater");
    EXPECT_EQ(ui_.openProgress, 0);
  }
  EXPECT_EQ(ReadTable("plus", 9), (std::vector<Row>{kItems[0]}));
  EXPECT_TRUE(ErrLogExists()) << "the log is only deleted after a successful open";
}

TEST_F(TransferTest, DepartmentDownload) {
  MakeTable("dpts", kDepartmentFields,
            {{"1", "MEAT", "1", "0.00", "", "", "0.00", ""},
             {"2", "DAIRY", "1", "0.00", "", "", "0.00", ""},
             {"3", "BREAD", "2", "1.00", "", "", "0.00", ""},
             {"4", "FRUIT/VEG", "2", "0.00", "5.00", "X", "7.00", ""}});
  ASSERT_TRUE(sim_.configure("result D/001/ 8"));
  session_->records.departments.set(2, kDeleted);
  EXPECT_EQ(Ended(DownloadDepartments(*session_)), "failed told partly-done");
  EXPECT_EQ(Journal(),
            (std::vector<std::string>{"D/001/MEAT/1/0.00////", "D/003/BREAD/2/1.00////",
                                      "7/0/1/DEPARTMENT #3/", "D/004/FRUIT.VEG/2/0.00////",
                                      "7/0/1/DEPARTMENT #4/"}));
  EXPECT_EQ(ErrLog(), "'MEAT'->\r\n\r\n");
  EXPECT_EQ(ui_.progress.back().caption, "Downloading departments ....");
}

TEST_F(TransferTest, DepartmentUploadWritesTheIndexAndKeepsPrices) {
  MakeTable("dpts", kDepartmentFields,
            {{"1", "MEAT", "1", "0.00", "", "", "0.00", ""},
             {"2", "DAIRY", "1", "0.00", "", "", "0.00", ""},
             {"3", "BREAD", "2", "1.00", "", "", "0.00", ""},
             {"4", "FRUIT/VEG", "2", "0.00", "5.00", "X", "7.00", ""}});
  sim_.apply("D/1/REGMEAT/3/9.99////");
  sim_.apply("D/2/REGDAIRY/3/0.00////");
  ASSERT_TRUE(sim_.configure("result d/2/ 8"));
  session_->texts.log.results[8] = "DPT index range error: Correct command's DPT index number";
  EXPECT_EQ(Ended(UploadDepartments(*session_)), "failed told partly-done");
  auto rows = ReadTable("dpts", 8);
  ASSERT_EQ(rows.size(), 4u) << "a read failed: records 3 and 4 stay";
  EXPECT_EQ(rows[3], (Row{"4", "FRUIT/VEG", "2", "0.00", "5.00", "X", "7.00", ""}));
  EXPECT_EQ(rows[0], (Row{"1", "REGMEAT", "3", "0.00", "", "", "0.00", ""}))
      << "the price is not read back";
  EXPECT_EQ(rows[1][1], "DAIRY") << "the failed index keeps its record";
  EXPECT_EQ(
      ErrLog(),
      "'Department Index2'->DPT index range error: Correct command's DPT index number\r\n\r\n");
  EXPECT_EQ(Journal(), (std::vector<std::string>{"v/", "d/1/", "7/0/1/DEPARTMENT #1/", "d/2/"}));
}

// Reading the register into a short table and programming it back must leave the register's
// department prices as they were: the appended records carry the prices the register reported.
TEST_F(TransferTest, DepartmentPricesSurviveUploadThenDownload) {
  MakeTable("dpts", kDepartmentFields, {{"1", "MEAT", "1", "4.00", "", "", "0.00", ""}});
  sim_.apply("D/1/COFFEE/1/0.00////");
  sim_.apply("D/2/BAKERY/2/1.25////");
  sim_.apply("D/3/BAR/3/12.50////");
  EXPECT_EQ(Ended(UploadDepartments(*session_)), "ok");
  auto rows = ReadTable("dpts", 8);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0], (Row{"1", "COFFEE", "1", "4.00", "", "", "0.00", ""}))
      << "an existing record keeps its price";
  EXPECT_EQ(rows[1], (Row{"2", "BAKERY", "2", "1.25", "", "", "", ""}));
  EXPECT_EQ(rows[2], (Row{"3", "BAR", "3", "12.50", "", "", "", ""}));

  EXPECT_EQ(Ended(DownloadDepartments(*session_)), "ok");
  const auto state = sim_.snapshot();
  const auto& departments = state.reg.departments;
  ASSERT_EQ(departments.size(), 3u);
  EXPECT_EQ(departments.at(1).price, "4.00");
  EXPECT_EQ(departments.at(2).price, "1.25");
  EXPECT_EQ(departments.at(3).price, "12.50");
}

TEST_F(TransferTest, Clerks) {
  MakeTable("clerks", kClerkFields,
            {{"1", "BOB", "11", "10000000"}, {"7", "ANN/MARIE", "", ""}, {"7", "ZED", "3", "1"}});
  session_->records.clerks.set(3, kModified);
  session_->modifiedItemsOnly = [] { return true; };
  session_->modifiedDepartmentsOnly = [] { return true; };
  EXPECT_EQ(Ended(DownloadClerks(*session_)), "ok");
  EXPECT_EQ(Journal(),
            (std::vector<std::string>{"C/1/BOB/11/10000000/", "7/0/1/CLERK #1/", "C/7/ANN.MARIE///",
                                      "7/0/1/CLERK #7/", "C/7/ZED/3/1/", "7/0/1/CLERK #7/"}));
  EXPECT_EQ(session_->records.clerks.get(3), kModified) << "the clerk download keeps the state";

  // The register's clerk 7 now holds ZED; clerks 2-6 are empty; reading index 4 fails.
  ASSERT_TRUE(sim_.configure("result c/4/ 10"));
  session_->texts.log.results[10] = "CLERK index range error: Correct command's CLERK index number";
  EXPECT_EQ(Ended(UploadClerks(*session_)), "failed told partly-done");
  auto rows = ReadTable("clerks", 4);
  ASSERT_EQ(rows.size(), 7u);
  EXPECT_EQ(rows[0], (Row{"1", "BOB", "11", "10000000"}));
  EXPECT_EQ(rows[6], (Row{"7", "ZED", "3", "1"}));
  EXPECT_EQ(rows[4], (Row{"5", "", "", ""}));
  EXPECT_EQ(rows[3], (Row{"", "", "", ""})) << "the unread index is a blank placeholder";
  EXPECT_EQ(ErrLog(),
            "'DEPARTMENT INDEX4'->CLERK index range error: Correct command's CLERK index "
            "number\r\n\r\n");
}

}  // namespace
}  // namespace tmx::ecr
