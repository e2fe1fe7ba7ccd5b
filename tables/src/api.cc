// The engine API over the table files: handles, record buffers, positioning and the error
// report. Every entry point catches the engine's failures and turns them into its result value
// plus one report through the context's handler.
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <iostream>
#include <mutex>
#include <set>

#include "crash_point.h"
#include "error.h"
#include "file_posix.h"
#include "table_file.h"
#include "tables/table_store.h"

namespace tables {

class Engine {
 public:
  TableErrorHandler handler;
  std::mutex mu;
  std::set<DATA4*> open;
};

}  // namespace tables

using tables::TableError;
using tables::TableFile;

struct FIELD4 {
  DATA4* data;
  int index;
};

struct TAG4 {
  DATA4* data;
  std::string name;
};

struct DATA4 {
  CODE4* c4 = nullptr;
  std::shared_ptr<TableFile> file;
  std::vector<char> buf;
  uint32_t recNo = 0;
  bool changed = false;    // the buffer differs from the stored record
  bool appending = false;  // the buffer stands for a new record
  bool eof = true;
  bool batch = false;    // this handle began the table's open batch
  bool reading = false;  // this handle holds the table for reading (d4readBegin)
  // The tag entry the handle stands on after a move in tag order (posTag -1: none), so a skip
  // continues from there even when another process changed or removed that entry meanwhile.
  long posTag = -1;
  std::string posKey;
  uint64_t gen = 0;  // the data file's generation when the record was read
  TAG4* selected = nullptr;
  std::vector<FIELD4> fields;
  std::vector<std::unique_ptr<TAG4>> tags;
};

namespace {

void report(CODE4* c4, int code, const char* op, const std::vector<std::string>& details) {
  if (!c4) return;
  c4->errorCode = code;
  std::string text = tables::formatReport(code, op, details);
  if (c4->engine && c4->engine->handler) {
    c4->engine->handler("TABLE ENGINE ERROR", text);
  } else {
    std::string shown = text;
    for (size_t p; (p = shown.find("\r\n")) != std::string::npos;) shown.replace(p, 2, "\n");
    std::cerr << "TABLE ENGINE ERROR\n" << shown << "\n";
  }
}

// Runs fn, turning a TableError (or running out of memory) into the report and `failed`.
template <typename R, typename Fn>
R guard(CODE4* c4, const char* op, R failed, Fn fn) {
  try {
    return fn();
  } catch (const TableError& e) {
    report(c4, e.code, op, e.details);
  } catch (const std::bad_alloc&) {
    report(c4, tables::kErrMemory, op, {});
  }
  return failed;
}

// Like guard, for the operations that read the index: damage met there also stops every later
// write to the index until it is rebuilt.
template <typename R, typename Fn>
R guardIndex(DATA4* d, const char* op, R failed, Fn fn) {
  return guard(d->c4, op, failed, [&]() -> R {
    try {
      return fn();
    } catch (const TableError& e) {
      if (e.code == tables::kErrIndexDamaged) d->file->indexDamaged();
      throw;
    }
  });
}

tables::Notice noticeFor(CODE4* c4, const char* op) {
  return [c4, op](const TableError& e) { report(c4, e.code, op, e.details); };
}

void blank(DATA4* d) { std::fill(d->buf.begin(), d->buf.end(), ' '); }

bool readCurrent(DATA4* d, uint32_t r) {
  if (!d->file->dbf().readRecord(r, d->buf.data())) return false;
  d->recNo = r;
  d->eof = false;
  d->changed = false;
  d->appending = false;
  d->posTag = -1;
  d->gen = d->file->generation();
  return true;
}

// Reads the record of tag entry c and remembers the entry; false when there is none.
bool readAtEntry(DATA4* d, long t, tables::CdxCursor c) {
  tables::CdxFile* cdx = d->file->cdx();
  if (!c.valid() || !readCurrent(d, cdx->recAt(size_t(t), c))) return false;
  d->posTag = t;
  d->posKey = cdx->keyAt(size_t(t), c);
  return true;
}

void setEof(DATA4* d) {
  blank(d);
  d->recNo = 0;
  d->eof = true;
  d->changed = false;
  d->appending = false;
}

// Writes a changed current record back before the handle moves or closes, so no edit is lost.
void flushPending(DATA4* d) {
  bool changed = d->changed && !d->appending && d->recNo > 0;
  d->changed = false;  // a refused write is reported once, not at every later move
  if (changed) d->file->write(d->recNo, d->buf.data(), d->gen);
}

// The selected tag's index in the file, -1 for physical order; fails when a tag is selected but
// the index can no longer be used (damaged, until it is rebuilt).
long selectedTag(DATA4* d) {
  if (!d->selected) return -1;
  long t = d->file->tagIndex(d->selected->name);
  if (t < 0)
    tables::fail(tables::kErrIndexDamaged, d->file->dbf().path(),
                 "the index is not usable until it is rebuilt");
  return t;
}

void closeHandle(DATA4* d) {
  {
    std::lock_guard<std::recursive_mutex> g(d->file->mu);
    guard(d->c4, "d4close", 0, [&] {
      if (d->reading) {
        d->reading = false;
        d->file->endRead();
      }
      flushPending(d);
      if (d->batch) {
        d->batch = false;
        d->file->commitBatch();
      }
      return 0;
    });
  }
  delete d;
}

}  // namespace

