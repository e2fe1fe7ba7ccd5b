// RecordNavigator: one working table opened for browsing and editing record by record, as the
// window's navigators use it. It keeps the table open from Open until Close, stands on one record
// and reads, writes, marks and seeks records through the table engine; fields travel as text in
// the table's code page (Windows-1250), as stored (trailing blanks kept).
//
// Every write reports the engine's refusal as false; the engine has already told the operator
// through its error handler. No Qt here: the widget binds edit boxes to fields, this does the rest.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct CODE4;
struct DATA4;

namespace tmx {

class RecordNavigator {
 public:
  RecordNavigator() = default;
  ~RecordNavigator() { Close(); }
  RecordNavigator(const RecordNavigator&) = delete;
  RecordNavigator& operator=(const RecordNavigator&) = delete;

  // Opens the table (path without extension), closing one open before. False when it cannot be
  // opened (no engine, no file).
  bool Open(CODE4* engine, const std::string& path);
  void Close();
  bool isOpen() const { return table_ != nullptr; }

  int32_t count() const;
  // Stands on record n; false (and stands nowhere) when n is outside the table or unreadable.
  bool Go(int32_t n);
  int32_t current() const { return current_; }
  // Of the current record: a field's text, whether it carries the deletion mark.
  std::string Field(const std::string& name) const;
  bool deleted() const;

  struct FieldShape {
    bool exists = false;
    char type = 'C';
    int width = 0;
    int decimals = 0;
  };
  FieldShape Shape(const std::string& name) const;

  using Fields = std::vector<std::pair<std::string, std::string>>;  // name, text
  // Writes the fields into record n, or appends them as a new record when n is 0 or outside the
  // table; the navigator then stands on the record written. False when the engine refused, or
  // when a field is not in the table (then nothing is written).
  bool Write(int32_t n, const Fields& fields);
  // Marks record n deleted, or takes the mark away. False when the engine refused.
  bool ToggleDeleted(int32_t n);
  // The record whose key (through the tag) is `key`, 0 when none; the navigator then stands on
  // it, or stays where it was. A key of digits is tried again right-aligned in the code field's
  // width, as a numeric code is indexed ("   7").
  int32_t Seek(const std::string& tag, const std::string& key, const std::string& codeField);
  // Removes the records marked deleted. False when the engine refused (the table is as it was).
  bool Pack();

 private:
  bool engineOk() const;

  CODE4* engine_ = nullptr;
  DATA4* table_ = nullptr;
  int32_t current_ = 0;
};

}  // namespace tmx
