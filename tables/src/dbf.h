// The dBase data file (.dbf), as FoxPro and dBase III write it.
//
// File header (32 bytes, little-endian numbers):
//   OFFSET SIZE DESCRIPTION
//   0      1    version: 0x03 (dBase III / FoxPro without memo); 0x30/0x31/0x32 Visual FoxPro,
//               0x83/0xF5/0x8B with memo are read as well
//   1      3    date of last update: YY (year - 1900), MM, DD
//   4      4    record count
//   8      2    header length: 32 + 32 * fields + 1 (+ 263 for Visual FoxPro's backlink)
//   10     2    record length: 1 (deletion flag) + the field widths
//   12     16   reserved
//   28     1    table flags: 0x01 a structural (production) .cdx exists
//   29     1    code page mark
//   30     2    reserved
// Field descriptors follow, 32 bytes each, ended by 0x0D:
//   0      11   name, upper case, zero-padded
//   11     1    type: C character, N numeric, F float, D date (YYYYMMDD), L logical, others raw
//   12     4    displacement of the field in the record (FoxPro; 0 in dBase III)
//   16     1    width
//   17     1    decimals
//   18     14   reserved
// Records start at the header length: one flag byte (' ' live, '*' deleted) and the fields as
// fixed-width text. 0x1A follows the last record.
//
// Crash safety: an append writes the record (and the end marker) before it raises the record
// count in the header, so a record is either counted and complete or not counted at all. In a
// batch the count is raised once, at its commit: a batch cut short leaves the table as before.
// Readers that go by the end marker rather than the count (dbfread reads up to 0x1A) must not
// see a batch's uncounted records either: the first record a batch appends keeps 0x1A in its
// flag byte on disk until the commit writes its real flag (kept in memory meanwhile).
// Every change (append, write, deletion flag) also sets the date of last update.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "file_posix.h"

namespace tables {

struct DbfField {
  std::string name;
  char type = 'C';
  int len = 0;
  int dec = 0;
  int offset = 0;  // within the record, after the flag byte
};

class DbfFile {
 public:
  // Opens and validates the header; throws TableError (kErrOpen, kErrDataDamaged, ...).
  static std::unique_ptr<DbfFile> open(const std::string& path);
  // Writes an empty table with the given fields.
  static void create(const std::string& path, const std::vector<DbfField>& fields,
                     bool structuralIndex, int codePage, bool mayOverwrite);

  const std::string& path() const { return file_.path(); }
  const std::vector<DbfField>& fields() const { return fields_; }
  int recordLength() const { return recLen_; }
  uint32_t recordCount() const { return recCount_; }
  bool readOnly() const { return file_.readOnly(); }
  bool structuralIndexFlag() const { return flags_ & 1; }
  int64_t mtimeNs() const { return file_.mtimeNs(); }
  uint64_t fileSize() const { return file_.size(); }

  // Re-reads the record count another process may have changed; throws when it no longer fits.
  void refreshCount();
  bool readRecord(uint32_t recNo, char* buf) const;  // recNo 1..recordCount
  void writeRecord(uint32_t recNo, const char* buf);
  void writeFlag(uint32_t recNo, char flag);
  uint32_t appendRecord(const char* buf);  // returns the new record number
  // While deferred, appends leave the header's count (and date) to commitCount.
  void deferCount(bool on) { deferCount_ = on; }
  void commitCount();
  // Cuts the file after the counted records (an abandoned batch's appends) and ends it with the
  // end marker again.
  void cutAfterCount();
  void setStructuralIndexFlag(bool on);

  // Removes records flagged deleted by writing a new file and renaming it over this one; the
  // object then refers to the new file, already locked exclusively (the lock on the old one is
  // given up with it). `keep` receives the old numbers of the kept records.
  void pack(std::vector<uint32_t>* keep);

  void lock(bool exclusive) { file_.lock(exclusive); }
  void unlock() { file_.unlock(); }
  bool isReplaced() const { return !file_.isSameAs(file_.path()); }

 private:
  DbfFile() = default;
  void readHeader();
  void writeCount();
  void touchDate();
  // Records are read ahead in blocks: reads in record order (exports, index builds, packs) cost
  // one system call per block, not per record. The block holds the file as it was when read,
  // with every write of this object since applied to it; it is dropped whenever the count is
  // read again (at every new lock: another process may have changed the file meanwhile).
  // The first block after a drop is small and each refill doubles, up to 64 KB: a reader that
  // takes one record per lock (a download, between two exchanges with the register) reads 4 KB
  // per record, not 64 KB, and one that walks the table under one lock soon reads 64 KB a call.
  bool readAhead(uint32_t recNo, char* buf) const;
  void noteWrite(uint64_t offset, const char* p, size_t n);
  static constexpr uint64_t kFirstBlock = 4 * 1024, kLastBlock = 64 * 1024;
  mutable std::vector<char> block_;
  mutable uint64_t blockAt_ = 0;               // file offset of block_[0]
  mutable uint64_t blockBytes_ = kFirstBlock;  // the size of the next refill
  void dropBlock() {
    block_.clear();
    blockBytes_ = kFirstBlock;
  }

  bool deferCount_ = false;
  uint32_t hidden_ = 0;    // the batch's first appended record, its flag byte 0x1A on disk
  char hiddenFlag_ = ' ';  // that record's real flag
  uint64_t recordOffset(uint32_t recNo) const { return headerLen_ + uint64_t(recNo - 1) * recLen_; }

  PosixFile file_;
  std::vector<uint8_t> header_;  // the whole header as read, rewritten by pack
  std::vector<DbfField> fields_;
  uint32_t recCount_ = 0;
  uint32_t headerLen_ = 0;
  uint32_t recLen_ = 0;
  uint8_t flags_ = 0;
};

}  // namespace tables