TableErrorHandler code4errorHandler(CODE4* c4, TableErrorHandler handler) {
  if (!c4 || !c4->engine) return {};
  TableErrorHandler previous = std::move(c4->engine->handler);
  c4->engine->handler = std::move(handler);
  return previous;
}

int code4init(CODE4* c4) {
  if (!c4) return -1;
  if (c4->engine) code4initUndo(c4);
  c4->accessMode = 0;
  c4->safety = 0;
  c4->autoOpen = 1;
  c4->codePage = 0;
  c4->readOnly = 0;
  c4->errorCode = 0;
  c4->engine = new (std::nothrow) tables::Engine;
  return c4->engine ? 0 : tables::kErrMemory;
}

void code4accessMode(CODE4* c4, int mode) {
  if (c4) c4->accessMode = mode;
}
void code4safety(CODE4* c4, int flag) {
  if (c4) c4->safety = flag;
}
void code4autoOpen(CODE4* c4, int flag) {
  if (c4) c4->autoOpen = flag;
}
void code4codePage(CODE4* c4, int codePage) {
  if (c4) c4->codePage = codePage;
}

void code4readOnly(CODE4* c4, int flag) {
  if (c4) c4->readOnly = flag;
}

void code4initUndo(CODE4* c4) {
  if (!c4 || !c4->engine) return;
  std::set<DATA4*> open;
  {
    std::lock_guard<std::mutex> g(c4->engine->mu);
    open.swap(c4->engine->open);
  }
  for (DATA4* d : open) closeHandle(d);
  delete c4->engine;
  c4->engine = nullptr;
}

DATA4* d4open(CODE4* c4, const char* path) {
  if (!c4) return nullptr;
  if (!c4->engine) {
    report(c4, tables::kErrContext, "d4open", {path ? path : ""});
    return nullptr;
  }
  if (!path || !*path) {
    report(c4, tables::kErrOpen, "d4open", {"(no name)"});
    return nullptr;
  }
  return guard<DATA4*>(c4, "d4open", nullptr, [&] {
    std::string p(path);
    for (char& c : p)
      if (c == '\\') c = '/';
    // A name given with its extension opens the same table.
    if (p.size() > 4 && strcasecmp(p.c_str() + p.size() - 4, ".dbf") == 0) p.resize(p.size() - 4);
    auto d = std::make_unique<DATA4>();
    d->c4 = c4;
    d->file = TableFile::acquire(p, c4->autoOpen != 0, c4->readOnly != 0, noticeFor(c4, "d4open"));
    std::lock_guard<std::recursive_mutex> g(d->file->mu);
    TableFile::Access access(*d->file, false);
    d->buf.assign(size_t(d->file->dbf().recordLength()), ' ');
    for (size_t i = 0; i < d->file->dbf().fields().size(); ++i)
      d->fields.push_back({d.get(), int(i)});
    for (const std::string& name : d->file->usableTags())
      d->tags.push_back(std::make_unique<TAG4>(TAG4{d.get(), name}));
    if (d->file->dbf().recordCount() > 0) readCurrent(d.get(), 1);
    DATA4* raw = d.release();
    std::lock_guard<std::mutex> eg(c4->engine->mu);
    c4->engine->open.insert(raw);
    return raw;
  });
}

