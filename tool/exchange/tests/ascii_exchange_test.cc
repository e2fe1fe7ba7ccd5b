// Text import and export against real tables in a scratch program folder.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/tool_settings.h"
#include "exchange/exchange_ops.h"
#include "exchange/text_encoding.h"
#include "exchange_fixture.h"

namespace tmx {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::kDptFields;
using testing::kItemFields;
using testing::ReadBytes;
using testing::WriteBytes;
using Records = std::vector<std::string>;

class AsciiExchange : public testing::ExchangeTest {
 protected:
  Records Items() { return Read(Stem("db/plus"), kItemFields); }
  void SetItems(const Records& r) { Fill(Stem("db/plus"), kItemFields, r); }
  bool Import(const std::string& bytes) {
    WriteBytes(Path("in.txt"), bytes);
    return ReadAscii(c4, ui, *store, TableKind::Items, Path("in.txt"));
  }
};

// The same items written by a Linux program (UTF-8, with and without a byte-order mark), by the
// register's programs (Windows-1250) and by an old DOS program (DOS 852, named with --encoding)
// arrive as the same table.
TEST_F(AsciiExchange, EveryEncodingImportsToTheSameTable) {
  Settings().delimiter = 2;
  const Records expected = {"1|Mas\xb3o|||||",
                            "2|\xbf\xf3\xb3ty|||||",
                            "3|P\xf8\xedli\x9a \x9elu\x9dou\xe8k\xfd|||||",
                            "4|\xcf"
                            "ate\xbe \xe5 \xe0|||||",
                            "5|\xc1rv\xedzt\xfbr\xf5 \xd5\xdb|||||",
                            "6|\xc8"
                            "evap\xe8i\xe8i \x8a\x9e|||||"};
  const std::string utf8 =
      "1,Masło\r\n2,żółty\r\n3,Příliš žluťoučký\r\n4,Ďateľ ĺ ŕ\r\n5,Árvíztűrő ŐŰ\r\n"
      "6,Čevapčiči Šž\r\n";
  struct Case {
    const char* what;
    std::string file;
    std::optional<Encoding> forced;
  };
  const Case cases[] = {
      {"UTF-8", utf8, std::nullopt},
      {"UTF-8 with BOM", "\xEF\xBB\xBF" + utf8, std::nullopt},
      {"Windows-1250",
       "1,Mas\xb3o\r\n2,\xbf\xf3\xb3ty\r\n3,P\xf8\xedli\x9a \x9elu\x9dou\xe8k\xfd\r\n"
       "4,\xcf"
       "ate\xbe \xe5 \xe0\r\n5,\xc1rv\xedzt\xfbr\xf5 \xd5\xdb\r\n"
       "6,\xc8"
       "evap\xe8i\xe8i \x8a\x9e\r\n",
       std::nullopt},
      {"DOS 852",
       "1,Mas\x88o\r\n2,\xbe\xa2\x88ty\r\n3,P\xfd\xa1li\xe7 \xa7lu\x9cou\x9fk\xec\r\n"
       "4,\xd2"
       "ate\x96 \x92 \xea\r\n5,\xb5rv\xa1zt\xfbr\x8b \x8a\xeb\r\n"
       "6,\xac"
       "evap\x9fi\x9fi \xe6\xa7\r\n",
       Encoding::Dos852},
      {"UTF-8 named", utf8, Encoding::Utf8},
  };
  for (const Case& c : cases) {
    SetItems({"x"});
    TextFileEncoding = c.forced;
    EXPECT_TRUE(Import(c.file)) << c.what;
    EXPECT_EQ(Items(), expected) << c.what;
  }
  TextFileEncoding.reset();
  EXPECT_THAT(ui.messages, IsEmpty());
}

// A letter the table cannot hold is written as '?' and reported once, with its record; the
// export writes UTF-8 when asked and Windows-1250 otherwise.
TEST_F(AsciiExchange, UnstorableLettersAreReportedAndExportsChooseTheirEncoding) {
  Settings().delimiter = 2;
  EXPECT_TRUE(Import("1,OK\n2,Año ñ\n3,Ω\n"));
  EXPECT_EQ(Items(), (Records{"1|OK|||||", "2|A?o ?|||||", "3|?|||||"}));
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].text,
            "Record 2: \"?\" (U+00F1) has no form in the working table's code page (Windows-1250); "
            "it was written as \"?\" (and so was any other such character).");
  ui.messages.clear();

  ASSERT_TRUE(Import("1,Mas\xb3o\r\n2,\x80 5\r\n"));  // Windows-1250: not valid UTF-8
  ASSERT_TRUE(WriteAscii(c4, ui, TableKind::Items, Path("out.txt")));
  EXPECT_EQ(ReadBytes(Path("out.txt")), "1,Mas\xb3o,,,,\r\n2,\x80 5,,,,\r\n");
  TextFileEncoding = Encoding::Utf8;
  ASSERT_TRUE(WriteAscii(c4, ui, TableKind::Items, Path("out.txt")));
  EXPECT_EQ(ReadBytes(Path("out.txt")), "1,Masło,,,,\r\n2,€ 5,,,,\r\n");
  TextFileEncoding = Encoding::Dos852;  // no euro sign there
  ASSERT_TRUE(WriteAscii(c4, ui, TableKind::Items, Path("out.txt")));
  EXPECT_EQ(ReadBytes(Path("out.txt")), "1,Mas\x88o,,,,\r\n2,? 5,,,,\r\n");
  TextFileEncoding.reset();
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].text,
            "Line 2: \"\x80\" (U+20AC) has no form in CP852; it was written as \"?\" (and so was "
            "any other such character).");
}

