// The table work of the window's navigators: open, go, read, write or append, the deletion mark,
// seek by the tag (numeric codes right-aligned as they are indexed) and pack, on real working
// tables; what a missing or damaged table and a refused write leave behind.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "data/record_navigator.h"
#include "data/testing/table_rows.h"
#include "working_folder.h"

namespace tmx {
namespace {

using testing::ReadRows;
using testing::WorkingFolder;

std::string Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class Navigator : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(
        testing::FillRows(w.c4, dpts,
                          {"7|FOOD|1|0.00|9.00|X1|1.10|M", "*70|DRINK|2|1.00|8.00|X2|2.20|N",
                           "700|TOYS|3|2.00|7.00|X3|3.30|O"}));
    ASSERT_TRUE(nav.Open(&w.c4, dpts));
  }
  WorkingFolder w;
  const std::string dpts = w.path() + "db/dpts";
  RecordNavigator nav;
};

TEST_F(Navigator, GoesReadsAndDescribesFields) {
  EXPECT_TRUE(nav.isOpen());
  EXPECT_EQ(nav.count(), 3);
  ASSERT_TRUE(nav.Go(2));
  EXPECT_EQ(nav.current(), 2);
  EXPECT_EQ(nav.Field("DESCR"), "DRINK               ") << "as stored: 20 wide, blanks kept";
  EXPECT_EQ(nav.Field("CODE"), "  70");
  EXPECT_TRUE(nav.deleted());
  ASSERT_TRUE(nav.Go(3));
  EXPECT_FALSE(nav.deleted());
  EXPECT_EQ(nav.Field("NOSUCH"), "");
  for (int32_t outside : {0, -1, 4}) {
    EXPECT_FALSE(nav.Go(outside)) << outside;
    EXPECT_EQ(nav.current(), 0) << "stands nowhere after going outside";
    EXPECT_EQ(nav.Field("DESCR"), "");
    EXPECT_FALSE(nav.deleted());
  }
  const RecordNavigator::FieldShape code = nav.Shape("CODE"), price = nav.Shape("PRICE");
  EXPECT_TRUE(code.exists);
  EXPECT_EQ(code.type, 'N');
  EXPECT_EQ(code.width, 4);
  EXPECT_EQ(price.width, 12);
  EXPECT_EQ(price.decimals, 2);
  EXPECT_FALSE(nav.Shape("NOSUCH").exists);
  nav.Close();
  EXPECT_FALSE(nav.isOpen());
  EXPECT_EQ(nav.count(), 0);
  EXPECT_FALSE(nav.Go(1));
}

TEST_F(Navigator, WritesAppendsMarksAndPacksIntoTheTable) {
  ASSERT_TRUE(nav.Write(1, {{"DESCR", "FRESH FOOD"}, {"PRICE", "1.50"}}));
  EXPECT_EQ(nav.current(), 1);
  // 0, or a number past the end, appends; the navigator stands on the new record.
  ASSERT_TRUE(nav.Write(0, {{"CODE", "9"}, {"DESCR", "NEW"}}));
  EXPECT_EQ(nav.current(), 4);
  ASSERT_TRUE(nav.Write(99, {{"CODE", "8"}, {"DESCR", "LAST"}}));
  EXPECT_EQ(nav.current(), 5);
  // A field the table lacks: nothing is written, neither into a record nor appended.
  EXPECT_FALSE(nav.Write(1, {{"DESCR", "NOT WRITTEN"}, {"NOSUCH", "x"}}));
  EXPECT_FALSE(nav.Write(0, {{"CODE", "6"}, {"NOSUCH", "x"}}));
  EXPECT_EQ(nav.count(), 5);
  EXPECT_EQ(ReadRows(w.c4, dpts),
            (std::vector<std::string>{
                "7|FRESH FOOD|1|1.50|9.00|X1|1.10|M", "*70|DRINK|2|1.00|8.00|X2|2.20|N",
                "700|TOYS|3|2.00|7.00|X3|3.30|O", "9|NEW||||||", "8|LAST||||||"}));
  ASSERT_TRUE(nav.ToggleDeleted(2));
  EXPECT_FALSE(nav.deleted()) << "the mark taken away";
  ASSERT_TRUE(nav.ToggleDeleted(4));
  EXPECT_TRUE(nav.deleted());
  EXPECT_FALSE(nav.ToggleDeleted(6));
  ASSERT_TRUE(nav.Pack());
  EXPECT_EQ(nav.count(), 4);
  EXPECT_EQ(ReadRows(w.c4, dpts),
            (std::vector<std::string>{"7|FRESH FOOD|1|1.50|9.00|X1|1.10|M",
                                      "70|DRINK|2|1.00|8.00|X2|2.20|N",
                                      "700|TOYS|3|2.00|7.00|X3|3.30|O", "8|LAST||||||"}));
  // The index follows: the appended code is found where the pack left it.
  EXPECT_EQ(nav.Seek("TAGCODE", "8", "CODE"), 4);
  w.engineErrors.clear();  // the two names the table lacks were reported
}

