#include "exchange/ascii_line.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace tmx {
namespace {

using ::testing::ElementsAre;
using Columns = std::vector<std::string>;

struct SplitCase {
  const char* line;
  int delimiter;
  Columns columns;
};

TEST(SplitAsciiLine, SplitsAtEveryDelimiterAndKeepsEverythingElse) {
  const SplitCase cases[] = {
      {"12,COLA,3,1.50", kDelimiterComma, {"12", "COLA", "3", "1.50"}},
      // Two spaces enclose an empty column, so COLA lands in the third column.
      {"12  COLA", kDelimiterSpace, {"12", "", "COLA"}},
      // The other character is data; nothing is trimmed.
      {" COCA COLA ,1,5", kDelimiterComma, {" COCA COLA ", "1", "5"}},
      {"1,5 COLA", kDelimiterSpace, {"1,5", "COLA"}},
      {"", kDelimiterComma, {""}},
      {",", kDelimiterComma, {"", ""}},
      {"A ", kDelimiterSpace, {"A", ""}},
  };
  for (const auto& c : cases) EXPECT_EQ(SplitAsciiLine(c.line, c.delimiter), c.columns) << c.line;
}

TEST(SplitAsciiLine, ColumnsBeyondTheLineReadEmpty) {
  const Columns cols = SplitAsciiLine("12,COLA,3,1.50", kDelimiterComma);
  EXPECT_EQ(AsciiColumn(cols, 1), "12");
  EXPECT_EQ(AsciiColumn(cols, 4), "1.50");
  EXPECT_EQ(AsciiColumn(cols, 5), "");
  EXPECT_EQ(AsciiColumn(cols, 0), "");
  EXPECT_EQ(AsciiColumn(cols, 1000), "");
}

}  // namespace
}  // namespace tmx
