#include "exchange/import_preview.h"

#include "app/codepage.h"
#include "exchange/ascii_line.h"
#include "exchange/exchange_files.h"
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
  std::string raw;
  if (const Result read = ReadWholeFile(path, &raw); !read) {
    p.error = Cp1250ToUtf8(read.message());  // the preview shows UTF-8
    return p;
  }
  // The encoding the import reads the file in: the one chosen for this run, else UTF-8 when the
  // file looks like it, else Windows-1250.
  const Encoding encoding = TextFileEncoding ? *TextFileEncoding : GuessTextEncoding(raw);
  p.encoding = EncodingName(encoding);
  Unstorable unstorable("the working table's code page (Windows-1250)", "Line");
  const std::string bytes = DecodeTextFile(raw, TextFileEncoding, &unstorable);
  const auto lines = SplitAsciiFileLines(bytes);
  p.fileRecords = static_cast<long>(lines.size());
  for (std::string_view line : lines) {
    const auto columns = SplitAsciiLine(line, delimiter);
    if (p.firstColumns.empty() && !TrimBlanks(line).empty()) p.firstColumns = columns;
    if (static_cast<int>(p.rows.size()) < rows) {
      std::vector<std::string> row;
      for (size_t j = 0; j < names.size(); ++j)
        row.push_back(AsciiColumn(columns, j < map.size() ? map[j] : 0));
      p.rows.push_back(std::move(row));
    }
  }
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
