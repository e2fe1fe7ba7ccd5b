// Engine failures: a code from the table below, the failing operation and up to three detail
// lines. Internal code throws TableError; the API catches it at its boundary and reports it
// through the context's handler as the "TABLE ENGINE ERROR" text.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

namespace tables {

enum ErrorCode : int {
  kErrCreate = -20,        // "Creating File"
  kErrOpen = -60,          // "File Find Error Opening File"
  kErrAccess = -61,        // "Access Error Opening File"
  kErrRead = -70,          // "Reading File"
  kErrWrite = -80,         // "Writing to File"
  kErrDataDamaged = -90,   // "Data File Damaged"
  kErrIndexDamaged = -91,  // "Index File Damaged"
  kErrRecord = -110,       // "Invalid Record Number"
  kErrFieldName = -210,    // "Field Name not Found"
  kErrTagName = -220,      // "Tag Name not Found"
  kErrExpression = -240,   // "Unrecognized Key Expression"
  kErrKeyLength = -250,    // "Key Too Long"
  kErrInfo = -300,         // "Invalid Field or Tag Definition"
  kErrLock = -400,         // "Locking File"
  kErrMemory = -920,       // "Memory Error"
  kErrContext = -930,      // "Engine Context not Initialized"
};

const char* errorDescription(int code);

struct TableError : std::runtime_error {
  TableError(int c, std::vector<std::string> d)
      : std::runtime_error(errorDescription(c)), code(c), details(std::move(d)) {}
  int code;
  std::vector<std::string> details;  // at most three are shown
};

[[noreturn]] inline void fail(int code, std::string d1 = {}, std::string d2 = {},
                              std::string d3 = {}) {
  std::vector<std::string> d;
  for (auto* s : {&d1, &d2, &d3})
    if (!s->empty()) d.push_back(std::move(*s));
  throw TableError(code, std::move(d));
}

// "Error #: <code> <operation>", the description, then the detail lines, CR LF between.
std::string formatReport(int code, const std::string& operation,
                         const std::vector<std::string>& details);

}  // namespace tables