TEST_F(Navigator, SeeksNumericCodesRightAlignedAndStaysPutWhenNothingIsFound) {
  const struct {
    const char* tag;
    const char* key;
    int32_t record;  // found; 0: none, the navigator stays on record 3
  } cases[] = {
      {"TAGCODE", "7", 1},   // tried as "   7": not the "  70" a plain prefix would miss anyway
      {"TAGCODE", "70", 2},  // marked deleted, still found
      {"TAGCODE", "700", 3}, {"TAGCODE", "   7", 1},  // already aligned
      {"TAGCODE", "8", 0},   {"TAGCODE", "", 1},      // the first key
      {"NOSUCH", "7", 0},
  };
  const char* const descr[] = {"", "FOOD                ", "DRINK               ",
                               "TOYS                "};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.tag) + " '" + c.key + "'");
    ASSERT_TRUE(nav.Go(3));
    EXPECT_EQ(nav.Seek(c.tag, c.key, "CODE"), c.record);
    const int32_t standing = c.record > 0 ? c.record : 3;
    EXPECT_EQ(nav.current(), standing);
    EXPECT_EQ(nav.Field("DESCR"), descr[standing]) << "the record buffer agrees";
  }
  // A character code is not padded: "10" is the code 10, not 100.
  RecordNavigator items;
  const std::string plus = w.path() + "db/plus";
  ASSERT_TRUE(testing::FillRows(w.c4, plus, {"100|HUNDRED", "10|TEN"}));
  ASSERT_TRUE(items.Open(&w.c4, plus));
  EXPECT_EQ(items.Seek("TAGCODE", "10", "PLUCODE"), 2);
  EXPECT_EQ(items.Seek("TAGCODE", "100", "PLUCODE"), 1);
}

TEST(NavigatorFailures, MissingDamagedAndRefusingTables) {
  WorkingFolder w;
  RecordNavigator nav;
  EXPECT_FALSE(nav.Open(nullptr, w.path() + "db/dpts")) << "no engine";
  EXPECT_FALSE(nav.Open(&w.c4, w.path() + "db/nosuch"));
  EXPECT_FALSE(nav.isOpen());
  EXPECT_FALSE(nav.Write(0, {{"CODE", "1"}}));
  EXPECT_FALSE(nav.Pack());
  EXPECT_EQ(nav.Seek("TAGCODE", "1", "CODE"), 0);

  // A record count that runs past the end of the file: the table is not opened (a record would
  // be read past the end), the engine says why, and the file stays as it is.
  const std::string dpts = w.path() + "db/dpts";
  ASSERT_TRUE(testing::FillRows(w.c4, dpts, {"1|ONE", "2|TWO"}));
  std::filesystem::resize_file(dpts + ".dbf", std::filesystem::file_size(dpts + ".dbf") - 20);
  const std::string damaged = Bytes(dpts + ".dbf");
  EXPECT_FALSE(nav.Open(&w.c4, dpts));
  EXPECT_FALSE(nav.isOpen());
  EXPECT_EQ(nav.count(), 0);
  EXPECT_FALSE(nav.Go(1));
  EXPECT_EQ(Bytes(dpts + ".dbf"), damaged);
  EXPECT_FALSE(w.engineErrors.empty()) << "the engine told why";
  w.engineErrors.clear();

  // An index tag this engine cannot keep current: every change is refused, nothing is written.
  const std::string clerks = w.path() + "db/clerks";
  ASSERT_TRUE(testing::FillRows(w.c4, clerks, {"1|ANNA|1234|10001000", "2|BEN|77|11111111"}));
  std::string cdx = Bytes(clerks + ".cdx");
  size_t at = std::string::npos;
  for (size_t k = 512; k + 5 < cdx.size(); k += 512)
    if (cdx.compare(k, 5, "CODE", 5) == 0 || cdx.compare(k, 4, "STR(") == 0) at = k;
  ASSERT_NE(at, std::string::npos) << "the tag's key expression";
  const char kUnknown[] = "SOUNDEX(CODE)";
  std::memcpy(&cdx[at], kUnknown, sizeof kUnknown);
  cdx[at - 2] = sizeof kUnknown;  // its length, the FOR expression's none
  cdx[at - 1] = 0;
  cdx[at - 8] = sizeof kUnknown;
  cdx[at - 7] = 0;
  std::ofstream(clerks + ".cdx", std::ios::binary) << cdx;
  const std::string dbfBefore = Bytes(clerks + ".dbf"), cdxBefore = Bytes(clerks + ".cdx");
  ASSERT_TRUE(nav.Open(&w.c4, clerks));
  EXPECT_FALSE(nav.Write(1, {{"DESCR", "CHANGED"}}));
  EXPECT_FALSE(nav.Write(0, {{"CODE", "3"}}));
  EXPECT_FALSE(nav.ToggleDeleted(2));
  EXPECT_FALSE(nav.Pack());
  EXPECT_TRUE(nav.Go(1)) << "reading goes on";
  EXPECT_EQ(nav.Field("DESCR"), "ANNA                ");
  nav.Close();
  EXPECT_EQ(Bytes(clerks + ".dbf"), dbfBefore);
  EXPECT_EQ(Bytes(clerks + ".cdx"), cdxBefore);
  ASSERT_FALSE(w.engineErrors.empty());
  EXPECT_NE(w.engineErrors[0].find("cannot be kept current"), std::string::npos)
      << w.engineErrors[0];
}

}  // namespace
}  // namespace tmx
