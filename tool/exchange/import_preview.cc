#include "exchange/import_preview.h"

#include <algorithm>

#include "app/codepage.h"
#include "exchange/ascii_line.h"
#include "exchange/line_reader.h"
#include "exchange/text_encoding.h"
#include "tables/table_store.h"

namespace tmx {

ImportPreview PreviewAsciiImport(const std::string& path, TableKind kind, int delimiter,
                                 std::span<const int> map, int rows) {
  ImportPreview p;
  p.delimiter = DelimiterChar(delimiter) == ',' ? "comma" : "space";
  const auto names = Exchange(kind).mapCaptions;
  for (size_t j = 0; j < names.size(); ++j)
    p.fields.push_back(std::string(names[j]) + " (column " +
                       std::to_string(j < map.size() ? map[j] : 0) + ")");
  // The import's own first pass: the same lines, the same encoding, the same refusals.
  LineReader reader;
  TextFileScan scan;
  if (!reader.Open(path) || !ScanTextFile(reader, DelimiterChar(delimiter),
                                          static_cast<size_t>(std::max(rows, 0)), &scan)) {
    p.error =
        reader.error().empty() ? scan.error : reader.error();  // UTF-8, as the file system names it
    return p;
  }
  p.encoding = EncodingName(scan.encoding);
  p.fileRecords = scan.lines;
  Unstorable shownOnly("the working table's code page (Windows-1250)", "Line");
  for (size_t i = 0; i < scan.head.size(); ++i) {
    const auto columns = SplitAsciiLine(
        LineText(scan.head[i], scan.encoding, static_cast<long>(i) + 1, &shownOnly), delimiter);
    std::vector<std::string> row;
    for (size_t j = 0; j < names.size(); ++j)
      row.push_back(AsciiColumn(columns, j < map.size() ? map[j] : 0));
    p.rows.push_back(std::move(row));
  }
  if (scan.firstNonBlankLine > 0)
    p.firstColumns = SplitAsciiLine(
        LineText(scan.firstNonBlank, scan.encoding, scan.firstNonBlankLine, &shownOnly), delimiter);
  return p;
}

std::optional<long> DbfRecordCount(CODE4& engine, const std::string& path) {
  std::string table = path;
  if (table.size() > 4) {
    std::string ext = table.substr(table.size() - 4);
    for (char& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (ext == ".dbf") table.resize(table.size() - 4);
  }
  DATA4* d = d4open(&engine, table.c_str());
  if (!d) return std::nullopt;
  const long count = d4recCount(d);
  d4close(d);
  return count;
}

std::string ReplaceSummary(long fileRecords, long tableRecords, const std::string& tableName) {
  return std::to_string(fileRecords) + (fileRecords == 1 ? " record" : " records") +
         " will replace the " + std::to_string(tableRecords) + " in " + tableName + ".";
}

}  // namespace tmx