TEST_F(AsciiExchange, SplitsLinesIntoTheMappedFields) {
  struct Case {
    int delimiter;
    std::string file;
    Records items;  // PLUCODE|DESCR|DPT|PRICE|PRICE2|STOCK|BONUS
  };
  const Case cases[] = {
      {2, "12,COLA,3,1.50\r\n", {"12|COLA|3|1.50|||"}},
      // Two spaces enclose an empty column: DESCR is blank and DPT gets what follows.
      {1, "12  COLA\r\n", {"12||COLA||||"}},
      {1, "12 COCA COLA 3\r\n", {"12|COCA|COLA|3|||"}},
      {2, "1,A\r\n\r\n2,B", {"1|A|||||", "||||||", "2|B|||||"}},  // a blank line is a record
      {2, "1,A\r2,B\r", {"1|A|||||", "2|B|||||"}},                // lone CR ends a line
      {2, "1,A\n2,B\n", {"1|A|||||", "2|B|||||"}},                // and so does a lone LF
  };
  for (const auto& c : cases) {
    Settings().delimiter = static_cast<int16_t>(c.delimiter);
    EXPECT_TRUE(Import(c.file));
    EXPECT_EQ(Items(), c.items) << ::testing::PrintToString(c.file);
  }
  EXPECT_THAT(ui.messages, IsEmpty());
}

TEST_F(AsciiExchange, MatchesRecordsByPositionAndRemovesTheSurplus) {
  struct Case {
    Records before;
    Records after;
  };
  // Overwritten records keep the fields the file does not feed (BONUS); appended ones are new.
  const Case cases[] = {
      {{"a||||||9", "b||||||9", "c||||||9", "d||||||9", "e||||||9"},
       {"1|X|||||9", "2|Y|||||9", "3|Z|||||9"}},
      {{"a||||||9", "b||||||9", "c||||||9", "d||||||9"}, {"1|X|||||9", "2|Y|||||9", "3|Z|||||9"}},
      {{"a||||||9", "b||||||9"}, {"1|X|||||9", "2|Y|||||9", "3|Z|||||"}},
      // A line that lands on a record marked deleted makes it live again.
      {{"a||||||9", "*b||||||9", "c||||||9", "d||||||9"}, {"1|X|||||9", "2|Y|||||9", "3|Z|||||9"}},
  };
  for (const auto& c : cases) {
    Import("");  // start from an empty table
    SetItems(c.before);
    EXPECT_TRUE(Import("1,X\r\n2,Y\r\n3,Z\r\n"));
    EXPECT_EQ(Items(), c.after);
    // The index follows the new contents.
    EXPECT_EQ(c4.autoOpen, 1);
    EXPECT_TRUE(Seek(Stem("db/plus"), "3"));
    EXPECT_FALSE(Seek(Stem("db/plus"), "c"));
  }
}

