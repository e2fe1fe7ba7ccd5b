#include "data/table_rewrite.h"

#include <unistd.h>

#include <algorithm>

#include "app/catalogue.h"
#include "app/codepage.h"
#include "data/table_files.h"

namespace tmx {
namespace {

const char* const kTitle = kTallyMaterTitle;

void BlankRecord(DATA4* d) {
  for (int j = 1, n = d4numFields(d); j <= n; ++j) f4assign(d4fieldJ(d, j), "");
}

TableChangedListener& Listener() {
  static TableChangedListener listener;
  return listener;
}

}  // namespace

void SetTableChangedListener(TableChangedListener listener) { Listener() = std::move(listener); }

void NotifyTableChanged(TableKind kind) {
  if (Listener()) Listener()(kind);
}

TableRewrite::TableRewrite(CODE4& c4, UiPort& ui, TableKind kind, std::string operation,
                           RecordState* states)
    : c4_(c4), ui_(ui), kind_(kind), operation_(std::move(operation)), states_(states) {}

TableRewrite::~TableRewrite() {
  if (copied_ && !finished_ && !failed_) Fail("The " + operation_ + " did not finish.");
  Close();
  if (capturing_) code4errorHandler(&c4_, std::move(previous_));
  if (copied_) NotifyTableChanged(kind_);
}

bool TableRewrite::Begin() {
  const TableLayout& l = Layout(kind_);
  // From here every engine report of this operation is collected: the first one stops it and
  // is shown once, with the rest of the failure.
  c4_.errorCode = 0;
  previous_ = code4errorHandler(&c4_, [this](const std::string&, const std::string& text) {
    if (ignoreIndexRebuild_ && text.find("Index File Damaged") != std::string::npos) {
      c4_.errorCode = 0;
      return;
    }
    if (firstError_.empty()) firstError_ = OneLine(text);
  });
  capturing_ = true;
  // Nothing was changed: the table is let go and the person told why (Windows-1250).
  auto refuse = [&](std::string why) {
    if (batch_) d4batchAbandon(d_);
    batch_ = false;
    Close();
    code4errorHandler(&c4_, std::move(previous_));
    capturing_ = false;
    if (!firstError_.empty()) why += "\n" + Utf8ToCp1250(firstError_);
    ui_.message(why + "\nThe " + l.noun + " was not changed.", kTitle);
    return false;
  };

  // The whole operation is one batch of the table store: the table stays locked against other
  // processes (a second copy of the tool, a host program) until Finish commits it, the index is
  // written once, and Fail undoes it under the same lock. Another process's batch on the table
  // is waited for, so the copy below is taken of the table as that one left it, and two copies
  // of the tool never take their copies at once.
  d_ = d4open(&c4_, WorkingTablePath(kind_).c_str());
  if (!d_) return refuse("The " + std::string(l.noun) + " cannot be opened.");
  if (d4batchBegin(d_) != 0) {
    // Usually a folder that cannot be written; the copy's checks say so in the person's terms.
    TableBackup probe;
    if (const Result taken = TakeBackup(kind_, operation_, &probe); !taken) {
      firstError_.clear();
      return refuse(taken.message());
    }
    for (const char* ext : {".dbf", ".cdx"}) unlink((probe.stem + ext).c_str());
    return refuse("The " + std::string(l.noun) + " cannot be locked for the " + operation_ + ".");
  }
  batch_ = true;
  if (const Result taken = TakeBackup(kind_, operation_, &copy_); !taken)
    return refuse(taken.message());
  if (const Result marked = WriteRewriteMarker(kind_, copy_); !marked)
    return refuse(marked.message());
  copied_ = true;
  for (const FieldSpec& f : l.fields) {
    FIELD4* h = d4field(d_, f.name);
    if (!h) {
      Fail("The " + std::string(l.noun) + " has no field " + f.name + ".");
      return false;
    }
    fields_.push_back(h);
  }
  written_.assign(static_cast<size_t>(std::max(0L, d4recCount(d_))) + 1, false);
  return !engineFailed();
}

FIELD4* TableRewrite::field(const char* name) const { return d_ ? d4field(d_, name) : nullptr; }

long TableRewrite::count() { return d_ ? d4recCount(d_) : 0; }

bool TableRewrite::Start(long k, bool blank) {
  if (!d_ || engineFailed()) return false;
  if (!Skip(k - 1)) return false;
  if (d4recCount(d_) >= k) {
    if (d4go(d_, k) != 0) return false;
    // New content makes a live record, also where the table held one marked deleted.
    if (d4deleted(d_)) d4recall(d_);
    if (blank) BlankRecord(d_);
    appending_ = false;
  } else {
    d4appendStart(d_, 0);
    BlankRecord(d_);
    appending_ = true;
  }
  if (static_cast<size_t>(k) >= written_.size()) written_.resize(static_cast<size_t>(k) + 1);
  written_[static_cast<size_t>(k)] = true;
  return !engineFailed();
}

bool TableRewrite::Put(bool deleted) {
  if (!d_ || engineFailed()) return false;
  if (appending_)
    d4append(d_);
  else
    d4write(d_, -1);
  appending_ = false;
  if (deleted && !engineFailed()) d4delete(d_);
  return !engineFailed();
}

bool TableRewrite::Skip(long k) {
  if (!d_ || engineFailed()) return false;
  while (d4recCount(d_) < k) {
    d4appendStart(d_, 0);
    BlankRecord(d_);
    d4append(d_);
    if (engineFailed()) return false;
    d4delete(d_);
    d4write(d_, -1);
    if (engineFailed()) return false;
  }
  return true;
}

bool TableRewrite::Pack() {
  if (!d_ || engineFailed()) return false;
  const long n = d4recCount(d_);
  std::vector<uint8_t> moved;  // the states of the live records, in their order
  for (long r = 1; r <= n; ++r) {
    if (d4go(d_, r) != 0 || engineFailed()) return false;
    if (!d4deleted(d_)) moved.push_back(states_ ? states_->get(r) : kUnchanged);
  }
  ignoreIndexRebuild_ = true;  // our own shrink: the index follows it, it is not damaged
  d4pack(d_);
  ignoreIndexRebuild_ = false;
  if (engineFailed()) return false;
  if (d4recCount(d_) != static_cast<long>(moved.size())) {
    firstError_ = "The table holds " + std::to_string(d4recCount(d_)) +
                  " records after the pack, not " + std::to_string(moved.size()) + ".";
    return false;
  }
  if (states_) {
    states_->Clear();
    for (size_t i = 0; i < moved.size(); ++i) states_->set(static_cast<long>(i) + 1, moved[i]);
  }
  return true;
}

bool TableRewrite::Finish(long last, bool removeSurplus) {
  if (!d_ || engineFailed()) return false;
  const long n = d4recCount(d_);
  if (removeSurplus && n > last) {
    // A pack removes every record carrying the deletion mark, so the marked records the
    // operation keeps (a client's deleted records) are recalled around it and marked again.
    std::vector<long> keptMarked;
    for (long r = 1; r <= last && !engineFailed(); ++r) {
      if (d4go(d_, r) == 0 && d4deleted(d_)) {
        keptMarked.push_back(r);
        d4recall(d_);
      }
    }
    for (long r = last + 1; r <= n && !engineFailed(); ++r) {
      d4go(d_, r);
      d4delete(d_);
      d4write(d_, -1);
    }
    ignoreIndexRebuild_ = true;  // our own shrink: the index follows it, it is not damaged
    if (!engineFailed()) d4pack(d_);
    for (long r : keptMarked) {
      if (engineFailed()) break;
      if (d4go(d_, r) == 0) d4delete(d_);
    }
  }
  ignoreIndexRebuild_ = false;
  if (engineFailed()) return false;
  Realign();
  // The commit counts the appended records, writes the index once and lets other processes in.
  batch_ = false;
  if (d4batchCommit(d_) != 0 || engineFailed()) return false;
  Close();
  if (engineFailed()) return false;
  finished_ = true;
  RemoveRewriteMarker(kind_);
  code4errorHandler(&c4_, std::move(previous_));
  capturing_ = false;
  return true;
}

void TableRewrite::Realign() {
  if (!states_ || !d_) return;
  const long n = d4recCount(d_);
  for (long r = 1; r <= n; ++r) {
    if (d4go(d_, r) != 0) continue;
    if (d4deleted(d_))
      states_->set(r, kDeleted);
    else if (static_cast<size_t>(r) < written_.size() && written_[static_cast<size_t>(r)])
      states_->set(r, kUnchanged);
    else if (states_->get(r) == kDeleted)
      states_->set(r, kModified);  // live again: it goes to the register again
  }
  for (long r = n + 1; r < states_->slotCount(); ++r) states_->set(r, kUnchanged);
}

void TableRewrite::Close() {
  if (d_) d4close(d_);
  d_ = nullptr;
}

void TableRewrite::Fail(const std::string& what) {
  if (failed_) return;
  failed_ = true;
  const TableLayout& l = Layout(kind_);
  // The batch is undone under its lock, so no other process sees any of it; only where that is
  // not possible (a pack had started) is the copy written back.
  const bool undone = batch_ && d4batchAbandon(d_) == 0;
  batch_ = false;
  Close();
  std::string text = Utf8ToCp1250(what);
  if (!firstError_.empty()) text += "\n" + Utf8ToCp1250(firstError_);
  if (copied_) {
    if (const Result put = undone ? Result::Ok() : PutBack(kind_, copy_); put) {
      RemoveRewriteMarker(kind_);
      text +=
          "\nThe " + std::string(l.noun) + " was put back as it was before the " + operation_ + ".";
    } else {
      text += "\nThe copy of the " + std::string(l.noun) + " taken before the " + operation_ +
              " could not be put back (" + put.message() + "); it is " + Utf8ToCp1250(copy_.stem) +
              ".dbf (TallymateSrv restore " + l.word + ").";
    }
  }
  if (capturing_) {
    code4errorHandler(&c4_, std::move(previous_));
    capturing_ = false;
  }
  ui_.message(text, kTitle);
}

Result TableRewrite::Undo() {
  if (!copied_) return Result::Failure("The " + std::string(Layout(kind_).noun) + " has no copy.");
  return PutBack(kind_, copy_);  // the destructor's notification follows
}

Result PackWorkingTable(CODE4& c4, UiPort& ui, TableKind kind, RecordState* states) {
  const TableLayout& l = Layout(kind);
  long marked = 0;
  {
    DATA4* d = d4open(&c4, WorkingTablePath(kind).c_str());
    if (!d) return Result::Told("The " + std::string(l.noun) + " cannot be opened.");
    for (long r = 1, n = d4recCount(d); r <= n; ++r)
      if (d4go(d, r) == 0 && d4deleted(d)) ++marked;
    d4close(d);
  }
  if (marked == 0) return Result::Ok();
  TableRewrite rewrite(c4, ui, kind, "pack", states);
  if (!rewrite.Begin()) return Result::Told("The " + std::string(l.noun) + " was not changed.");
  if (rewrite.Pack() && rewrite.Finish(rewrite.count(), false)) return Result::Ok();
  rewrite.Fail("Removing the deleted records of the " + std::string(l.noun) + " failed.");
  return Result::Told("Removing the deleted records of the " + std::string(l.noun) + " failed.");
}

}  // namespace tmx
