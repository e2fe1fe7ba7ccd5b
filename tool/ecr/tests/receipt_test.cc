// The header, footer, message and logo downloads end to end against the simulated register.
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "ecr_fixture.h"

namespace tmx::ecr {
namespace {

namespace fs = std::filesystem;

class ReceiptTest : public EcrFixture {
 protected:
  void SetUp() override { Start(nullptr); }

  // A BMP made by ImageMagick: `spec` are its drawing arguments ending in the output format.
  std::string Bmp(const std::string& name, const std::string& spec) {
    std::string path = (folder_ / name).string();
    std::string cmd = "convert " + spec + "'" + path + "'";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    return path;
  }
};

TEST_F(ReceiptTest, HeaderSendsTheSelectedPreparedLines) {
  ReceiptLines& r = session_->receipt;
  r.SetHeaderStyle(2);
  for (int k = 0; k < 6; ++k) r.SetText(k, k == 3 ? "SALE/50%" : "LINE" + std::to_string(k));
  r.SetSelected(3, true);
  std::ofstream(folder_ / "err.log") << "kept";
  session_->log().Write(7, "earlier");  // the header download neither clears nor deletes
  EXPECT_EQ(Ended(DownloadHeader(*session_)), "ok");
  // Eight characters centred in 32: 12 spaces either side; the slash goes as a dot.
  const std::string line = std::string(12, ' ') + "SALE.50%" + std::string(12, ' ');
  EXPECT_EQ(Journal(),
            (std::vector<std::string>{"v/", "H///////2/" + line + "/////", "7/0/1/Header OK./"}));
  EXPECT_TRUE(session_->errorLogged());
  EXPECT_EQ(ErrLog().rfind("kept", 0), 0u);
  EXPECT_TRUE(ui_.questions.empty());
  ASSERT_EQ(ui_.progress.size(), 1u);
  EXPECT_EQ(ui_.progress[0].caption, "Downloading Header ....");
  EXPECT_EQ(ui_.openProgress, 0);
}

TEST_F(ReceiptTest, HeaderWithoutSelectionStillSendsTheEmptyCommand) {
  EXPECT_EQ(Ended(DownloadHeader(*session_)), "ok");
  EXPECT_EQ(Journal(),
            (std::vector<std::string>{"v/", "H/" + std::string(12, '/'), "7/0/1/Header OK./"}));
}

TEST_F(ReceiptTest, FooterFailureIsLoggedWithoutAQuestion) {
  ASSERT_TRUE(sim_.configure("result F/ 5"));
  session_->receipt.SetText(6, "THANK YOU");
  session_->receipt.SetSelected(6, true);
  EXPECT_EQ(Ended(DownloadFooter(*session_)), "failed");
  // Nine characters in 32: 11.5 spaces before round to the even 12, 11 after.
  EXPECT_EQ(Journal(), (std::vector<std::string>{"v/", "F/0/" + std::string(12, ' ') + "THANK YOU" +
                                                           std::string(11, ' ') + "/////"}))
      << "a footer style never chosen is sent as 0";
  EXPECT_EQ(ErrLog(), "'Footer'->\r\n\r\n");
  EXPECT_TRUE(ui_.questions.empty());
}

TEST_F(ReceiptTest, FooterWithoutSelectionDoesNothing) {
  setenv("TILLWIRE_COM1", "/nonexistent/device", 1);  // not even the port is opened
  EXPECT_EQ(Ended(DownloadFooter(*session_)), "ok");
  EXPECT_TRUE(ui_.messages.empty());
  EXPECT_TRUE(ui_.progress.empty());
}

TEST_F(ReceiptTest, MessageDownload) {
  std::ofstream(folder_ / "err.log") << "old";
  EXPECT_EQ(Ended(DownloadMessage(*session_, "OPEN 9/5 DAILY")), "ok");
  EXPECT_EQ(Journal(), (std::vector<std::string>{"M/OPEN 9.5 DAILY/", "7/0/1/MESSAGE OK./"}));
  EXPECT_FALSE(fs::exists(folder_ / "err.log"));
  EXPECT_EQ(ui_.progress[0].caption, "Downloading message ....");
  EXPECT_EQ(ui_.progress[0].steps, std::vector<int32_t>{1});

  ASSERT_TRUE(sim_.configure("result M/ 2"));
  EXPECT_EQ(Ended(DownloadMessage(*session_, "X")), "failed told");
  EXPECT_EQ(ErrLog(), "'Message'->\r\n\r\n");
  EXPECT_EQ(ui_.questions.size(), 1u);

  ui_.cancelAtStep = 1;
  EXPECT_EQ(Ended(DownloadMessage(*session_, "X")), "cancelled");
  EXPECT_EQ(ui_.questions.size(), 1u) << "a cancel skips the question";
  EXPECT_EQ(TransferState, 0);
}

TEST_F(ReceiptTest, IconRowsReachTheRegisterTopRowFirst) {
  std::string bmp = Bmp("logo.bmp",
                        "-size 16x2 xc:white -fill black -draw 'line 0,0 7,0' "
                        "-type bilevel BMP3:");
  std::vector<std::pair<int, std::string>> boxes;
  session_->iconText = [&](int which, const std::string& text) { boxes.push_back({which, text}); };
  EXPECT_EQ(Ended(DownloadIcon(*session_, bmp, "1")), "ok");
  // Palette entry 0 is black: the top row's left half is 0x00, the rest white 0xFF.
  EXPECT_EQ(Journal(),
            (std::vector<std::string>{"$/1/16/2/1/00FF/", "$/1/16/2/2/FFFF/", "7/0/1/ICON OK./"}));
  auto logo = sim_.snapshot().reg.logos[1];
  EXPECT_EQ(logo.rows, (std::vector<std::string>{"00FF", "FFFF"}));
  // The total restarts the progress with the icon caption; rows step it; the boxes end empty.
  ASSERT_EQ(ui_.progress.size(), 2u);
  EXPECT_EQ(ui_.progress[1].caption, "Downloading icon ....");
  EXPECT_EQ(ui_.progress[1].maximum, 2);
  EXPECT_EQ(ui_.progress[1].steps, (std::vector<int32_t>{0, 1}));
  EXPECT_EQ(ui_.openProgress, 0);
  ASSERT_GE(boxes.size(), 2u);
  EXPECT_EQ(boxes[0], (std::pair<int, std::string>{5, "2"}));
  EXPECT_EQ(boxes[boxes.size() - 2], (std::pair<int, std::string>{4, ""}));
  EXPECT_EQ(boxes.back(), (std::pair<int, std::string>{5, ""}));
}

TEST_F(ReceiptTest, IconRefusals) {
  std::string good = Bmp("good.bmp", "-size 8x1 xc:black -type bilevel BMP3:");
  std::string colour = Bmp("colour.bmp", "-size 8x1 xc:red -type truecolor BMP3:");
  struct Case {
    std::string path, position;
    std::string title;    // of the library's message; "" for none
    std::string logLine;  // "" for no entry
    bool iconOk;
    std::string ended;  // a refusal is a failure: nothing reports the logo as sent
  };
  const Case cases[] = {
      {good, "9", "<bitmapno> must be an integer number ranged 0 - 7\n", "", false, "failed told"},
      {good, "A", "", "", true, "ok"},  // a letter is position 0, a valid slot
      {good, "65537", "<bitmapno> must be an integer number ranged 0 - 7\n", "", false,
       "failed told"},
      {colour, "1", "Format error: BMP file must be back & white format", "'icon'->Packet error.",
       false, "failed told"},
      // A file that cannot be read is refused before the port is opened.
      {(folder_ / "missing.bmp").string(), "1", "Tally-Mater", "", false, "failed told"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path + " at " + c.position);
    ui_.messages.clear();
    ui_.questions.clear();
    ASSERT_TRUE(sim_.configure(""));
    fs::remove(folder_ / "err.log");
    size_t before = Journal().size();
    EXPECT_EQ(Ended(DownloadIcon(*session_, c.path, c.position)), c.ended);
    auto j = Journal();
    bool iconOk = !j.empty() && j.back() == "7/0/1/ICON OK./" && j.size() > before;
    EXPECT_EQ(iconOk, c.iconOk);
    if (c.title.empty()) {
      EXPECT_TRUE(ui_.messages.empty());
    } else {
      ASSERT_EQ(ui_.messages.size(), 1u);
      EXPECT_EQ(ui_.messages[0].title, c.title);
    }
    if (c.logLine.empty()) {
      EXPECT_FALSE(fs::exists(folder_ / "err.log"));
    } else {
      EXPECT_EQ(ErrLog(), c.logLine + "\r\n\r\n");
      EXPECT_EQ(ui_.questions.size(), 1u);
    }
  }
  // The library's "Error" text (a Greek capital Epsilon) reaches the person as "Error".
  (void)DownloadIcon(*session_, colour, "1");
  ASSERT_FALSE(ui_.messages.empty());
  EXPECT_EQ(ui_.messages.back().text, "Error");
}

TEST_F(ReceiptTest, IconFailureAtARowStopsTheTransfer) {
  std::string bmp = Bmp("tall.bmp", "-size 8x8 xc:white -type bilevel BMP3:");
  ASSERT_TRUE(sim_.configure("result $/2/8/8/5/ 35"));
  EXPECT_EQ(Ended(DownloadIcon(*session_, bmp, "2")), "failed told");
  auto j = Journal();
  ASSERT_EQ(j.size(), 5u) << "rows 6 to 8 are not sent, nor the acknowledgement";
  EXPECT_EQ(j.back().rfind("$/2/8/8/5/", 0), 0u) << j.back();
  EXPECT_EQ(ErrLog(), "'icon'->\r\n\r\n");
}

}  // namespace
}  // namespace tmx::ecr