void d4close(DATA4* d) {
  if (!d) return;
  if (d->c4 && d->c4->engine) {
    std::lock_guard<std::mutex> g(d->c4->engine->mu);
    d->c4->engine->open.erase(d);
  }
  closeHandle(d);
}

FIELD4* d4field(DATA4* d, const char* name) {
  if (!d || !name) return nullptr;
  std::string up(name);
  while (!up.empty() && up.back() == ' ') up.pop_back();
  for (char& c : up) c = char(std::toupper(static_cast<unsigned char>(c)));
  const auto& fs = d->file->dbf().fields();
  for (size_t i = 0; i < fs.size(); ++i)
    if (fs[i].name == up) return &d->fields[i];
  report(d->c4, tables::kErrFieldName, "d4field", {name});
  return nullptr;
}

int d4numFields(DATA4* d) { return d ? int(d->fields.size()) : 0; }

FIELD4* d4fieldJ(DATA4* d, int j) {
  if (!d || j < 1 || j > int(d->fields.size())) return nullptr;
  return &d->fields[size_t(j - 1)];
}

void d4top(DATA4* d) {
  if (!d) return;
  std::lock_guard<std::recursive_mutex> g(d->file->mu);
  guardIndex(d, "d4top", 0, [&] {
    flushPending(d);
    TableFile::Access access(*d->file, false);
    long t = selectedTag(d);
    if (t >= 0) {
      tables::CdxFile* cdx = d->file->cdx();
      tables::CdxCursor c =
          d->file->descending(size_t(t)) ? cdx->last(size_t(t)) : cdx->first(size_t(t));
      if (!readAtEntry(d, t, c)) setEof(d);
    } else if (!readCurrent(d, 1)) {
      setEof(d);
    }
    return 0;
  });
}

long d4recCount(DATA4* d) {
  if (!d) return -1;
  std::lock_guard<std::recursive_mutex> g(d->file->mu);
  return guard<long>(d->c4, "d4recCount", -1, [&] {
    TableFile::Access access(*d->file, false);
    return long(d->file->dbf().recordCount());
  });
}

long d4recNo(DATA4* d) { return d ? long(d->recNo) : 0; }

int d4go(DATA4* d, long recNo) {
  if (!d) return -1;
  std::lock_guard<std::recursive_mutex> g(d->file->mu);
  return guard(d->c4, "d4go", int(tables::kErrRecord), [&] {
    flushPending(d);
    TableFile::Access access(*d->file, false);
    if (recNo < 1 || uint64_t(recNo) > d->file->dbf().recordCount())
      tables::fail(tables::kErrRecord, d->file->dbf().path(), "record " + std::to_string(recNo));
    if (!readCurrent(d, uint32_t(recNo)))
      tables::fail(tables::kErrRead, d->file->dbf().path(), "record " + std::to_string(recNo));
    return 0;
  });
}

