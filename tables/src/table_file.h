// One open table file in this process: the data file, its production index when open, and the
// parsed key expressions of the index's tags. Every handle on the same path shares one object,
// so handles see each other's appends, writes, deletions and packs at once.
//
// Consistency of the index with its data file. The index header carries a stamp: clear while
// the index matched the data file of the recorded size, modification time and record count.
// The first change of a session sets the dirty flag; closing the last handle clears it. On
// opening, an index whose stamp is missing, dirty or does not match the data file is checked
// key by key against the records and rebuilt (into a new file renamed over the old one) when
// it disagrees. A structurally damaged index is reported and rebuilt the same way; one whose
// tag definitions cannot be read is reported and left untouched, and the table opens without it.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "cdx.h"
#include "dbf.h"
#include "error.h"
#include "key_expr.h"

namespace tables {

using Notice = std::function<void(const TableError&)>;

class TableFile {
 public:
  // The shared object for `basePath` (without extension); opens the index too when `withIndex`.
  // Problems that do not stop the opening (an index rebuilt) go to `notice`.
  static std::shared_ptr<TableFile> acquire(const std::string& basePath, bool withIndex,
                                            const Notice& notice);
  static bool isOpen(const std::string& dbfPath);
  ~TableFile();

  std::recursive_mutex mu;

  DbfFile& dbf() { return *dbf_; }
  // The index when open and usable; null otherwise.
  CdxFile* cdx() { return cdxUsable_ ? cdx_.get() : nullptr; }
  const KeyExpr& expr(size_t tag) const { return exprs_[tag]; }
  long tagIndex(const std::string& name) const;  // -1 none

  uint32_t append(const char* rec);
  void write(uint32_t recNo, const char* rec);
  void setFlag(uint32_t recNo, char flag);
  void pack();
  void reindex();
  // Marks the index unusable after a damage found while working; it is not written again until
  // it is rebuilt.
  void indexDamaged() { cdxUsable_ = false; }

 private:
  TableFile() = default;
  void openIndex(const Notice& notice);
  bool verifyIndex(std::string* why);
  void rebuild();
  void beginWrite();
  void endWrite();

  std::string base_;     // data file path without its extension
  std::string cdxPath_;  // where the production index is (or would be)
  std::unique_ptr<DbfFile> dbf_;
  std::unique_ptr<CdxFile> cdx_;
  std::vector<KeyExpr> exprs_;
  std::vector<std::string> tagNames_, tagExprs_;  // definitions kept for rebuilding
  bool indexTried_ = false;
  bool cdxUsable_ = false;
  bool changed_ = false;  // the index was changed since it was last stamped clean
  // The data file as this process last left it: a record count or modification time that
  // differs at the next write or at closing means another program changed it meanwhile.
  uint32_t ownCount_ = 0;
  int64_t ownMtime_ = 0;
  void noteOwnWrite();
};

}  // namespace tables
