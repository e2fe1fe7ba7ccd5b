// The import preview: the first lines of a text file as the import will store them, how many
// records it brings, and what it cannot read.
#include "exchange/import_preview.h"

#include <gtest/gtest.h>

#include "exchange/ascii_line.h"
#include "exchange/text_encoding.h"
#include "test_files.h"

namespace tmx {
namespace {

using Rows = std::vector<std::vector<std::string>>;

TEST(ImportPreview, ShowsTheFirstLinesAsTheImportStoresThem) {
  testing::ScratchDir dir("import_preview");
  TextFileEncoding.reset();
  // A blank first line is a record too; the map's column 4 is past every line's end.
  testing::WriteBytes(dir / "dpts.txt", "\r\n7,Pe\xe8iva,2\r\n8,Ml\xe9ko,1\r\n9,Maso,3\r\n");
  const int map[] = {1, 2, 4};
  ImportPreview p =
      PreviewAsciiImport(dir / "dpts.txt", TableKind::Departments, kDelimiterComma, map, 3);
  EXPECT_EQ(p.error, "");
  EXPECT_EQ(p.delimiter, "comma");
  EXPECT_EQ(p.encoding, "WINDOWS-1250");
  EXPECT_EQ(p.fields, (std::vector<std::string>{"CODE (column 1)", "DESCRIPTION (column 2)",
                                                "VAT (column 4)"}));
  EXPECT_EQ(p.fileRecords, 4);
  EXPECT_EQ(p.rows, (Rows{{"", "", ""}, {"7", "Pe\xe8iva", ""}, {"8", "Ml\xe9ko", ""}}));
  EXPECT_EQ(p.firstColumns, (std::vector<std::string>{"7", "Pe\xe8iva", "2"}));

  // UTF-8 from a Linux program is read as UTF-8 and shown in the table's code page.
  testing::WriteBytes(dir / "utf8.txt", "7 Pe\xc4\x8diva 2\n");
  p = PreviewAsciiImport(dir / "utf8.txt", TableKind::Departments, kDelimiterSpace, map);
  EXPECT_EQ(p.delimiter, "space");
  EXPECT_EQ(p.encoding, "UTF-8");
  EXPECT_EQ(p.rows, (Rows{{"7", "Pe\xe8iva", ""}}));
}

TEST(ImportPreview, SaysWhyAFileCannotBeRead) {
  testing::ScratchDir dir("import_preview_errors");
  const int map[] = {1, 2, 3};
  for (const std::string& path : {dir / "missing.txt", dir.path().string()}) {
    const ImportPreview p = PreviewAsciiImport(path, TableKind::Items, kDelimiterSpace, map);
    EXPECT_NE(p.error.find(path), std::string::npos) << p.error;
    EXPECT_EQ(p.fileRecords, 0);
    EXPECT_TRUE(p.rows.empty());
  }
}

TEST(ImportPreview, ReplaceSummaryCountsRecords) {
  EXPECT_EQ(ReplaceSummary(1, 0, "Items"), "1 record will replace the 0 in Items.");
  EXPECT_EQ(ReplaceSummary(12, 4, "Departments"), "12 records will replace the 4 in Departments.");
}

}  // namespace
}  // namespace tmx
