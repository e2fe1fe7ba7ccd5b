// One line of a delimited text exchange file, split into its columns.
//
// Lines hold no quoting and no escapes: every delimiter character starts a new column, so two
// adjacent delimiters enclose an empty column, and nothing is trimmed. The character that is not
// the current delimiter is ordinary data (commas in space mode, spaces in comma mode).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tmx {

// Values of the "Delimeter" setting.
inline constexpr int kDelimiterSpace = 1;
inline constexpr int kDelimiterComma = 2;

// The most columns an import line may hold.
inline constexpr int kMaxAsciiColumns = 100;

// The delimiter character of a "Delimeter" setting: ',' for 2, ' ' for anything else (1 is the
// default, and the Settings tab stores only 1 or 2).
char DelimiterChar(int delimiter);

// Columns 1..n of the line as elements 0..n-1. Never empty: a line without a delimiter
// (an empty line too) is one column.
std::vector<std::string> SplitAsciiLine(std::string_view line, int delimiter);

// Column k (1-based) of a split line; a column beyond the line, or below 1, reads as empty.
const std::string& AsciiColumn(const std::vector<std::string>& columns, int k);

}  // namespace tmx