TEST_F(AsciiExchange, EmptyFileEmptiesTheTable) {
  SetItems({"1|A", "2|B"});
  EXPECT_TRUE(Import(""));
  EXPECT_THAT(Items(), IsEmpty());
  ASSERT_EQ(ui.progress.size(), 1u);
  EXPECT_EQ(ui.progress[0].caption, "Read Ascii Plus");
  EXPECT_TRUE(ui.progress[0].ended);
}

// The progress counts lines, whatever their length: "2 of 2" for a file of two lines.
TEST_F(AsciiExchange, ProgressCountsLinesNotBytes) {
  Settings().delimiter = 2;
  EXPECT_TRUE(Import("4711,A DESCRIPTION OF SOME LENGTH,3,1.50\r\n4712,ANOTHER ONE,3,2.50\r\n"));
  ASSERT_EQ(ui.progress.size(), 1u);
  EXPECT_EQ(ui.progress[0].maximum, 2);
  EXPECT_THAT(ui.progress[0].steps, ElementsAre(1, 2));
}

TEST_F(AsciiExchange, SwappedMapRoundTrip) {
  Settings().pluColumns = {2, 1, 3, 4, 5, 6};
  EXPECT_TRUE(Import("COLA,12,3,1.50,1.40,7\r\n"));
  EXPECT_THAT(Items(), ElementsAre("12|COLA|3|1.50|1.40|7|"));
  ASSERT_TRUE(WriteAscii(c4, ui, TableKind::Items, Path("out.txt")));
  EXPECT_EQ(ReadBytes(Path("out.txt")), "COLA,12,3,1.50,1.40,7\r\n");
}

// The change states follow the imported records: a record number the operator had marked deleted
// now holds a live imported record and must not be skipped by the next download; the slot of a
// surplus record that went is cleared.
TEST_F(AsciiExchange, ImportRealignsTheChangeStates) {
  SetItems({"1|A", "*2|B", "3|C", "4|D"});
  RecordState states(100000);
  states.set(2, kDeleted);
  states.set(3, kModified);
  states.set(4, kDeleted);
  Settings().delimiter = 2;
  WriteBytes(Path("in.txt"), "7,X\r\n8,Y\r\n9,Z\r\n");
  ASSERT_TRUE(ReadAscii(c4, ui, *store, TableKind::Items, Path("in.txt"), 0, &states));
  EXPECT_THAT(Items(), ElementsAre("7|X|||||", "8|Y|||||", "9|Z|||||"));
  for (long r = 1; r <= 4; ++r) EXPECT_EQ(states.get(r), kUnchanged) << "record " << r;
}

TEST_F(AsciiExchange, DepartmentImportUsesTheDepartmentMap) {
  Settings().pluColumns = {2, 1, 3, 4, 5, 6};
  Settings().dptColumns = {3, 1, 2};
  WriteBytes(Path("in.txt"), "FRUIT,2,5\r\n");
  ASSERT_TRUE(ReadAscii(c4, ui, *store, TableKind::Departments, Path("in.txt")));
  EXPECT_THAT(Read(Stem("db/dpts"), kDptFields), ElementsAre("5|FRUIT|2|"));
  Settings().pluColumns = {1, 2, 3, 4, 5, 6};
  Settings().dptColumns = {1, 2, 3};
}

