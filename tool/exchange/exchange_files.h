// File helpers of the exchange: reading a whole exchange file, writing an export beside its
// target and renaming it into place, and naming dBase files for the table store.
#pragma once

#include <string>
#include <string_view>

#include "app/result.h"

namespace tmx {

// Removes leading and trailing blanks (spaces), as exported values and import checks do.
std::string_view TrimBlanks(std::string_view text);

// Reads the whole file. A failure says why it cannot be opened or read.
Result ReadWholeFile(const std::string& path, std::string* bytes);

// True when both paths name the same existing file.
bool SameFile(const std::string& a, const std::string& b);

// An export's output: a fresh file beside the target, renamed over the target by Commit.
// Dropped without Commit, the file is removed and the target stays as it was.
class PendingFile {
 public:
  // suffix: appended to the temporary name (".dbf" where the table store must open it).
  explicit PendingFile(std::string target, std::string_view suffix = "");
  ~PendingFile();
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;

  // Creates the temporary file (empty). Fails when the folder refuses it.
  Result Create();
  // Creates the temporary file as a copy of source.
  Result CreateCopyOf(const std::string& source);
  const std::string& path() const { return temp_; }
  const std::string& target() const { return target_; }
  // Renames the file over the target.
  Result Commit();

 private:
  std::string target_;
  std::string temp_;
  bool created_ = false;
};

// The name the table store opens a dBase file by: the path without its ".dbf" (any letter
// case). A path without that ending is returned unchanged.
std::string DbfStem(const std::string& path);
// The file a dBase export writes: the path, with ".dbf" added when it has no such ending.
std::string DbfExportPath(const std::string& path);

}  // namespace tmx
