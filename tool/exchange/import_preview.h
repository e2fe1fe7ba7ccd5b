// What an import is about to do, before it replaces a working table: the first lines of a text
// file as the import will store them (split at the delimiter of the settings, put into the fields
// by the column map, decoded as the import decodes it), how many records a text or dBase file
// brings, and the sentence that weighs them against the table ("12 records will replace the 4 in
// Items"). The window's import preview shows this; nothing here changes a file.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "data/table_kind.h"

struct CODE4;

namespace tmx {

struct ImportPreview {
  std::vector<std::string> fields;             // "Item Code (column 1)": field captions with
                                               // their columns, in map order (Windows-1250)
  std::vector<std::vector<std::string>> rows;  // the first lines, one value per field
                                               // (Windows-1250)
  std::vector<std::string> firstColumns;       // the first non-blank line's columns (for the map)
  long fileRecords = 0;                        // records the import will write (one per line)
  std::string delimiter;                       // "space" or "comma"
  std::string encoding;                        // how the bytes are read
  std::string error;                           // the file cannot be read: why (UTF-8)
};

// Reads the first `rows` lines of a delimited text file for an import of items or departments
// with the given delimiter setting and column map.
ImportPreview PreviewAsciiImport(const std::string& path, TableKind kind, int delimiter,
                                 std::span<const int> map, int rows = 10);

// The records of the dBase file at path (a ".dbf" extension or none); nothing when the engine
// cannot open it (the import then says why).
std::optional<long> DbfRecordCount(CODE4& engine, const std::string& path);

// "1 record will replace the 4 in Items."
std::string ReplaceSummary(long fileRecords, long tableRecords, const std::string& tableName);

}  // namespace tmx