TEST_F(AsciiExchange, ExportSkipsDeletedRecordsButCountsThem) {
  SetItems({"1|A|1|1.00|2.00|3", "*2|B", "3|C"});
  Settings().delimiter = 1;
  ASSERT_TRUE(WriteAscii(c4, ui, TableKind::Items, Path("out.txt")));
  // Blank fields give empty columns; the delimiters stay.
  EXPECT_EQ(ReadBytes(Path("out.txt")), "1 A 1 1.00 2.00 3\r\n3 C    \r\n");
  ASSERT_EQ(ui.progress.size(), 1u);
  EXPECT_EQ(ui.progress[0].caption, "Write plus in ascii file.....");
  EXPECT_EQ(ui.progress[0].maximum, 3);
  EXPECT_THAT(ui.progress[0].steps, ElementsAre(1, 2, 3));
}

TEST_F(AsciiExchange, ExportThenImportKeepsEveryRecord) {
  const Records items = {"12|COLA|3|1.50|1.40|7.000|", "13|FANTA ORANGE|4|2.00|||", "14||||||"};
  SetItems(items);
  Fill(Stem("db/dpts"), kDptFields, {"1|FOOD|2|5", "2|DRINKS|1"});
  ASSERT_TRUE(WriteAscii(c4, ui, TableKind::Items, Path("items.txt")));
  ASSERT_TRUE(WriteAscii(c4, ui, TableKind::Departments, Path("dpts.txt")));
  EXPECT_EQ(ReadBytes(Path("dpts.txt")), "1,FOOD,2\r\n2,DRINKS,1\r\n");
  Import("");
  Fill(Stem("db/dpts"), kDptFields, {"9|X|9|7"});
  ASSERT_TRUE(ReadAscii(c4, ui, *store, TableKind::Items, Path("items.txt")));
  ASSERT_TRUE(ReadAscii(c4, ui, *store, TableKind::Departments, Path("dpts.txt")));
  EXPECT_EQ(Items(), items);
  // Records are matched by position: the departments' PRICE stays where the lines land.
  EXPECT_THAT(Read(Stem("db/dpts"), kDptFields), ElementsAre("1|FOOD|2|5", "2|DRINKS|1|"));
}

TEST_F(AsciiExchange, MappingDialogOpensOnceAtTheFirstNonBlankLine) {
  Settings().mappingPrompt = 1;
  std::vector<std::vector<std::string>> shown;
  ui.onMapColumns = [&](TableKind kind, const std::vector<std::string>& values) {
    EXPECT_EQ(kind, TableKind::Items);
    shown.push_back(values);
    // The operator feeds the description from column 3; it applies to this very line.
    ColumnMapModel m = OpenColumnMapping(kind, values, *store);
    m.selectField(1);
    m.selectColumn(2);
    m.addSetting();
    m.saveAllAndExit();
  };
  EXPECT_TRUE(Import("  \r\n\r\n12,x,COLA\r\n13,y,FANTA\r\n"));
  EXPECT_THAT(shown, ElementsAre(ElementsAre("12", "x", "COLA")));
  EXPECT_EQ(Settings().mappingPrompt, 0);
  EXPECT_EQ(store->get(SettingKey::ASCI), "0");
  EXPECT_EQ(store->get(SettingKey::PLUasc), "133456");
  // Column 3 now feeds the description and still the department (four characters wide).
  EXPECT_THAT(Items(), ElementsAre("||||||", "||||||", "12|COLA|COLA||||", "13|FANTA|FANT||||"));
  EXPECT_TRUE(Import("14,z,SPRITE\r\n"));
  EXPECT_EQ(shown.size(), 1u);
}