int d4skip(DATA4* d, long n) {
  if (!d) return -1;
  std::lock_guard<std::recursive_mutex> g(d->file->mu);
  return guardIndex(d, "d4skip", -1, [&] {
    flushPending(d);
    if (d->eof || d->recNo == 0) return 3;
    TableFile::Access access(*d->file, false);
    long t = selectedTag(d);
    if (t < 0) {
      long target = long(d->recNo) + n;
      if (target < 1 || !readCurrent(d, uint32_t(target))) {
        setEof(d);
        return 3;
      }
      return 0;
    }
    tables::CdxFile* cdx = d->file->cdx();
    bool forward = (n > 0) != d->file->descending(size_t(t));
    long steps = std::labs(n);
    tables::CdxCursor c;
    if (d->posTag == t) {
      c = cdx->lowerBound(size_t(t), d->posKey, d->recNo);
      if (!c.valid() || cdx->keyAt(size_t(t), c) != d->posKey ||
          cdx->recAt(size_t(t), c) != d->recNo) {
        // Another process removed the entry: the one after it is already a step forward.
        if (forward)
          --steps;
        else
          c = c.valid() ? cdx->prev(size_t(t), c) : cdx->last(size_t(t)), --steps;
      }
    } else {
      std::vector<char> rec(d->buf.size());
      if (!d->file->dbf().readRecord(d->recNo, rec.data()))
        tables::fail(tables::kErrRead, d->file->dbf().path(), "record " + std::to_string(d->recNo));
      std::string key;
      if (!d->file->entryFor(size_t(t), rec.data(), key)) {
        // The record is not in this tag (its FOR condition leaves it out).
        setEof(d);
        return 3;
      }
      c = cdx->find(size_t(t), key, d->recNo);
      if (!c.valid()) {
        // In a UNIQUE tag another record may stand for this key.
        c = cdx->seek(size_t(t), key);
        if (!c.valid() || cdx->keyAt(size_t(t), c) != key)
          tables::fail(tables::kErrIndexDamaged, d->file->dbf().path(),
                       "record " + std::to_string(d->recNo) + " is missing from its tag");
      }
    }
    for (long i = 0; i < steps && c.valid(); ++i)
      c = forward ? cdx->next(size_t(t), c) : cdx->prev(size_t(t), c);
    if (!readAtEntry(d, t, c)) {
      setEof(d);
      return 3;
    }
    return 0;
  });
}

int d4eof(DATA4* d) { return d ? d->eof : 1; }

void d4appendStart(DATA4* d, int) {
  if (!d) return;
  std::lock_guard<std::recursive_mutex> g(d->file->mu);
  guard(d->c4, "d4appendStart", 0, [&] {
    flushPending(d);
    blank(d);
    d->appending = true;
    d->changed = false;
    return 0;
  });
}

void d4append(DATA4* d) {
  if (!d) return;
  std::lock_guard<std::recursive_mutex> g(d->file->mu);
  guard(d->c4, "d4append", 0, [&] {
    d->buf[0] = ' ';  // an appended record is never flagged deleted
    uint32_t r = d->file->append(d->buf.data());
    d->recNo = r;
    d->gen = d->file->generation();
    d->eof = false;
    d->appending = false;
    d->changed = false;
    return 0;
  });
}

void d4write(DATA4* d, long recNo) {
  if (!d) return;
  std::lock_guard<std::recursive_mutex> g(d->file->mu);
  guard(d->c4, "d4write", 0, [&] {
    long r = recNo < 0 ? long(d->recNo) : recNo;
    if (r < 1) tables::fail(tables::kErrRecord, d->file->dbf().path(), "no current record");
    // A refused write is reported here, once: the next move must not try it again.
    d->changed = false;
    d->file->write(uint32_t(r), d->buf.data(), d->gen);
    d->recNo = uint32_t(r);
    d->appending = false;
    d->changed = false;
    d->eof = false;
    return 0;
  });
}

static void setDeleted(DATA4* d, char flag, const char* op) {
  if (!d) return;
  std::lock_guard<std::recursive_mutex> g(d->file->mu);
  guard(d->c4, op, 0, [&] {
    d->buf[0] = flag;
    if (!d->appending && d->recNo > 0) d->file->setFlag(d->recNo, flag, d->gen);
    return 0;
  });
}

void d4delete(DATA4* d) { setDeleted(d, '*', "d4delete"); }
void d4recall(DATA4* d) { setDeleted(d, ' ', "d4recall"); }
int d4deleted(DATA4* d) { return d && !d->buf.empty() && d->buf[0] == '*'; }

void d4pack(DATA4* d) {
  if (!d) return;
  std::lock_guard<std::recursive_mutex> g(d->file->mu);
  guard(d->c4, "d4pack", 0, [&] {
    flushPending(d);
    d->file->pack();
    setEof(d);
    return 0;
  });
}

