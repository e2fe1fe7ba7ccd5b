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

// The preview reads a file through the import's own first pass: the same line ends, the same
// refusals, and a byte-order mark is not part of the first column.
TEST(ImportPreview, ReadsLinesAsTheImportReadsThem) {
  testing::ScratchDir dir("import_preview_lines");
  TextFileEncoding.reset();
  struct Case {
    std::string bytes;
    std::vector<std::string> firstColumn;  // column 1 of each line shown
    long records;
  };
  const Case cases[] = {
      {"", {}, 0},
      {"\r\n", {""}, 1},
      {"a\r\nb\r\n", {"a", "b"}, 2},
      {"a\rb", {"a", "b"}, 2},
      {"a\nb\n", {"a", "b"}, 2},
      {"a\r\n\r\nb", {"a", "", "b"}, 3},
      {"a\r\r\nb", {"a", "", "b"}, 3},
      {"no end", {"no"}, 1},
      {"\xEF\xBB\xBF"
       "7 Pe\xc4\x8diva",
       {"7"},
       1},
  };
  const int map[] = {1, 2, 3};
  for (const Case& c : cases) {
    testing::WriteBytes(dir / "lines.txt", c.bytes);
    const ImportPreview p =
        PreviewAsciiImport(dir / "lines.txt", TableKind::Items, kDelimiterSpace, map);
    std::vector<std::string> got;
    for (const auto& row : p.rows) got.push_back(row[0]);
    EXPECT_EQ(got, c.firstColumn) << ::testing::PrintToString(c.bytes);
    EXPECT_EQ(p.fileRecords, c.records) << ::testing::PrintToString(c.bytes);
    EXPECT_EQ(p.error, "");
  }
  EXPECT_EQ(
      PreviewAsciiImport(dir / "lines.txt", TableKind::Items, kDelimiterSpace, map).firstColumns,
      (std::vector<std::string>{"7", "Pe\xe8iva"}));

  // What the import refuses, the preview refuses with the same words.
  const std::string path = dir / "refused.txt";
  testing::WriteBytes(path, std::string("1 A\n2 B\0\n", 8));
  EXPECT_EQ(PreviewAsciiImport(path, TableKind::Items, kDelimiterSpace, map).error,
            "Line 2 of " + path + " holds a NUL byte: this is not a text file");
  testing::WriteBytes(path, "1 A\n" + std::string(100, ',') + "\n");
  const ImportPreview wide = PreviewAsciiImport(path, TableKind::Items, kDelimiterComma, map);
  EXPECT_EQ(wide.error, "Line 2 of " + path + " holds 101 columns; a line may hold at most 100");
  EXPECT_TRUE(wide.rows.empty());
}

TEST(ImportPreview, ReplaceSummaryCountsRecords) {
  EXPECT_EQ(ReplaceSummary(1, 0, "Items"), "1 record will replace the 0 in Items.");
  EXPECT_EQ(ReplaceSummary(12, 4, "Departments"), "12 records will replace the 4 in Departments.");
}

}  // namespace
}  // namespace tmx
