// The command texts, reply splitting, number rules, receipt lines and err.log entries.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "ecr/commands.h"
#include "ecr/error_log.h"
#include "ecr/receipt_lines.h"
#include "ecr/reply.h"

namespace tmx::ecr {
namespace {

TEST(Commands, TextsOfTheRegisterLanguage) {
  struct Case {
    std::string got, want;
  };
  const Case cases[] = {
      {ItemCommand(12, {"777", "ESPRESSO", "1.50", "10", "1.80", 2}),
       "P/0012/777/ESPRESSO/002//1.50//10//1.80//"},
      {ItemCommand(12345, {"1", "A/B", "0.00", "", "", 7}), "P/12345/1/A.B/007//0.00//////"},
      {ItemCommand(1, {"1", "X", "1", "1", "1", 1234}), "P/0001/1/X/1234//1//1//1//"},
      {DepartmentCommand(4, {"BAKERY", "2", "0.00"}), "D/004/BAKERY/2/0.00////"},
      {DepartmentCommand(4, {"FRUIT/VEG", "1", "1.00"}), "D/004/FRUIT.VEG/1/1.00////"},
      {DepartmentCommand(1000, {"D", "1", "0"}), "D/1000/D/1/0////"},
      {ClerkCommand({"3", "ANNA", "1234", "10001000"}), "C/3/ANNA/1234/10001000/"},
      {ClerkCommand({"7", "ANN/MARIE", "", ""}), "C/7/ANN.MARIE///"},
      {MessageCommand("OPEN 9/5"), "M/OPEN 9.5/"},
      {DisplayCommand("ITEM #12"), "7/0/1/ITEM #12/"},
      {ReadRequest('p', 7), "p/7/"},
      {ReadRequest('c', 120), "c/120/"},
      {ZeroPad(-7, 3), "-007"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(Commands, ReplaseSlashAndTrim) {
  EXPECT_EQ(ReplaseSlash("A/B"), "A.B");
  EXPECT_EQ(ReplaseSlash("no slash."), "no slash.");
  EXPECT_EQ(Trim("  ES PRESSO  "), "ES PRESSO");
  EXPECT_EQ(Trim("   "), "");
}

TEST(Reply, FieldsAreSplitAtSlashesSkippingZeroCharacters) {
  ReplyFields f(kRecordLastField);
  f.Split(std::string("A/B/C\0", 6));
  EXPECT_EQ(f[1], "A");
  EXPECT_EQ(f[2], "B");
  EXPECT_EQ(f[3], "C");
  f.Split(std::string("X\0Y/", 4));
  EXPECT_EQ(f[1], "XY");
  EXPECT_EQ(f[2], "");
  EXPECT_EQ(f[3], "C") << "a field the shorter reply does not reach keeps the earlier text";
}

TEST(Reply, SeparatorsBeyondTheLastFieldAreIgnored) {
  ReplyFields f(3);
  f.Split("1/2/3/4/5/6");
  EXPECT_EQ(f[3], "3");
  EXPECT_EQ(f[4], "");
  EXPECT_EQ(f[40], "");
}

TEST(Reply, InformationCountsAndRejectedNumbers) {
  EcrInfo info;
  ASSERT_TRUE(ParseEcrInfo("ECR/V2/1/120/30/0/8/0/0/0/", info));
  EXPECT_EQ(info.text1, "ECR");
  EXPECT_EQ(info.text2, "V2");
  EXPECT_EQ(info.itemCount, 120);
  EXPECT_EQ(info.departmentCount, 30);
  EXPECT_EQ(info.clerkCount, 8);

  ASSERT_TRUE(ParseEcrInfo("a/b/0/2.5/3.5/0/ 8 /", info));
  EXPECT_EQ(info.itemCount, 2);
  EXPECT_EQ(info.departmentCount, 4);
  EXPECT_EQ(info.clerkCount, 8);

  EXPECT_FALSE(ParseEcrInfo("a/b/0/40000/3/0/1/", info));
  EXPECT_EQ(info.departmentCount, 0) << "a rejected reply counts nothing";
  EXPECT_EQ(InfoNumber("32767"), 32767);
  EXPECT_EQ(InfoNumber("-32768"), -32768);
  EXPECT_EQ(InfoNumber("32767.5"), std::nullopt);
}

TEST(Justify, CentresWithHalvesToEven) {
  struct Case {
    const char* text;
    int16_t style;
    size_t before, after;
  };
  const Case cases[] = {
      {"SHOP", 1, 14, 14},
      {"SHOPS", 1, 14, 13},
      {"SHOPPER", 1, 12, 13},
      {"SHOP", 3, 6, 6},
      {"ABCDEFGHIJKLMNOPQRST", 3, 2, 6},
      {"  SHOP  ", 2, 14, 14},
      {"SHOP", 0, 14, 14},
      {"", 4, 8, 8},
  };
  for (const Case& c : cases) {
    std::string t = Trim(c.text);
    std::string want = std::string(c.before, ' ') + t + std::string(c.after, ' ');
    EXPECT_EQ(JustifyTxt(c.text, 32, c.style), want) << c.text << " style " << c.style;
  }
  // A text longer than a normal line (possible through a hand-edited setting) is not cut, and
  // no padding count goes negative.
  std::string longText(40, 'X');
  EXPECT_EQ(JustifyTxt(longText, 32, 1), std::string(4, ' ') + longText + std::string(12, ' '));
  EXPECT_EQ(JustifyTxt("ABC", 8, 1), "  ABC" + std::string(27, ' ')) << "the line stays 32 long";
}

TEST(ReceiptLines, HeaderAndFooterCommands) {
  // Four letters centred in 32 get 14 spaces either side; nine get 12 before (11.5 rounds to
  // the even 12) and 11 after.
  const std::string shop = std::string(14, ' ') + "SHOP" + std::string(14, ' ');
  const std::string sale = std::string(14, ' ') + "SALE" + std::string(14, ' ');
  ReceiptLines r;
  EXPECT_EQ(r.HeaderCommand(), "H/" + std::string(12, '/')) << "no line selected";
  EXPECT_FALSE(r.anyFooterSelected());

  r.SetHeaderStyle(1);
  r.SetText(0, "SHOP");
  r.SetSelected(0, true);
  EXPECT_EQ(r.HeaderCommand(), "H/1/" + shop + "/" + std::string(10, '/'));

  ReceiptLines s;
  s.SetHeaderStyle(2);
  s.SetText(3, "SALE");
  s.SetSelected(3, true);
  EXPECT_EQ(s.HeaderCommand(),
            "H/" + std::string(6, '/') + "2/" + sale + "/" + std::string(4, '/'));

  // A footer line never given a style goes out with style 0; a header style change does not
  // touch the footer, and a style change does not re-prepare a stored line.
  s.SetAllFooter(true);
  s.SetText(7, "THANK/YOU");
  EXPECT_EQ(s.FooterCommand(),
            "F/0//0/" + std::string(12, ' ') + "THANK.YOU" + std::string(11, ' ') + "/0//");
  s.SetHeaderStyle(3);
  EXPECT_EQ(s.footerStyle(), 0);
  EXPECT_EQ(s.prepared(3), sale);
}

class ErrorLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("ecr-log-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
            std::to_string(reinterpret_cast<uintptr_t>(this)));
    std::filesystem::create_directories(dir_);
    texts_.results[7] = "PLU index range error: Correct command's PLU index number";
    texts_.results[101] = "Price limit error: (must not be used for the link code)";
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  std::filesystem::path dir_;
  LogTexts texts_;
};

TEST_F(ErrorLogTest, EntriesByteForByte) {
  struct Case {
    int16_t code;
    const char* subject;
    const char* line;
  };
  const Case cases[] = {
      {7, "ESPRESSO", "'ESPRESSO'->PLU index range error: Correct command's PLU index number"},
      {101, "A", "'A'->Packet error."},
      {102, "A", "'A'->Error in received packet"},
      {103, "A", "'A'->Timeout Error."},
      {104, "A", "'A'->Timeout Error."},
      {105, "A", "'A'->Timeout Error."},
      {106, "A", "'A'->Timeout Error."},
      {11, "Item Index2", "'Item Index2'->"},
      {200, "x", "'x'->"},
      {-1, "x", "'x'->"},
  };
  for (const Case& c : cases) EXPECT_EQ(ErrorLogLine(c.code, c.subject, texts_), c.line);

  std::string path = (dir_ / "err.log").string();
  ErrorLog log(path, texts_);
  EXPECT_FALSE(log.logged());
  EXPECT_EQ(log.LastEntry(), "");
  ASSERT_TRUE(log.Write(7, "ESPRESSO"));
  EXPECT_EQ(log.LastEntry(),
            "'ESPRESSO'->PLU index range error: Correct command's PLU index number");
  ASSERT_TRUE(log.Write(11, "DEPARTMENT INDEX4"));
  EXPECT_TRUE(log.logged());
  EXPECT_EQ(Read(path),
            "'ESPRESSO'->PLU index range error: Correct command's PLU index number\r\n\r\n"
            "'DEPARTMENT INDEX4'->\r\n\r\n");
  EXPECT_EQ(log.LastEntry(), "'DEPARTMENT INDEX4'->");
  log.Delete();
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_EQ(log.LastEntry(), "");
  log.Delete();  // a missing file is fine
}

TEST_F(ErrorLogTest, UnwritableLogStillCountsAsLogged) {
  ErrorLog log((dir_ / "no-such-dir" / "err.log").string(), texts_);
  EXPECT_FALSE(log.Write(7, "X"));
  EXPECT_TRUE(log.logged());
}

}  // namespace
}  // namespace tmx::ecr