int d4reindex(DATA4* d) {
  if (!d) return -1;
  std::lock_guard<std::recursive_mutex> g(d->file->mu);
  return guard(d->c4, "d4reindex", -1, [&] {
    flushPending(d);
    d->file->reindex();
    if (tables::CdxFile* cdx = d->file->cdx())
      if (d->tags.empty())
        for (size_t t = 0; t < cdx->tagCount(); ++t)
          d->tags.push_back(std::make_unique<TAG4>(TAG4{d, cdx->tag(t).name}));
    return 0;
  });
}

namespace {

// Writes the whole of `from` into a new file `to` and syncs it; throws on failure.
void CopyWhole(const std::string& from, const std::string& to) {
  tables::PosixFile in = tables::PosixFile::open(from);
  tables::PosixFile out = tables::PosixFile::create(to, true);
  std::vector<char> buf(1 << 20);
  const uint64_t size = in.size();
  for (uint64_t at = 0; at < size;) {
    const size_t n = size_t(std::min<uint64_t>(buf.size(), size - at));
    if (!in.readAt(at, buf.data(), n)) tables::fail(tables::kErrRead, from, "while copying");
    out.writeAt(at, buf.data(), n);
    at += n;
  }
  out.sync();
}

}  // namespace

int d4replace(CODE4* c4, const char* path, const char* copyPath) {
  if (!c4 || !c4->engine || !path || !copyPath) return -1;
  const std::string suffix = ".replace-" + std::to_string(getpid());
  std::string tmpDbf, tmpCdx;
  const int result = guard(c4, "d4replace", -1, [&] {
    const std::string dbf = tables::resolveCaseless(path, ".dbf");
    const std::string cdx = tables::resolveCaseless(path, ".cdx");
    const std::string fromDbf = tables::resolveCaseless(copyPath, ".dbf");
    const std::string fromCdx = tables::resolveCaseless(copyPath, ".cdx");
    const bool withIndex = tables::fileExists(fromCdx);
    // The lock every operation of every process takes on the data file; a pack by another
    // process may rename a new file over it while this one waits: then that one is locked.
    tables::PosixFile old;
    while (tables::fileExists(dbf)) {
      old = tables::PosixFile::open(dbf);
      old.lock(true);
      if (old.isSameAs(dbf)) break;
      old.close();
    }
    tmpDbf = dbf + suffix;
    CopyWhole(fromDbf, tmpDbf);
    if (withIndex) {
      tmpCdx = cdx + suffix;
      CopyWhole(fromCdx, tmpCdx);
    }
    // The new data file is locked before it takes the name, so a process that notices the
    // replacement waits until its index is in place too.
    tables::PosixFile fresh = tables::PosixFile::open(tmpDbf);
    fresh.lock(true);
    tables::crashPoint("replace:written");
    tables::renameOver(tmpDbf, dbf);
    tmpDbf.clear();
    tables::crashPoint("replace:data");
    if (withIndex) tables::renameOver(tmpCdx, cdx);
    tmpCdx.clear();
    return 0;
  });
  if (!tmpDbf.empty()) unlink(tmpDbf.c_str());
  if (!tmpCdx.empty()) unlink(tmpCdx.c_str());
  return result;
}

int d4batchBegin(DATA4* d) {
  if (!d) return -1;
  std::lock_guard<std::recursive_mutex> g(d->file->mu);
  return guard(d->c4, "d4batchBegin", -1, [&] {
    flushPending(d);
    d->file->beginBatch();
    d->batch = true;
    return 0;
  });
}

int d4batchCommit(DATA4* d) {
  if (!d) return -1;
  std::lock_guard<std::recursive_mutex> g(d->file->mu);
  return guard(d->c4, "d4batchCommit", -1, [&] {
    flushPending(d);
    if (!d->batch) return 0;
    d->batch = false;
    d->file->commitBatch();
    return 0;
  });
}

int d4batchAbandon(DATA4* d) {
  if (!d) return -1;
  std::lock_guard<std::recursive_mutex> g(d->file->mu);
  if (!d->batch) return -1;
  d->batch = false;
  d->changed = false;
  bool restored = d->file->abandonBatch();
  setEof(d);
  return restored ? 0 : -1;
}

