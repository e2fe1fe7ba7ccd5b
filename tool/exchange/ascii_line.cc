/*
 * Splits one exchange line into its columns at every delimiter character, then reads a column by
 * its 1-based number.
 */
#include "exchange/ascii_line.h"

namespace tmx {

char DelimiterChar(int delimiter) { return delimiter == kDelimiterComma ? ',' : ' '; }

std::vector<std::string> SplitAsciiLine(std::string_view line, int delimiter) {
  const char sep = DelimiterChar(delimiter);
  // Starting with one column lets a line without delimiters stay one column.
  std::vector<std::string> columns(1);
  size_t start = 0;
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] == sep) {
      columns.back().assign(line.substr(start, i - start));
      columns.emplace_back();
      start = i + 1;
    }
  }
  // The text after the last delimiter closes the final column: "a,,b" gives "a", "", "b".
  columns.back().assign(line.substr(start));
  return columns;
}

const std::string& AsciiColumn(const std::vector<std::string>& columns, int k) {
  // Static, so the returned reference outlives the call.
  static const std::string empty;
  if (k < 1 || static_cast<size_t>(k) > columns.size()) return empty;
  return columns[static_cast<size_t>(k) - 1];
}

}  // namespace tmx
