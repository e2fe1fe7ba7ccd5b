// Batch mode of the transfers: the real TallymateSrv process on a fresh data folder (seeded with
// the installed reference tables), the real library, the simulated register on COM1.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "ecr/commands.h"
#include "ecr/receipt_lines.h"
#include "run_command.h"
#include "sim_harness.h"
#include "tables/table_store.h"

namespace {

namespace fs = std::filesystem;

using tmx::test::RunCommand;
using tmx::test::ToolRun;

class BatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(sim_.ok()) << sim_.error();
    home_ = fs::temp_directory_path() /
            ("ecr-batch-" + std::to_string(getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(home_);
    fs::create_directories(home_ / "config");
    // The first run sets the folder up: db/ref seeded, the working tables restored from it.
    ToolRun r = Tool("info");
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_TRUE(fs::exists(folder() / "db" / "plus.dbf")) << r.output;
    ASSERT_EQ(code4init(&c4_), 0);
  }
  void TearDown() override {
    code4initUndo(&c4_);
    fs::remove_all(home_);
  }
  fs::path folder() const { return home_ / "data"; }

  ToolRun Tool(const std::string& args, const std::string& env = "") {
    std::string cmd = "XDG_CONFIG_HOME='" + (home_ / "config").string() + "' " + env + " '" +
                      std::string(std::getenv("TM_BIN_DIR")) + "/TallymateSrv' --folder '" +
                      folder().string() + "' --no " + args + " 2>&1 </dev/null";
    return RunCommand(cmd);
  }

  // Fills the working item table (the reference structure) with these items.
  void Items(const std::vector<std::array<const char*, 3>>& items, long deleted = 0) {
    DATA4* d = d4open(&c4_, (folder() / "db" / "plus").c_str());
    ASSERT_NE(d, nullptr);
    for (const auto& it : items) {
      d4appendStart(d, 0);
      for (int j = 1; j <= d4numFields(d); ++j) f4assign(d4fieldJ(d, j), "");
      f4assign(d4field(d, "PLUCODE"), it[0]);
      f4assign(d4field(d, "DESCR"), it[1]);
      f4assign(d4field(d, "DPT"), "2");
      f4assign(d4field(d, "PRICE"), it[2]);
      f4assign(d4field(d, "STOCK"), "10");
      f4assign(d4field(d, "PRICE2"), "1.80");
      d4append(d);
    }
    if (deleted) {
      d4go(d, deleted);
      d4delete(d);
      d4write(d, -1);
    }
    d4close(d);
  }
  // Every record of the working item table, its fields trimmed and joined by "|" (MODIF left out).
  std::vector<std::string> ItemRows() {
    std::vector<std::string> rows;
    DATA4* d = d4open(&c4_, (folder() / "db" / "plus").c_str());
    EXPECT_NE(d, nullptr);
    if (!d) return rows;
    for (long r = 1; r <= d4recCount(d); ++r) {
      d4go(d, r);
      std::string row;
      for (const char* f :
           {"PLUCODE", "DESCR", "DPT", "BONUS", "PRICE", "LIMPRICE", "STOCK", "FLAG", "PRICE2"})
        row += (row.empty() ? "" : "|") + tmx::ecr::Trim(f4str(d4field(d, f)));
      rows.push_back(row);
    }
    d4close(d);
    return rows;
  }
  std::vector<std::string> ItemCodes() {
    std::vector<std::string> codes;
    for (const std::string& row : ItemRows()) codes.push_back(row.substr(0, row.find('|')));
    return codes;
  }
  std::vector<std::string> Journal() {
    std::vector<std::string> out;
    for (const auto& e : sim_.snapshot().journal) out.push_back(e.command);
    return out;
  }

  tmtest::SimHarness sim_{1};
  fs::path home_;
  CODE4 c4_;
};

TEST_F(BatchTest, InfoPrintsTheReplyFieldByField) {
  sim_.apply("P/0120/1/A/001//1//1//1//");
  ToolRun r = Tool("info");
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.output.find("field 1 first text: ECR-SIM"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("field 4 item count: 120"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("port COM1: " + sim_.device() + " ("), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("serial devices:"), std::string::npos) << r.output;
}

// One command programs three registers at once; the one that refuses every item fails alone,
// with its own section of err.log, and the run's status says that one failed.
TEST_F(BatchTest, DownloadsToThreeRegistersAtOnceWithOneFailing) {
  Items({{"777", "ESPRESSO", "1.50"}, {"778", "LATTE", "2.50"}});
  tmtest::SimHarness com3(3), com4(4);
  ASSERT_TRUE(com4.configure("result P/ 7"));
  ToolRun r = Tool("download items --port 1,3 --port 4");
  EXPECT_EQ(r.status, 1) << r.output;
  // The summary row of a register: "records errors time s outcome".
  auto row = [&](int port, const std::string& device) {
    const std::string start = "COM" + std::to_string(port) + std::string(5, ' ') + device;
    const size_t at = r.output.find(start);
    if (at == std::string::npos) return std::string("no row");
    std::istringstream in(
        r.output.substr(at + start.size(), r.output.find('\n', at) - at - start.size()));
    std::string words;
    for (std::string w; in >> w;) words += w + " ";
    return words;
  };
  auto fits = [](const std::string& words, const std::string& counts, const std::string& outcome) {
    return words.rfind(counts, 0) == 0 && words.size() > outcome.size() &&
           words.compare(words.size() - outcome.size(), outcome.size(), outcome) == 0;
  };
  EXPECT_TRUE(fits(row(1, sim_.device()), "2 0 ", " s done ")) << r.output;
  EXPECT_TRUE(fits(row(3, com3.device()), "2 0 ", " s done ")) << r.output;
  EXPECT_TRUE(fits(row(4, com4.device()), "2 2 ", " s failed ")) << r.output;
  for (auto* s : {static_cast<ecrsim::Simulator*>(&sim_), static_cast<ecrsim::Simulator*>(&com3),
                  static_cast<ecrsim::Simulator*>(&com4)}) {
    auto j = s->snapshot().journal;
    EXPECT_TRUE(std::count_if(j.begin(), j.end(),
                              [](const ecrsim::JournalEntry& e) {
                                return e.command.rfind("P/000", 0) == 0;
                              }) == 2)
        << s->device();
  }
  std::ifstream in((folder() / "err.log").string(), std::ios::binary);
  std::stringstream log;
  log << in.rdbuf();
  const std::string entry = "->PLU index range error: Correct command's PLU index number\r\n\r\n";
  EXPECT_EQ(log.str(),
            "---- COM4 " + com4.device() + " ----\r\n\r\n'ESPRESSO'" + entry + "'LATTE'" + entry);
  EXPECT_FALSE(fs::exists(folder() / "err-COM4.log"));

  // Uploads write the tables from one register; port numbers are checked before anything runs.
  for (const char* args : {"upload items --port 1,3", "download items --port 0",
                           "download items --port 3,3", "download items --port 1,"}) {
    ToolRun bad = Tool(args);
    EXPECT_EQ(bad.status, 64) << args << ": " << bad.output;
  }
}

// A port that cannot be opened is explained with the library's own reason: an unsupported rate
// is not "busy", a missing device is missing, a network register that refuses says so.
TEST_F(BatchTest, APortThatCannotBeOpenedSaysWhy) {
  struct Case {
    std::string settings, env, reason;
  } cases[] = {
      {"--baud 12345", "", "unsupported line settings: baud=12345 parity=n data=8 stop=1"},
      {"--baud 115200", "TILLWIRE_COM1=/nonexistent/tty",
       "/nonexistent/tty: No such file or directory"},
      {"--baud 115200", "TILLWIRE_COM1=tcp://127.0.0.1:1", "tcp://127.0.0.1:1: Connection refused"},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(Tool("settings " + c.settings).status, 0);
    ToolRun r = Tool("download items", c.env);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find("Can not open serial port 1"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find(c.reason), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("busy"), std::string::npos) << r.output;
  }
}

TEST_F(BatchTest, DownloadSendsLiveRecordsAndExitsCleanly) {
  Items({{"777", "ESPRESSO", "1.50"}, {"778", "GONE", "1.00"}, {"779", "LATTE", "2.50"}}, 2);
  ToolRun r = Tool("download items");
  EXPECT_EQ(r.status, 0) << r.output;
  auto j = Journal();
  j.erase(j.begin());  // the set-up's "v/"
  EXPECT_EQ(j,
            (std::vector<std::string>{"P/0001/777/ESPRESSO/002//1.50//10//1.80//", "7/0/1/ITEM #1/",
                                      "P/0003/779/LATTE/002//2.50//10//1.80//", "7/0/1/ITEM #3/"}))
      << "a record carrying the deletion mark is not sent";

  r = Tool("download items --modified-only");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(Journal().size(), 5u) << "nothing was edited in this run, so nothing is sent";
}

TEST_F(BatchTest, LoggedErrorsGiveAFailureStatusAndThePath) {
  Items({{"777", "ESPRESSO", "1.50"}});
  ASSERT_TRUE(sim_.configure("result P/ 7"));
  ToolRun r = Tool("download items");
  EXPECT_EQ(r.status, 1);
  std::string log = (folder() / "err.log").string();
  EXPECT_NE(r.output.find(log), std::string::npos) << r.output;
  std::ifstream in(log, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  EXPECT_EQ(ss.str(),
            "'ESPRESSO'->PLU index range error: Correct command's PLU index number\r\n\r\n")
      << "the result texts come from the catalogue";
}

// A header the register refuses: the terminal says so with the register's reason, not only
// where the log is, and the status is a failure.
TEST_F(BatchTest, RefusedHeaderSaysWhyAndFails) {
  ASSERT_TRUE(sim_.configure("result H/ 7"));
  ToolRun r = Tool("download header 'MY SHOP'");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.output.find("Header refused by the register"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find((folder() / "err.log").string()), std::string::npos) << r.output;
}

// The register's items replace the table's, every field the register reports, and the record
// the register does not hold goes.
TEST_F(BatchTest, UploadBringsEveryReportedFieldAndRemovesTheSurplus) {
  Items({{"1", "OLD1", "1.00"}, {"2", "OLD2", "1.00"}, {"3", "OLD3", "1.00"}});
  sim_.apply("P/1/R1/REG1/001//1.00//1//1.50//");
  sim_.apply("P/2/R2/REG2/004//2.25//12.5//0.75//");
  ToolRun r = Tool("upload items");
  EXPECT_EQ(r.status, 0) << r.output;
  // PLUCODE|DESCR|DPT|BONUS|PRICE|LIMPRICE|STOCK|FLAG|PRICE2, each as the register wrote it:
  // LIMPRICE is not reported and keeps the old record's (blank) value.
  EXPECT_EQ(ItemRows(), (std::vector<std::string>{"R1|REG1|001|0|1.00||1|0|1.50",
                                                  "R2|REG2|004|0|2.25||12.5|0|0.75"}));
}

TEST_F(BatchTest, MissingLibraryOrPortChangesNoTable) {
  Items({{"1", "KEEP", "1.00"}});
  const std::pair<std::string, std::string> cases[] = {
      {"TILLWIRE_LIBRARY=/nonexistent/libTillwire.so", "libTillwire.so"},
      {"TILLWIRE_COM1=/nonexistent/tty", "/nonexistent/tty"},
  };
  for (const auto& [env, detail] : cases) {
    ToolRun r = Tool("upload items", env);
    EXPECT_EQ(r.status, 1) << env;
    EXPECT_NE(r.output.find("Can not open serial port 1"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find(detail), std::string::npos) << r.output;
    EXPECT_EQ(ItemCodes(), std::vector<std::string>{"1"});
  }
}

TEST_F(BatchTest, HeaderFooterMessageAndIcon) {
  ToolRun r = Tool("download header --style 2 --lines 1,2 'MY SHOP' 'MAIN ST/1'");
  EXPECT_EQ(r.status, 0) << r.output;
  auto reg = sim_.snapshot().reg;
  EXPECT_EQ(reg.header[0].style, "2");
  // Centred in 32: seven characters get 12 spaces before (12.5 rounds to the even 12) and 13
  // after, nine get 12 and 11.
  EXPECT_EQ(reg.header[0].text, std::string(12, ' ') + "MY SHOP" + std::string(13, ' '));
  EXPECT_EQ(reg.header[1].text, std::string(12, ' ') + "MAIN ST.1" + std::string(11, ' '));
  EXPECT_EQ(reg.header[2].style, "") << "unselected lines go out empty";

  EXPECT_EQ(Tool("download footer --style 5").status, 64);
  EXPECT_EQ(Tool("download footer --lines 4").status, 64);
  r = Tool("download footer --lines 3 'A' 'B' 'THANK YOU'");
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(sim_.snapshot().reg.footer[2].text,
            std::string(12, ' ') + "THANK YOU" + std::string(11, ' '));

  r = Tool("download message 'OPEN 9/5'");
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(sim_.snapshot().reg.message, "OPEN 9.5");

  std::string bmp = (home_ / "logo.bmp").string();
  ASSERT_EQ(std::system(("convert -size 16x2 xc:black -type bilevel 'BMP3:" + bmp + "'").c_str()),
            0);
  r = Tool("download icon '" + bmp + "' --position 3");
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(sim_.snapshot().reg.logos[3].rows.size(), 2u);
  EXPECT_EQ(Journal().back(), "7/0/1/ICON OK./");
}

// Texts given on the command line arrive in the terminal's encoding (UTF-8 here) and reach the
// register as Windows-1250, centred by characters, not bytes.
TEST_F(BatchTest, TextsReachTheRegisterInItsCodePage) {
  const std::string sp14(14, ' ');
  ToolRun r = Tool("download header --lines 1 'ŁÓDŹ'", "LC_ALL=C.UTF-8");
  ASSERT_EQ(r.status, 0) << r.output;
  std::vector<std::string> j = Journal();
  ASSERT_GE(j.size(), 2u);
  EXPECT_EQ(j[j.size() - 2],
            "H/1/" + sp14 + "\xA3\xD3\x44\x8F" + sp14 + "/" + std::string(10, '/'));

  r = Tool("download footer --lines 2 '' 'Děkujeme, přijďte znovu'");  // plain C locale
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(sim_.snapshot().reg.footer[1].text,
            std::string(4, ' ') + "D\xEckujeme, p\xF8ij\xEFte znovu" + std::string(5, ' '));

  r = Tool("download message 'Köszönjük! Árvíztűrő'", "LC_ALL=C.UTF-8");
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(sim_.snapshot().reg.message, "K\xF6sz\xF6nj\xFCk! \xC1rv\xEDzt\xFBr\xF5");

  std::string a96;
  for (int i = 0; i < 96; ++i) a96 += "ą";
  r = Tool("download message '" + a96 + "'");
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(sim_.snapshot().reg.message, std::string(96, '\xB9'));
}

// A text the register cannot take is refused with a message naming the character or the
// length, and nothing at all is sent.
TEST_F(BatchTest, TextsTheRegisterCannotTakeAreRefusedBeforeAnythingIsSent) {
  struct Case {
    std::string args, message;
  };
  const Case cases[] = {
      {"download header 'SHOP' 'Año'",
       "Header line 2: \"ñ\" (U+00F1) has no Windows-1250 form; the register cannot print it. "
       "Nothing was sent."},
      {"download footer '" + std::string(33, 'X') + "'",
       "Footer line 1 has 33 characters; the register takes 32. Nothing was sent."},
      {"download message 'Cena 5 €, 3 ₽'",
       "The message: \"₽\" (U+20BD) has no Windows-1250 form; the register cannot print it. "
       "Nothing was sent."},
      {"download message '" + std::string(97, 'M') + "'",
       "The message has 97 characters; the register takes 96. Nothing was sent."},
  };
  const size_t sent = Journal().size();
  for (const Case& c : cases) {
    ToolRun r = Tool(c.args, "LC_ALL=C.UTF-8");
    EXPECT_EQ(r.status, 64) << c.args;
    EXPECT_NE(r.output.find(c.message), std::string::npos) << c.args << "\n" << r.output;
    EXPECT_EQ(Journal().size(), sent) << c.args;
  }
}

}  // namespace