int d4readBegin(DATA4* d) {
  if (!d) return -1;
  std::lock_guard<std::recursive_mutex> g(d->file->mu);
  return guard(d->c4, "d4readBegin", -1, [&] {
    if (d->reading) return 0;
    flushPending(d);
    d->file->beginRead();
    d->reading = true;
    return 0;
  });
}

void d4readEnd(DATA4* d) {
  if (!d) return;
  std::lock_guard<std::recursive_mutex> g(d->file->mu);
  if (!d->reading) return;
  d->reading = false;
  guard(d->c4, "d4readEnd", 0, [&] {
    d->file->endRead();
    return 0;
  });
}

TAG4* d4tag(DATA4* d, const char* name) {
  if (!d || !name) return nullptr;
  std::string up(name);
  for (char& c : up) c = char(std::toupper(static_cast<unsigned char>(c)));
  for (auto& t : d->tags)
    if (t->name == up) return t.get();
  report(d->c4, tables::kErrTagName, "d4tag", {name, d->file->dbf().path()});
  return nullptr;
}

void d4tagSelect(DATA4* d, TAG4* tag) {
  if (!d) return;
  d->selected = tag && tag->data == d ? tag : nullptr;
}

int d4seek(DATA4* d, const char* key) {
  if (!d) return -1;
  std::lock_guard<std::recursive_mutex> g(d->file->mu);
  return guardIndex(d, "d4seek", -1, [&] {
    flushPending(d);
    long t = selectedTag(d);
    if (t < 0) return 1;  // no tag selected: nothing to seek in
    TableFile::Access access(*d->file, false);
    t = selectedTag(d);
    tables::CdxFile* cdx = d->file->cdx();
    std::string k = d->file->expr(size_t(t)).seekKey(key ? key : "");
    tables::CdxCursor c;
    if (d->file->descending(size_t(t))) {
      // Descending order: the first match is the last key (in ascending order) that does not
      // go past the text.
      c = cdx->seekAfter(size_t(t), k);
      c = c.valid() ? cdx->prev(size_t(t), c) : cdx->last(size_t(t));
    } else {
      c = cdx->seek(size_t(t), k);
    }
    if (!c.valid()) {
      setEof(d);
      return 3;
    }
    bool found = cdx->keyAt(size_t(t), c).compare(0, k.size(), k) == 0;
    if (!readAtEntry(d, t, c)) {
      d->file->indexDamaged();
      tables::fail(tables::kErrIndexDamaged, d->file->dbf().path(),
                   "a key points to a missing record");
    }
    return found ? 0 : 2;
  });
}

