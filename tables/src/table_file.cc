#include "table_file.h"

#include <algorithm>

#include "crash_point.h"

namespace tables {
namespace {

std::mutex registryMu;
std::map<std::string, std::weak_ptr<TableFile>>& registry() {
  static std::map<std::string, std::weak_ptr<TableFile>> r;
  return r;
}

std::string stripExt(const std::string& p) {
  auto dot = p.find_last_of('.');
  auto slash = p.find_last_of('/');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return p;
  return p.substr(0, dot);
}

}  // namespace

std::shared_ptr<TableFile> TableFile::acquire(const std::string& basePath, bool withIndex,
                                              const Notice& notice) {
  std::string dbfPath = resolveCaseless(basePath, ".dbf");
  if (!fileExists(dbfPath)) fail(kErrOpen, basePath + ".dbf");
  std::string key = canonicalPath(dbfPath);
  std::shared_ptr<TableFile> f;
  {
    std::lock_guard<std::mutex> g(registryMu);
    auto& reg = registry();
    auto it = reg.find(key);
    if (it != reg.end()) f = it->second.lock();
    if (!f) {
      f.reset(new TableFile);
      f->dbf_ = DbfFile::open(key);
      f->base_ = stripExt(key);
      reg[key] = f;
    }
  }
  if (withIndex) {
    std::lock_guard<std::recursive_mutex> g(f->mu);
    if (!f->indexTried_) f->openIndex(notice);
  }
  return f;
}

bool TableFile::isOpen(const std::string& dbfPath) {
  std::lock_guard<std::mutex> g(registryMu);
  auto it = registry().find(canonicalPath(dbfPath));
  return it != registry().end() && !it->second.expired();
}

TableFile::~TableFile() {
  try {
    // Only an index that saw every change of the data file is stamped clean; after another
    // program's change it stays dirty and the next opening checks it.
    if (cdx() && changed_ && !cdx_->readOnly() && dbf_->mtimeNs() == ownMtime_)
      cdx_->markClean(dbf_->recordCount(), dbf_->fileSize(), dbf_->mtimeNs());
  } catch (const TableError&) {
    // The dirty flag stays set; the next opening checks the index.
  }
  std::lock_guard<std::mutex> g(registryMu);
  auto& reg = registry();
  for (auto it = reg.begin(); it != reg.end(); ++it)
    if (it->second.expired() && stripExt(it->first) == base_) {
      reg.erase(it);
      break;
    }
}

long TableFile::tagIndex(const std::string& name) const {
  std::string up = name;
  for (char& c : up) c = char(std::toupper(static_cast<unsigned char>(c)));
  if (!cdx_ || !cdxUsable_) return -1;
  for (size_t t = 0; t < cdx_->tagCount(); ++t)
    if (cdx_->tag(t).name == up) return long(t);
  return -1;
}

void TableFile::openIndex(const Notice& notice) {
  indexTried_ = true;
  cdxPath_ = resolveCaseless(base_, ".cdx");
  if (!fileExists(cdxPath_)) return;
  try {
    cdx_ = CdxFile::open(cdxPath_);
    exprs_.clear();
    tagNames_.clear();
    tagExprs_.clear();
    for (size_t t = 0; t < cdx_->tagCount(); ++t) {
      const CdxTagInfo& tag = cdx_->tag(t);
      // Tags this engine could not keep as another program built them are not touched.
      if (!tag.forExpression.empty() || (tag.options & 0x08))
        fail(kErrExpression, cdxPath_, "tag " + tag.name + " has a FOR clause");
      if (tag.descending || (tag.options & 0x01))
        fail(kErrExpression, cdxPath_, "tag " + tag.name + " is descending or unique");
      exprs_.push_back(KeyExpr::parse(tag.expression, dbf_->fields()));
      if (exprs_.back().keyLength() != tag.keyLen)
        fail(kErrIndexDamaged, cdxPath_, "tag " + tag.name + " has key length " + std::to_string(tag.keyLen));
      cdx_->setFill(t, exprs_.back().fillByte());
      tagNames_.push_back(tag.name);
      tagExprs_.push_back(tag.expression);
    }
  } catch (const TableError& e) {
    // The tag definitions cannot be read: report, and leave the file alone.
    cdx_.reset();
    notice(e);
    return;
  }
  cdxUsable_ = true;
  const CdxStamp& s = cdx_->stamp();
  bool matches = s.present && !s.dirty && s.recCount == dbf_->recordCount() &&
                 s.dbfSize == dbf_->fileSize() && s.dbfMtimeNs == dbf_->mtimeNs();
  if (matches) return;
  std::string why;
  bool structural = false;
  if (verifyIndex(&why)) {
    if (!cdx_->readOnly() && !dbf_->readOnly()) {
      try {
        cdx_->markClean(dbf_->recordCount(), dbf_->fileSize(), dbf_->mtimeNs());
      } catch (const TableError&) {
      }
    }
    return;
  }
  // Damage is worth a report unless the index was known to be in the middle of a change (a
  // crash), where the rebuild is the expected repair.
  structural = why.rfind("damaged: ", 0) == 0 && !(s.present && s.dirty);
  if (dbf_->readOnly() || cdx_->readOnly()) {
    cdxUsable_ = false;
    notice(TableError(kErrIndexDamaged, {cdxPath_, why, "the index is read-only and is not used"}));
    return;
  }
  try {
    rebuild();
    if (structural) notice(TableError(kErrIndexDamaged, {cdxPath_, why, "the index was rebuilt"}));
  } catch (const TableError& e) {
    cdxUsable_ = false;
    notice(e);
  }
}

// Every tag holds exactly one key per record, equal to its expression's value for that record.
bool TableFile::verifyIndex(std::string* why) {
  uint32_t n = dbf_->recordCount();
  try {
    for (size_t t = 0; t < cdx_->tagCount(); ++t) {
      long count = cdx_->checkTree(t, n, why);
      if (count < 0) {
        *why = "damaged: " + *why;
        return false;
      }
      if (uint32_t(count) != n) {
        *why = "tag " + cdx_->tag(t).name + " holds " + std::to_string(count) + " keys for " +
               std::to_string(n) + " records";
        return false;
      }
    }
    std::vector<char> rec(size_t(dbf_->recordLength()));
    for (size_t t = 0; t < cdx_->tagCount(); ++t) {
      std::vector<std::pair<std::string, uint32_t>> have, want;
      have.reserve(n);
      want.reserve(n);
      for (CdxCursor c = cdx_->first(t); c.valid(); c = cdx_->next(t, c))
        have.emplace_back(cdx_->keyAt(t, c), cdx_->recAt(t, c));
      for (uint32_t r = 1; r <= n; ++r) {
        if (!dbf_->readRecord(r, rec.data())) fail(kErrRead, dbf_->path(), "record " + std::to_string(r));
        want.emplace_back(exprs_[t].evaluate(rec.data()), r);
      }
      std::sort(want.begin(), want.end());
      if (have != want) {
        *why = "tag " + cdx_->tag(t).name + " does not match the records";
        return false;
      }
    }
  } catch (const TableError& e) {
    *why = "damaged: " + (e.details.size() > 1 ? e.details[1] : std::string(e.what()));
    return false;
  }
  return true;
}

void TableFile::rebuild() {
  std::vector<CdxFile::TagBuild> tags(exprs_.size());
  uint32_t n = dbf_->recordCount();
  std::vector<char> rec(size_t(dbf_->recordLength()));
  for (size_t t = 0; t < tags.size(); ++t) {
    tags[t].name = tagNames_[t];
    tags[t].expression = tagExprs_[t];
    tags[t].keyLen = exprs_[t].keyLength();
    tags[t].fill = exprs_[t].fillByte();
    tags[t].keys.reserve(n);
  }
  for (uint32_t r = 1; r <= n; ++r) {
    if (!dbf_->readRecord(r, rec.data())) fail(kErrRead, dbf_->path(), "record " + std::to_string(r));
    for (size_t t = 0; t < tags.size(); ++t) tags[t].keys.emplace_back(exprs_[t].evaluate(rec.data()), r);
  }
  if (!dbf_->structuralIndexFlag()) dbf_->setStructuralIndexFlag(true);
  CdxStamp stamp{true, false, n, dbf_->fileSize(), dbf_->mtimeNs()};
  cdx_.reset();
  CdxFile::build(cdxPath_, std::move(tags), stamp);
  cdx_ = CdxFile::open(cdxPath_);
  for (size_t t = 0; t < cdx_->tagCount(); ++t) cdx_->setFill(t, exprs_[t].fillByte());
  cdxUsable_ = true;
  changed_ = false;
  noteOwnWrite();
}

void TableFile::noteOwnWrite() {
  ownCount_ = dbf_->recordCount();
  ownMtime_ = dbf_->mtimeNs();
}

void TableFile::beginWrite() {
  dbf_->lock();
  try {
    if (ownMtime_ == 0) noteOwnWrite();
    dbf_->refreshCount();
    if (cdx()) {
      cdx_->refreshIfChanged();
      cdx_->markDirty();
      changed_ = true;
      // Records another program appended since our last write join the index now.
      uint32_t n = dbf_->recordCount();
      if (n > ownCount_) {
        std::vector<char> rec(size_t(dbf_->recordLength()));
        for (uint32_t r = ownCount_ + 1; r <= n; ++r) {
          if (!dbf_->readRecord(r, rec.data())) fail(kErrRead, dbf_->path(), "record " + std::to_string(r));
          for (size_t t = 0; t < cdx_->tagCount(); ++t) cdx_->insert(t, exprs_[t].evaluate(rec.data()), r);
        }
      }
    }
  } catch (...) {
    dbf_->unlock();
    throw;
  }
}

void TableFile::endWrite() {
  try {
    if (cdx()) cdx_->flush();
    noteOwnWrite();
  } catch (...) {
    dbf_->unlock();
    throw;
  }
  dbf_->unlock();
}

// Runs fn between beginWrite and endWrite; an index failure marks the index unusable (it is
// then rebuilt on the next opening) and is rethrown for the report.
template <typename Fn>
static void guarded(TableFile& f, Fn fn, void (TableFile::*begin)(), void (TableFile::*end)()) {
  (f.*begin)();
  try {
    fn();
  } catch (const TableError& e) {
    if (e.code == kErrIndexDamaged) f.indexDamaged();
    try {
      (f.*end)();
    } catch (const TableError&) {
    }
    throw;
  }
  (f.*end)();
}

uint32_t TableFile::append(const char* rec) {
  uint32_t r = 0;
  guarded(*this, [&] {
    r = dbf_->appendRecord(rec);
    crashPoint("append:counted");
    if (CdxFile* c = cdx())
      for (size_t t = 0; t < c->tagCount(); ++t) c->insert(t, exprs_[t].evaluate(rec), r);
  }, &TableFile::beginWrite, &TableFile::endWrite);
  return r;
}

void TableFile::write(uint32_t recNo, const char* rec) {
  guarded(*this, [&] {
    std::vector<char> old(size_t(dbf_->recordLength()));
    bool haveOld = dbf_->readRecord(recNo, old.data());
    dbf_->writeRecord(recNo, rec);
    crashPoint("write:record");
    if (CdxFile* c = cdx()) {
      if (!haveOld) fail(kErrRead, dbf_->path(), "record " + std::to_string(recNo));
      for (size_t t = 0; t < c->tagCount(); ++t) {
        std::string was = exprs_[t].evaluate(old.data()), now = exprs_[t].evaluate(rec);
        if (was == now) continue;
        if (!c->remove(t, was, recNo))
          fail(kErrIndexDamaged, cdxPath_, "tag " + c->tag(t).name + " lacks record " + std::to_string(recNo));
        c->insert(t, now, recNo);
      }
    }
  }, &TableFile::beginWrite, &TableFile::endWrite);
}

void TableFile::setFlag(uint32_t recNo, char flag) {
  dbf_->lock();
  try {
    if (ownMtime_ == 0) noteOwnWrite();
    bool wasOurs = dbf_->mtimeNs() == ownMtime_;
    dbf_->refreshCount();
    dbf_->writeFlag(recNo, flag);
    if (wasOurs) noteOwnWrite();
  } catch (...) {
    dbf_->unlock();
    throw;
  }
  dbf_->unlock();
}

void TableFile::pack() {
  dbf_->lock();
  try {
    dbf_->refreshCount();
    dbf_->pack(nullptr);
  } catch (...) {
    dbf_->unlock();
    throw;
  }
  crashPoint("pack:renamed");
  // The lock was on the replaced file; the rebuilt index is renamed into place as a whole.
  if (cdx_ && cdxUsable_) rebuild();
}

void TableFile::reindex() {
  if (tagNames_.empty()) {
    if (!indexTried_ || !cdx_) fail(kErrIndexDamaged, cdxPath_.empty() ? base_ + ".cdx" : cdxPath_, "no readable tag definitions to rebuild from");
  }
  dbf_->lock();
  try {
    dbf_->refreshCount();
    rebuild();
  } catch (...) {
    dbf_->unlock();
    throw;
  }
  dbf_->unlock();
}

}  // namespace tables
