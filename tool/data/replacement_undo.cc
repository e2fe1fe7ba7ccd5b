#include "data/replacement_undo.h"

#include <algorithm>

namespace tmx {

namespace {

// "client-load" reads "client load" in a sentence.
std::string InWords(std::string operation) {
  std::replace(operation.begin(), operation.end(), '-', ' ');
  return operation;
}

std::string NewestStem(TableKind kind) {
  const std::vector<TableBackup> all = ListBackups(kind);
  return all.empty() ? std::string() : all.front().stem;
}

}  // namespace

void ReplacementUndo::Prepare(const std::string& operation, std::vector<TableKind> kinds,
                              RecordStates* states) {
  preparing_ = operation;
  preparedStates_ = states;
  pending_.clear();
  for (TableKind kind : kinds) {
    Pending p{kind, NewestStem(kind), std::nullopt};
    if (states) p.states = states->of(kind);
    pending_.push_back(std::move(p));
  }
}

void ReplacementUndo::Complete(bool replaced) {
  std::vector<Table> taken;
  if (replaced)
    for (Pending& p : pending_) {
      const std::vector<TableBackup> all = ListBackups(p.kind);
      // Only a copy this operation took: a new newest copy under the operation's word.
      if (all.empty() || all.front().stem == p.newestBefore || all.front().operation != preparing_)
        continue;
      taken.push_back({p.kind, all.front(), std::move(p.states)});
    }
  if (!taken.empty()) {
    operation_ = preparing_;
    tables_ = std::move(taken);
    states_ = preparedStates_;
  }
  pending_.clear();
}

void ReplacementUndo::Withdraw(TableKind kind) {
  tables_.erase(std::remove_if(tables_.begin(), tables_.end(),
                               [kind](const Table& t) { return t.kind == kind; }),
                tables_.end());
}

bool ReplacementUndo::Offers(TableKind kind) const {
  return std::any_of(tables_.begin(), tables_.end(),
                     [kind](const Table& t) { return t.kind == kind; });
}

std::vector<TableKind> ReplacementUndo::kinds() const {
  std::vector<TableKind> out;
  for (const Table& t : tables_) out.push_back(t.kind);
  return out;
}

namespace {

// "the item table", "the item table and the clerk table", "the item table, the department table
// and the clerk table".
std::string Tables(const std::vector<TableKind>& kinds) {
  std::string text;
  for (size_t i = 0; i < kinds.size(); ++i) {
    if (i > 0) text += i + 1 == kinds.size() ? " and " : ", ";
    text += "the " + std::string(Layout(kinds[i]).noun);
  }
  return text;
}

}  // namespace

std::string ReplacementUndo::Question() const {
  if (tables_.empty()) return {};
  const std::vector<TableKind> all = kinds();
  return "Put back " + Tables(all) + (all.size() > 1 ? " as they were" : " as it was") +
         " before the " + InWords(operation_) + " of " + time() +
         "? Changes saved since then are lost; the table as it is now is kept as a copy.";
}

std::string ReplacementUndo::DoneText() const {
  if (tables_.empty()) return {};
  const std::vector<TableKind> all = kinds();
  std::string text = Tables(all) + (all.size() > 1 ? " are" : " is") + " back as before the " +
                     InWords(operation_) + ".";
  text[0] = 'T';
  return text;
}

Result ReplacementUndo::Undo(const std::function<void(TableKind)>& release) {
  std::vector<Table> tables = std::move(tables_);
  tables_.clear();
  for (Table& t : tables) {
    // The copy is found by its name: copies taken since (a pack, another table's operation)
    // move its number on, and only the last few are kept.
    const std::vector<TableBackup> all = ListBackups(t.kind);
    const auto at = std::find_if(all.begin(), all.end(),
                                 [&](const TableBackup& b) { return b.stem == t.copy.stem; });
    if (at == all.end()) {
      return Result::Failure("The copy of the " + std::string(Layout(t.kind).noun) +
                             " taken before the " + operation_ + " of " + t.copy.time +
                             " is gone (only the last " + std::to_string(kBackupsKept) +
                             " copies are kept).");
    }
    if (release) release(t.kind);
    const Result restored = RestoreBackup(t.kind, static_cast<int>(at - all.begin()) + 1);
    if (!restored) return restored;
    if (states_ && t.states) states_->of(t.kind) = *t.states;
  }
  return Result::Ok();
}

}  // namespace tmx