DATA4* d4create(CODE4* c4, const char* path, const FIELD4INFO* fields, const TAG4INFO* tags) {
  if (!c4 || !c4->engine || !path || !fields) return nullptr;
  bool ok = guard(c4, "d4create", false, [&] {
    std::string p(path);
    for (char& c : p)
      if (c == '\\') c = '/';
    auto slash = p.find_last_of('/');
    for (size_t i = (slash == std::string::npos ? 0 : slash + 1); i < p.size(); ++i)
      p[i] = char(std::tolower(static_cast<unsigned char>(p[i])));
    std::vector<tables::DbfField> fs;
    for (const FIELD4INFO* f = fields; f->name; ++f)
      fs.push_back({f->name, char(std::toupper(f->type)), f->len, f->dec, 0});
    std::vector<TAG4INFO> ts;
    for (const TAG4INFO* t = tags; t && t->name; ++t) ts.push_back(*t);
    if (TableFile::isOpen(p + ".dbf"))
      tables::fail(tables::kErrCreate, p + ".dbf", "the table is open");
    bool overwrite = c4->safety == 0;
    // Parse the tag expressions before anything is written.
    std::vector<tables::CdxFile::TagBuild> builds;
    {
      std::vector<tables::DbfField> withOffsets = fs;
      int off = 1;
      for (auto& f : withOffsets) {
        f.offset = off;
        off += f.len;
        for (char& c : f.name) c = char(std::toupper(static_cast<unsigned char>(c)));
      }
      for (auto& t : ts) {
        auto e = tables::KeyExpr::parse(t.expression ? t.expression : "", withOffsets);
        std::string name = t.name;
        for (char& c : name) c = char(std::toupper(static_cast<unsigned char>(c)));
        tables::CdxFile::TagBuild b;
        b.name = name;
        b.expression = e.text();
        b.keyLen = e.keyLength();
        b.fill = e.fillByte();
        if (t.filter && *t.filter)
          b.forExpression = tables::Condition::parse(t.filter, withOffsets).text();
        b.unique = t.unique != 0;
        b.descending = t.descending != 0;
        builds.push_back(std::move(b));
      }
    }
    if (!overwrite && !builds.empty() && tables::fileExists(p + ".cdx"))
      tables::fail(tables::kErrCreate, p + ".cdx", "the file exists");
    tables::DbfFile::create(p + ".dbf", fs, !builds.empty(), c4->codePage, overwrite);
    if (!builds.empty()) {
      auto dbf = tables::DbfFile::open(p + ".dbf");
      tables::CdxStamp stamp{true, false, 0, dbf->fileSize(), dbf->mtimeNs()};
      tables::CdxFile::build(p + ".cdx", std::move(builds), stamp);
    } else if (tables::fileExists(p + ".cdx")) {
      ::unlink((p + ".cdx").c_str());  // a stale index of an earlier table by this name
    }
    return true;
  });
  if (!ok) return nullptr;
  return d4open(c4, path);
}

std::string f4str(FIELD4* f) {
  if (!f) return {};
  DATA4* d = f->data;
  const auto& fd = d->file->dbf().fields()[size_t(f->index)];
  return std::string(d->buf.data() + fd.offset, size_t(fd.len));
}

void f4assign(FIELD4* f, const char* text) {
  if (!f) return;
  DATA4* d = f->data;
  const auto& fd = d->file->dbf().fields()[size_t(f->index)];
  std::string s = text ? text : "";
  char* dst = d->buf.data() + fd.offset;
  size_t w = size_t(fd.len);
  if (fd.type == 'N' || fd.type == 'F') {
    // Numbers are stored right-aligned, as dBase writes them.
    size_t b = s.find_first_not_of(' ');
    size_t e = s.find_last_not_of(' ');
    s = b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
    if (s.size() > w) s.resize(w);
    std::memset(dst, ' ', w);
    std::memcpy(dst + (w - s.size()), s.data(), s.size());
  } else {
    if (s.size() > w) s.resize(w);
    std::memset(dst, ' ', w);
    std::memcpy(dst, s.data(), s.size());
  }
  d->changed = true;
}

double f4double(FIELD4* f) {
  if (!f) return 0;
  DATA4* d = f->data;
  const auto& fd = d->file->dbf().fields()[size_t(f->index)];
  return tables::parseNumber(d->buf.data() + fd.offset, size_t(fd.len));
}

long f4long(FIELD4* f) {
  double v = std::trunc(f4double(f));
  if (v > 2147483647.0) return 2147483647L;
  if (v < -2147483648.0) return -2147483647L - 1;
  return long(v);
}

int f4int(FIELD4* f) { return int(f4long(f)); }

void f4ncpy(FIELD4* f, char* buffer, unsigned size) {
  if (!buffer || size == 0) return;
  std::string s = f4str(f);
  size_t n = std::min<size_t>(s.size(), size - 1);
  std::memcpy(buffer, s.data(), n);
  buffer[n] = '\0';
}

const char* f4name(FIELD4* f) {
  return f ? f->data->file->dbf().fields()[size_t(f->index)].name.c_str() : "";
}
char f4type(FIELD4* f) { return f ? f->data->file->dbf().fields()[size_t(f->index)].type : 0; }
int f4len(FIELD4* f) { return f ? f->data->file->dbf().fields()[size_t(f->index)].len : 0; }
int f4decimals(FIELD4* f) { return f ? f->data->file->dbf().fields()[size_t(f->index)].dec : 0; }