// A UTF-8 file's byte-order mark is not part of the first column the dialog shows.
TEST_F(AsciiExchange, MappingDialogShowsAUtf8FirstLineWithoutItsByteOrderMark) {
  Settings().mappingPrompt = 1;
  std::vector<std::vector<std::string>> shown;
  ui.onMapColumns = [&](TableKind, const std::vector<std::string>& values) {
    shown.push_back(values);
  };
  EXPECT_TRUE(
      Import("\xEF\xBB\xBF"
             "12,x,K\xC4\x8D\r\n"));
  EXPECT_THAT(shown, ElementsAre(ElementsAre("12", "x", "K\xE8")));
}

TEST_F(AsciiExchange, ProblemsAreReportedAndChangeNothing) {
  struct Case {
    const char* what;
    std::function<bool()> run;
    const char* messagePart;
  };
  std::string wide;
  for (int i = 0; i < 100; ++i) wide += "c,";  // 101 columns
  WriteBytes(Path("wide.txt"), "1,A\r\n" + wide + "\r\n");
  WriteBytes(Path("nul.txt"), std::string("1,A\r\n2,B\r\n3,\0C\r\n", 15));
  WriteBytes(Path("long.txt"), "1,A\n" + std::string(70 * 1024, 'x') + "\n");
  const Case cases[] = {
      {"missing file",
       [&] { return ReadAscii(c4, ui, *store, TableKind::Items, Path("none.txt")); }, "none.txt"},
      {"folder", [&] { return ReadAscii(c4, ui, *store, TableKind::Departments, Path("db")); },
       "folder"},
      {"101 columns", [&] { return ReadAscii(c4, ui, *store, TableKind::Items, Path("wide.txt")); },
       "Line 2"},
      {"a NUL byte", [&] { return ReadAscii(c4, ui, *store, TableKind::Items, Path("nul.txt")); },
       "Line 3 of"},
      {"a line over 64 KiB",
       [&] { return ReadAscii(c4, ui, *store, TableKind::Items, Path("long.txt")); }, "Line 2 of"},
      {"map beyond the list",
       [&] {
         Settings().pluColumns = {1, 2, 3, 4, 5, 11};
         return WriteAscii(c4, ui, TableKind::Items, Path("old.txt"));
       },
       "field 11"},
      {"worksheet map beyond the list",
       [&] {
         Settings().dptColumns = {1, 9, 3};
         return WriteExcel(c4, ui, TableKind::Departments, Path("old.txt"));
       },
       "field 9"},
      {"export over the working table",
       [&] { return WriteAscii(c4, ui, TableKind::Items, Stem("db/plus.dbf")); },
       "is a table file of the data folder"},
      {"export into a missing folder",
       [&] { return WriteAscii(c4, ui, TableKind::Items, Path("no/such/out.txt")); },
       "no/such/out.txt"},
  };
  const Records items = {"1|A|1|1.00|2.00|3.000|", "2|B|0|0.00|0.00|0.000|"};
  SetItems(items);
  WriteBytes(Path("old.txt"), "keep me");
  const std::string table = ReadBytes(Stem("db/plus.dbf"));
  for (const auto& c : cases) {
    ui.messages.clear();
    Settings().pluColumns = {1, 2, 3, 4, 5, 6};
    Settings().dptColumns = {1, 2, 3};
    EXPECT_FALSE(c.run()) << c.what;
    ASSERT_EQ(ui.messages.size(), 1u) << c.what;
    EXPECT_NE(ui.messages[0].text.find(c.messagePart), std::string::npos)
        << c.what << ": " << ui.messages[0].text;
    EXPECT_EQ(ReadBytes(Stem("db/plus.dbf")), table) << c.what;
    EXPECT_EQ(ReadBytes(Path("old.txt")), "keep me") << c.what;
    EXPECT_EQ(ui.openProgress, 0) << c.what;
    EXPECT_EQ(c4.autoOpen, 1) << c.what;
  }
  EXPECT_EQ(Items(), items);
}

}  // namespace
}  // namespace tmx
