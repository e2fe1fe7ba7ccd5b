// Worksheet export of real tables, checked byte for byte and through Debian's xlrd.
#include <gtest/gtest.h>

#include "app/tool_settings.h"
#include "exchange/exchange_ops.h"
#include "exchange_fixture.h"

namespace tmx {
namespace {

using testing::kDptFields;
using testing::kItemFields;
using testing::ReadBytes;
using testing::WriteBytes;

const std::string kEmptySheet("\x09\x00\x04\x00\x02\x00\x10\x00\x0A\x00\x00\x00", 12);

std::string Label(int row, int col, const std::string& text) {
  std::string r("\x04\x00", 2);
  r += static_cast<char>(8 + text.size());
  r += '\0';
  r += static_cast<char>(row & 0xFF);
  r += static_cast<char>(row >> 8);
  r += static_cast<char>(col);
  r += std::string(4, '\0');
  r += static_cast<char>(text.size());
  return r + text;
}

using WorksheetExport = testing::ExchangeTest;

TEST_F(WorksheetExport, EmptyOrAllDeletedTableGivesTwelveBytesOverALongerFile) {
  WriteBytes(Path("a.xls"), std::string(1000, 'x'));
  ASSERT_TRUE(WriteExcelPlus(c4, ui, Path("a.xls")));
  EXPECT_EQ(ReadBytes(Path("a.xls")), kEmptySheet);
  Fill(Stem("db/dpts"), kDptFields, {"*1|A", "*2|B"});
  ASSERT_TRUE(WriteExcelDepartments(c4, ui, Path("a.xls")));
  EXPECT_EQ(ReadBytes(Path("a.xls")), kEmptySheet);
  EXPECT_EQ(ui.progress.back().caption, "Writing departments records from excel worksheet");
  EXPECT_EQ(ui.progress.back().steps, (std::vector<int32_t>{1, 2}));
}

TEST_F(WorksheetExport, ColaRecordGivesSixLabels) {
  Fill(Stem("db/plus"), {"PLUCODE", "DESCR"}, {"1|COLA"});
  ASSERT_TRUE(WriteExcelPlus(c4, ui, Path("c.xls")));
  const std::string bytes = ReadBytes(Path("c.xls"));
  ASSERT_GE(bytes.size(), 8u + 13 + 16);
  EXPECT_EQ(bytes.substr(8, 13), Label(0, 0, "1"));
  EXPECT_EQ(bytes.substr(21, 16), Label(0, 1, "COLA"));
  EXPECT_EQ(ui.progress.back().caption, "Writing items records to excel worksheet");
}

TEST_F(WorksheetExport, XlrdReadsLiveRecordsOnConsecutiveRows) {
  Fill(Stem("db/plus"), kItemFields,
       {"12|COLA|3|1.50|1.40|7", "*13|GONE", "14|\xA5\xB9 ZUPA|4|2.00"});
  Settings().pluColumns = {2, 1, 10, 4, 5, 6};  // MODIF is export field 10
  ASSERT_TRUE(WriteExcelPlus(c4, ui, Path("x.xls")));
  int rc = 0;
  const std::string out = testing::RunPython(
      "import xlrd\n"
      "b = xlrd.open_workbook('" + Path("x.xls") + "', encoding_override='cp1250')\n"
      "s = b.sheet_by_index(0)\n"
      "for r in range(s.nrows):\n"
      "  print('|'.join(s.cell_value(r, c) for c in range(s.ncols)))\n"
      "print(set(s.cell_type(r, c) for r in range(s.nrows) for c in range(s.ncols)))\n",
      &rc);
  ASSERT_EQ(rc, 0) << out;
  EXPECT_EQ(out,
            "COLA|12||1.50|1.40|7\n"
            "\xC4\x84\xC4\x85 ZUPA|14||2.00||\n"
            "{1}\n");  // every cell a text cell
}

}  // namespace
}  // namespace tmx
