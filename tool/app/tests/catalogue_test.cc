#include "app/catalogue.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>

#include "app/testing/temp_dir.h"

namespace tmx {
namespace {

using testing::ReadAll;
using testing::TempDir;
using testing::WriteAll;

std::string DefaultFile() {
  std::string data;
  for (int n = 1; n <= kCatalogueSize; ++n) data += std::string("\"") + DefaultText(n) + "\"\r\n";
  return data;
}

TEST(CatalogueDefaults, EntriesReadAsTheToolShipsThem) {
  struct Case {
    int entry;
    const char* text;
  } cases[] = {
      {1, "Delete"},
      {5, "Item details"},
      {59, "Space delimeted"},
      {61, "enables once, configuration window at next ascii or excel  file reading"},
      {66, "&User Name:"},
      {85, "Download"},
      {90, "Can not open serial port "},
      {104, "->Timeout Error."},
      {115, "Save Items Data...."},
      {116, "Save Departments Data..."},
      {120, "Read Clerks Data..."},
      {121, "No errors - success"},
      {133, " Printing type range error: Correct command's printing type"},
      {153,
       "Receipt in PAYMENT state         | Send the command when the transaction is not in "
       "payment state."},
      {176,
       "Transaction total limit: The transaction reached the programmed limit. Correct the "
       "amount or increase the limit."},
  };
  MessageCatalogue c;
  c.FillDefaultTexts();
  for (const Case& k : cases) EXPECT_EQ(c.text(k.entry), k.text) << "entry " << k.entry;
  EXPECT_EQ(c.text(88), c.text(89));
  EXPECT_EQ(c.text(149), c.text(150));
  for (int n = 1; n <= kCatalogueSize; ++n) EXPECT_FALSE(c.text(n).empty()) << "entry " << n;
  // Look-ups by group and out of range never fail.
  EXPECT_EQ(c.message(1), c.text(88));
  EXPECT_EQ(c.message(33), c.text(120));
  EXPECT_EQ(c.message(0), "");
  EXPECT_EQ(c.message(34), "");
  EXPECT_EQ(c.resultText(0), c.text(121));
  EXPECT_EQ(c.resultText(55), c.text(176));
  EXPECT_EQ(c.resultText(56), "");
  EXPECT_EQ(c.text(0), "");
  EXPECT_EQ(c.text(177), "");
}

TEST(ResultMessages, SlotsComeFromTheirEntries) {
  MessageCatalogue c;
  c.FillDefaultTexts();
  c.setText(128, "Chyba indexu PLU");  // entry 121 + 7: code 7
  ResultMessageTable t;
  t.Build(c);
  EXPECT_EQ(t[0], "No errors - success");
  EXPECT_EQ(t[7], "Chyba indexu PLU");
  EXPECT_EQ(t[15], " Printing type range error: Correct command's printing type");
  EXPECT_EQ(t[26], "ECR is busy in another task: Wait for the ECR to complete its task");
  EXPECT_EQ(t[30], "User report is open.");
  EXPECT_EQ(t[31], "User report is open.");
  EXPECT_EQ(t[35], "Error in bitmap packet.");
  EXPECT_EQ(t[131], c.text(176));
  for (int code : {11, 13, 14, 19, 21, 24, 36, 99, 102, 103, 107, 113, 129, 130, 132, -1, 255})
    EXPECT_EQ(t[code], "") << "code " << code;
}

TEST(LanguageFile, DefaultsAreWrittenAsQuotedCrLfLines) {
  TempDir dir;
  MessageCatalogue c;
  c.FillDefaultTexts();
  const Result saved = c.SaveLanguageFile(dir.path() + "lang.cf");
  ASSERT_TRUE(saved.ok()) << saved.message();
  EXPECT_EQ(ReadAll(dir.path() + "lang.cf"), DefaultFile());
}

TEST(LanguageFile, TranslationRoundTripsByteForByte) {
  TempDir dir;
  MessageCatalogue c;
  c.FillDefaultTexts();
  c.setText(1, "Usu\xF1");               // Windows-1250 n with acute
  c.setText(85, "Wy\x9Clij \"teraz\"");  // quotes inside are not escaped
  c.setText(88, "");
  c.setText(89, "Zadejte heslo");  // equal defaults, different translations
  const std::string path = dir.path() + "lang.cf";
  ASSERT_TRUE(c.SaveLanguageFile(path).ok());
  MessageCatalogue back;
  std::vector<std::string> problems;
  ASSERT_TRUE(back.LoadLanguageFile(path, &problems));
  EXPECT_TRUE(problems.empty());
  for (int n = 1; n <= kCatalogueSize; ++n) EXPECT_EQ(back.text(n), c.text(n)) << "entry " << n;
}

// A translation saved by a UTF-8 editor (with its byte-order mark) reads as the same texts as
// the Windows-1250 file; without the mark, or not valid UTF-8, the file is Windows-1250.
TEST(LanguageFile, Utf8WithBomIsReadAsUtf8) {
  TempDir dir;
  const std::string path = dir.path() + "lang.cf";
  std::string data = DefaultFile();
  data.replace(data.find("\"Delete\""), 8, "\"Usuń\"");
  data.replace(data.find("\"Save\""), 6, "\"Uložit\"");
  data.replace(data.find("\"List\""), 6, "\"Año\"");
  struct Case {
    std::string file;
    std::string entry1, entry2, entry4;
    size_t problems;
  };
  const Case cases[] = {
      {"\xEF\xBB\xBF" + data, "Usu\xF1", "Ulo\x9Eit", "A?o", 1},
      {data, "Usu\xC5\x84", "Ulo\xC5\xBEit", "A\xC3\xB1o", 0},  // no mark: bytes as they are
  };
  for (const Case& c : cases) {
    WriteAll(path, c.file);
    MessageCatalogue cat;
    std::vector<std::string> problems;
    ASSERT_TRUE(cat.LoadLanguageFile(path, &problems));
    EXPECT_EQ(cat.text(1), c.entry1);
    EXPECT_EQ(cat.text(2), c.entry2);
    EXPECT_EQ(cat.text(4), c.entry4);
    EXPECT_EQ(cat.text(5), "Item details");
    ASSERT_EQ(problems.size(), c.problems);
    if (c.problems) {
      EXPECT_EQ(problems[0],
                path + ":4: \"ñ\" (U+00F1) has no Windows-1250 form; it is shown as \"?\"");
    }
  }
}

TEST(LanguageFile, FirstAndLastCharactersAreDroppedWhateverTheyAre) {
  TempDir dir;
  const std::string path = dir.path() + "lang.cf";
  std::string data = DefaultFile();
  // Line 2 without quotes, line 3 two quotes, line 4 with LF only, then lines past 176.
  data.replace(data.find("\"Save\""), 6, "Save");
  data.replace(data.find("\"Search\""), 8, "\"\"");
  data.replace(data.find("\"List\"\r\n"), 8, "[List]\n");
  data += "\"extra line\"\r\n\"another\"\r\n";
  WriteAll(path, data);
  MessageCatalogue c;
  std::vector<std::string> problems;
  ASSERT_TRUE(c.LoadLanguageFile(path, &problems));
  EXPECT_TRUE(problems.empty());
  EXPECT_EQ(c.text(1), "Delete");
  EXPECT_EQ(c.text(2), "av");
  EXPECT_EQ(c.text(3), "");
  EXPECT_EQ(c.text(4), "List");
  EXPECT_EQ(c.text(176), DefaultText(176));
}

TEST(LanguageFile, DamagedFilesFallBackToDefaultsAndNameTheLine) {
  struct Case {
    const char* what;
    std::string data;
    int firstDefault;           // first entry expected to keep its default
    std::string problemMarker;  // what the report names
  };
  std::string tenLines;
  for (int n = 1; n <= 10; ++n) tenLines += "\"T" + std::to_string(n) + "\"\r\n";
  std::string shortLine = DefaultFile();
  shortLine.replace(0, 8, "\"Smazat\"");
  shortLine.replace(shortLine.find("\"Item details\""), 14, "x");
  const Case cases[] = {
      {"short file", tenLines, 11, "lang.cf:11:"},
      {"empty file", "", 1, "lang.cf:1:"},
      {"one-character line", shortLine, 5, "lang.cf:5:"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    TempDir dir;
    WriteAll(dir.path() + "lang.cf", k.data);
    MessageCatalogue c;
    std::vector<std::string> problems;
    c.LoadLanguageFile(dir.path() + "lang.cf", &problems);
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_NE(problems[0].find(k.problemMarker), std::string::npos) << problems[0];
    EXPECT_EQ(c.text(k.firstDefault), DefaultText(k.firstDefault));
    EXPECT_EQ(c.text(176), DefaultText(176));
    if (k.firstDefault > 1) {
      EXPECT_NE(c.text(1), DefaultText(1));  // the lines before came from the file
    }
  }
}

// A line too long to be a text, or holding a NUL byte, keeps its entry's default; the lines
// after it are read as usual.
TEST(LanguageFile, OverlongAndNulLinesKeepTheirDefaultsAndTheRestIsRead) {
  std::string data;
  for (int n = 1; n <= kCatalogueSize; ++n) {
    std::string line = "\"T" + std::to_string(n) + "\"";
    if (n == 5) line = "\"" + std::string(kMaxLanguageLine + 10, 'x') + "\"";
    if (n == 7) line = std::string("\"A\0B\"", 5);
    data += line + (n == 3 ? "\n" : "\r\n");
  }
  TempDir dir;
  WriteAll(dir.path() + "lang.cf", data);
  MessageCatalogue c;
  std::vector<std::string> problems;
  ASSERT_TRUE(c.LoadLanguageFile(dir.path() + "lang.cf", &problems));
  EXPECT_EQ(c.text(4), "T4");
  EXPECT_EQ(c.text(5), DefaultText(5));
  EXPECT_EQ(c.text(6), "T6");
  EXPECT_EQ(c.text(7), DefaultText(7));
  EXPECT_EQ(c.text(176), "T176");
  ASSERT_EQ(problems.size(), 2u);
  EXPECT_EQ(
      problems[0],
      dir.path() + "lang.cf:5: line longer than 65536 bytes; entry 5 keeps its built-in text");
  EXPECT_EQ(problems[1],
            dir.path() + "lang.cf:7: line holding a NUL byte; entry 7 keeps its built-in text");
}

TEST(LanguageFile, FirstStartCreatesTheFileAndLaterStartsReadIt) {
  TempDir dir;
  MessageCatalogue first;
  std::vector<std::string> problems;
  LoadOrCreateLanguageFile(first, dir.path(), &problems);
  EXPECT_TRUE(problems.empty());
  EXPECT_EQ(ReadAll(dir.path() + "lang.cf"), DefaultFile());

  std::string data = DefaultFile();
  data.replace(data.find("\"Download\""), 10, "\"Odeslat\"");
  WriteAll(dir.path() + "lang.cf", data);
  MessageCatalogue second;
  LoadOrCreateLanguageFile(second, dir.path(), &problems);
  EXPECT_EQ(second.text(85), "Odeslat");
  EXPECT_EQ(ReadAll(dir.path() + "lang.cf"), data);  // never rewritten once it exists
}

TEST(LanguageFile, UnwritableFolderKeepsTheDefaultsAndSaysWhy) {
  TempDir dir;
  chmod(dir.path().c_str(), 0500);
  if (access(dir.path().c_str(), W_OK) == 0) {  // root: ctest runs it again without that power
    chmod(dir.path().c_str(), 0700);
    GTEST_SKIP() << "this process writes into read-only folders";
  }
  MessageCatalogue c;
  std::vector<std::string> problems;
  LoadOrCreateLanguageFile(c, dir.path(), &problems);
  chmod(dir.path().c_str(), 0700);
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_NE(problems[0].find("lang.cf"), std::string::npos);
  EXPECT_EQ(c.text(85), "Download");
}

TEST(LanguageFile, MissingFolderKeepsTheDefaultsAndSaysWhy) {
  TempDir dir;
  MessageCatalogue c;
  std::vector<std::string> problems;
  LoadOrCreateLanguageFile(c, dir.path() + "no/such/folder/", &problems);
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_NE(problems[0].find("lang.cf"), std::string::npos);
  EXPECT_EQ(c.text(1), "Delete");
}

TEST(CaptionTargets, EveryCaptionEntryHasItsControls) {
  // Entries 1-72 and 75-87 reach at least one control; 73, 74 and the messages never.
  std::array<int, kCatalogueSize + 1> uses{};
  for (const CaptionTarget& t : kCaptionTargets) ++uses[t.entry];
  for (int n = 1; n <= 87; ++n) {
    if (n == 73 || n == 74)
      EXPECT_EQ(uses[n], 0) << n;
    else
      EXPECT_GE(uses[n], 1) << n;
  }
  EXPECT_EQ(uses[1], 3);   // three navigators
  EXPECT_EQ(uses[49], 2);  // header and footer print sizes
  EXPECT_EQ(uses[68], 2);  // login Cancel and Dialog4's button
  EXPECT_EQ(uses[82], 3);
  EXPECT_EQ(kCaptionTargets.back().control, std::string("ZelDBButton3"));
}

// Where the entries go, control by control, for the rows where a slip would not show in a count:
// the department labels run 2, 1, 3; entry 68 serves two forms; the login title has no control.
TEST(CaptionTargets, KnownRowsNameTheirControls) {
  struct Row {
    int entry;
    std::string form, control;
    int element;
    std::string member;
    bool operator==(const Row&) const = default;
  };
  std::vector<Row> table;
  for (const CaptionTarget& t : kCaptionTargets)
    table.push_back({t.entry, t.form, t.control, t.element, t.member});
  const Row known[] = {
      {1, "Form1", "ZelDBMaster1", -1, "DeleteCaption"},
      {4, "Form1", "ZelDBMaster3", -1, "ListCaption"},
      {5, "Form1", "Frame1", -1, "Caption"},
      {14, "Form1", "Frame13", -1, "Caption"},
      {21, "Form1", "ZelDBEditBox2", 2, "Label"},
      {22, "Form1", "ZelDBEditBox2", 1, "Label"},
      {23, "Form1", "ZelDBEditBox2", 3, "Label"},
      {34, "Form1", "Check11", 8, "Caption"},
      {66, "frmLogin", "lblLabels", 0, "Caption"},
      {68, "frmLogin", "cmdCancel", -1, "Caption"},
      {68, "Dialog4", "ZelDBButton2", -1, "Caption"},
      {70, "frmLogin", "", -1, "Caption"},
      {82, "Form1", "Check3", -1, "Caption"},
  };
  for (const Row& k : known)
    EXPECT_NE(std::find(table.begin(), table.end(), k), table.end())
        << "entry " << k.entry << " " << k.form << "." << k.control << "(" << k.element << ")";
  // The order ApplyCaptions keeps: the navigators first, ZelDBMaster1 to 3.
  EXPECT_EQ(table[0], known[0]);
  EXPECT_EQ(table[11], known[1]);
}

}  // namespace
}  // namespace tmx
