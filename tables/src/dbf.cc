#include "dbf.h"

#include <unistd.h>
#include <algorithm>
#include <cctype>
#include <cstring>
#include <ctime>
#include <set>

#include "bytes.h"
#include "crash_point.h"
#include "error.h"

namespace tables {
namespace {

void stampDate(uint8_t* p) {
  time_t now = time(nullptr);
  struct tm t {};
  localtime_r(&now, &t);
  p[0] = uint8_t(t.tm_year % 256);
  p[1] = uint8_t(t.tm_mon + 1);
  p[2] = uint8_t(t.tm_mday);
}

constexpr uint32_t kMaxFields = 255;

}  // namespace

std::unique_ptr<DbfFile> DbfFile::open(const std::string& path) {
  std::unique_ptr<DbfFile> d(new DbfFile);
  d->file_ = PosixFile::open(path);
  // The header and the file size are read together under a shared lock, so an append by another
  // process is seen whole or not at all.
  d->file_.lock(false);
  try {
    d->readHeader();
  } catch (...) {
    d->file_.unlock();
    throw;
  }
  d->file_.unlock();
  return d;
}

void DbfFile::readHeader() {
  const std::string& p = file_.path();
  uint8_t h[32];
  uint64_t size = file_.size();
  if (size < 33 || !file_.readAt(0, h, 32)) fail(kErrDataDamaged, p, "the header is truncated");
  headerLen_ = le16(h + 8);
  recLen_ = le16(h + 10);
  flags_ = h[28];
  if (headerLen_ < 32 + 32 + 1 || headerLen_ > size)
    fail(kErrDataDamaged, p,
         "header length " + std::to_string(headerLen_) + " does not fit the file");
  if (recLen_ < 2) fail(kErrDataDamaged, p, "record length " + std::to_string(recLen_));
  header_.resize(headerLen_);
  if (!file_.readAt(0, header_.data(), headerLen_))
    fail(kErrDataDamaged, p, "the header is truncated");

  fields_.clear();
  std::set<std::string> names;
  int offset = 1;
  uint32_t pos = 32;
  for (;;) {
    if (pos >= headerLen_) fail(kErrDataDamaged, p, "the field list has no end marker");
    if (header_[pos] == 0x0D) break;
    if (pos + 32 > headerLen_) fail(kErrDataDamaged, p, "the field list does not fit the header");
    const uint8_t* f = &header_[pos];
    DbfField fld;
    size_t n = 0;
    while (n < 11 && f[n] != 0) ++n;
    fld.name.assign(reinterpret_cast<const char*>(f), n);
    while (!fld.name.empty() && fld.name.back() == ' ') fld.name.pop_back();
    for (char& c : fld.name) c = char(std::toupper(static_cast<unsigned char>(c)));
    fld.type = char(std::toupper(f[11]));
    fld.len = f[16];
    fld.dec = f[17];
    // Character fields wider than 255 keep the high byte of their width in the decimals byte.
    if (fld.type == 'C') {
      fld.len = f[16] | f[17] << 8;
      fld.dec = 0;
    }
    fld.offset = offset;
    if (fld.name.empty() || fld.len == 0)
      fail(kErrDataDamaged, p, "field " + std::to_string(fields_.size() + 1) + " is malformed");
    if (!names.insert(fld.name).second)
      fail(kErrDataDamaged, p, "field " + fld.name + " appears twice");
    offset += fld.len;
    fields_.push_back(fld);
    if (fields_.size() > kMaxFields) fail(kErrDataDamaged, p, "too many fields");
    pos += 32;
  }
  if (fields_.empty()) fail(kErrDataDamaged, p, "the table has no fields");
  if (uint32_t(offset) != recLen_)
    fail(kErrDataDamaged, p,
         "the fields do not add up to the record length " + std::to_string(recLen_));
  recCount_ = le32(h + 4);
  if (recordOffset(1) + uint64_t(recCount_) * recLen_ > size)
    fail(kErrDataDamaged, p,
         "record count " + std::to_string(recCount_) + " is beyond the file length");
}

void DbfFile::refreshCount() {
  uint8_t c[4];
  if (!file_.readAt(4, c, 4)) fail(kErrRead, path());
  uint32_t n = le32(c);
  if (recordOffset(1) + uint64_t(n) * recLen_ > file_.size())
    fail(kErrDataDamaged, path(),
         "record count " + std::to_string(n) + " is beyond the file length");
  recCount_ = n;
  dropBlock();
}

bool DbfFile::readAhead(uint32_t recNo, char* buf) const {
  const uint64_t at = recordOffset(recNo);
  if (block_.empty() || at < blockAt_ || at + recLen_ > blockAt_ + block_.size()) {
    const uint64_t records =
        std::max<uint64_t>(1, std::min<uint64_t>(blockBytes_ / recLen_, recCount_ - recNo + 1));
    block_.resize(size_t(records * recLen_));
    if (!file_.readAt(at, block_.data(), block_.size())) {
      block_.clear();
      return false;
    }
    blockAt_ = at;
    blockBytes_ = std::min(blockBytes_ * 2, kLastBlock);
  }
  std::memcpy(buf, block_.data() + (at - blockAt_), recLen_);
  return true;
}

void DbfFile::noteWrite(uint64_t offset, const char* p, size_t n) {
  if (block_.empty() || offset >= blockAt_ + block_.size() || offset + n <= blockAt_) return;
  const uint64_t from = std::max(offset, blockAt_),
                 to = std::min(offset + n, blockAt_ + block_.size());
  std::memcpy(block_.data() + (from - blockAt_), p + (from - offset), size_t(to - from));
}

bool DbfFile::readRecord(uint32_t recNo, char* buf) const {
  if (recNo < 1 || recNo > recCount_) return false;
  if (!readAhead(recNo, buf)) return false;
  if (recNo == hidden_) buf[0] = hiddenFlag_;
  return true;
}

void DbfFile::writeRecord(uint32_t recNo, const char* buf) {
  if (recNo < 1 || recNo > recCount_) fail(kErrRecord, path(), std::to_string(recNo));
  if (recNo == hidden_) {
    hiddenFlag_ = buf[0];
    file_.writeAt(recordOffset(recNo) + 1, buf + 1, recLen_ - 1);
    noteWrite(recordOffset(recNo) + 1, buf + 1, recLen_ - 1);
  } else {
    file_.writeAt(recordOffset(recNo), buf, recLen_);
    noteWrite(recordOffset(recNo), buf, recLen_);
  }
  touchDate();
}

void DbfFile::writeFlag(uint32_t recNo, char flag) {
  if (recNo < 1 || recNo > recCount_) fail(kErrRecord, path(), std::to_string(recNo));
  if (recNo == hidden_) {
    hiddenFlag_ = flag;
  } else {
    file_.writeAt(recordOffset(recNo), &flag, 1);
    noteWrite(recordOffset(recNo), &flag, 1);
  }
  touchDate();
}

void DbfFile::touchDate() {
  if (deferCount_) return;  // the batch's commit sets it
  uint8_t d[3];
  stampDate(d);
  file_.writeAt(1, d, 3);
  std::memcpy(&header_[1], d, 3);
}

uint32_t DbfFile::appendRecord(const char* buf) {
  std::vector<char> rec(buf, buf + recLen_);
  rec.push_back(0x1A);
  if (deferCount_ && hidden_ == 0) {
    // The batch's first record keeps the end marker in place until the commit.
    hidden_ = recCount_ + 1;
    hiddenFlag_ = rec[0];
    rec[0] = 0x1A;
  }
  file_.writeAt(recordOffset(recCount_ + 1), rec.data(), rec.size());
  noteWrite(recordOffset(recCount_ + 1), rec.data(), rec.size());
  crashPoint("append:record");
  ++recCount_;
  if (!deferCount_) writeCount();
  return recCount_;
}

void DbfFile::commitCount() { writeCount(); }

void DbfFile::cutAfterCount() {
  if (hidden_ > recCount_) hidden_ = 0;
  dropBlock();
  const uint64_t end = recordOffset(recCount_ + 1);
  const char marker = 0x1A;
  file_.truncate(end);
  file_.writeAt(end, &marker, 1);
}

void DbfFile::writeCount() {
  if (hidden_ != 0 && hidden_ <= recCount_) {
    // The records after the end marker become readable by every reader: their real first flag,
    // then the count.
    file_.writeAt(recordOffset(hidden_), &hiddenFlag_, 1);
    noteWrite(recordOffset(hidden_), &hiddenFlag_, 1);
    crashPoint("batch:flag");
    hidden_ = 0;
  }
  uint8_t h[7];
  stampDate(h);
  put32(h + 3, recCount_);
  file_.writeAt(1, h, 7);
  std::memcpy(&header_[1], h, 7);
}

void DbfFile::setStructuralIndexFlag(bool on) {
  uint8_t f = on ? (flags_ | 1) : (flags_ & ~1);
  if (f == flags_) return;
  file_.writeAt(28, &f, 1);
  flags_ = f;
  header_[28] = f;
}

void DbfFile::pack(std::vector<uint32_t>* keep) {
  std::string tmp = path() + ".pack-" + std::to_string(getpid());
  {
    PosixFile out = PosixFile::create(tmp, true);
    std::vector<uint8_t> head = header_;
    out.writeAt(0, head.data(), head.size());
    std::vector<char> rec(recLen_);
    uint32_t n = 0;
    std::vector<char> chunk;
    uint64_t at = headerLen_;
    for (uint32_t r = 1; r <= recCount_; ++r) {
      if (!readRecord(r, rec.data())) {
        ::unlink(tmp.c_str());
        fail(kErrRead, path(), "record " + std::to_string(r));
      }
      if (rec[0] == '*') continue;
      ++n;
      if (keep) keep->push_back(r);
      chunk.insert(chunk.end(), rec.begin(), rec.end());
      if (chunk.size() >= (1u << 20)) {
        out.writeAt(at, chunk.data(), chunk.size());
        at += chunk.size();
        chunk.clear();
      }
    }
    chunk.push_back(0x1A);
    out.writeAt(at, chunk.data(), chunk.size());
    stampDate(&head[1]);
    put32(&head[4], n);
    out.writeAt(0, head.data(), 8);
    out.sync();
  }
  // The new file is locked before it takes the name, so another process that notices the
  // replacement waits until the whole pack (index included) is done.
  PosixFile fresh = PosixFile::open(tmp);
  fresh.lock(true);
  crashPoint("pack:written");
  std::string p = path();
  renameOver(tmp, p);
  fresh.setPath(p);
  file_ = std::move(fresh);
  dropBlock();
  readHeader();
}

void DbfFile::create(const std::string& path, const std::vector<DbfField>& fields,
                     bool structuralIndex, int codePage, bool mayOverwrite) {
  if (fields.empty() || fields.size() > kMaxFields) fail(kErrInfo, path, "field count");
  std::vector<uint8_t> h(32 + 32 * fields.size() + 1, 0);
  h[0] = 0x03;
  stampDate(&h[1]);
  put16(&h[8], uint16_t(h.size()));
  uint32_t recLen = 1;
  std::set<std::string> names;
  for (size_t i = 0; i < fields.size(); ++i) {
    const DbfField& f = fields[i];
    std::string name = f.name;
    for (char& c : name) c = char(std::toupper(static_cast<unsigned char>(c)));
    bool okType = std::strchr("CNDLF", f.type) != nullptr && f.type != 0;
    int maxLen = f.type == 'D' ? 8 : f.type == 'L' ? 1 : f.type == 'C' ? 254 : 20;
    if (name.empty() || name.size() > 10 || !okType || f.len < 1 || f.len > maxLen || f.dec < 0 ||
        (f.dec > 0 && ((f.type != 'N' && f.type != 'F') || f.dec > f.len - 2)) ||
        !names.insert(name).second)
      fail(kErrInfo, path, "field " + std::to_string(i + 1) + " " + name);
    uint8_t* d = &h[32 + 32 * i];
    std::memcpy(d, name.data(), name.size());
    d[11] = uint8_t(f.type);
    put32(d + 12, recLen);
    d[16] = uint8_t(f.len);
    d[17] = uint8_t(f.dec);
    recLen += uint32_t(f.len);
  }
  h[h.size() - 1] = 0x0D;
  put16(&h[10], uint16_t(recLen));
  h[28] = structuralIndex ? 1 : 0;
  h[29] = uint8_t(codePage >= 0 && codePage <= 255 ? codePage : 0);
  PosixFile out = PosixFile::create(path, mayOverwrite);
  h.push_back(0x1A);
  out.writeAt(0, h.data(), h.size());
}

}  // namespace tables
