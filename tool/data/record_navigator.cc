#include "data/record_navigator.h"

#include "tables/table_store.h"

namespace tmx {

bool RecordNavigator::Open(CODE4* engine, const std::string& path) {
  Close();
  engine_ = engine;
  if (!engine_) return false;
  table_ = d4open(engine_, path.c_str());
  return table_ != nullptr;
}

void RecordNavigator::Close() {
  if (table_) d4close(table_);
  table_ = nullptr;
  current_ = 0;
}

int32_t RecordNavigator::count() const {
  return table_ ? static_cast<int32_t>(d4recCount(table_)) : 0;
}

bool RecordNavigator::Go(int32_t n) {
  if (!table_ || n < 1 || n > count() || d4go(table_, n) != 0) {
    current_ = 0;
    return false;
  }
  current_ = n;
  return true;
}

std::string RecordNavigator::Field(const std::string& name) const {
  if (!table_ || current_ < 1) return {};
  FIELD4* f = d4field(table_, name.c_str());
  return f ? f4str(f) : std::string();
}

bool RecordNavigator::deleted() const { return table_ && current_ > 0 && d4deleted(table_); }

RecordNavigator::FieldShape RecordNavigator::Shape(const std::string& name) const {
  FieldShape shape;
  FIELD4* f = table_ ? d4field(table_, name.c_str()) : nullptr;
  if (!f) return shape;
  shape.exists = true;
  shape.type = f4type(f);
  shape.width = f4len(f);
  shape.decimals = f4decimals(f);
  return shape;
}

bool RecordNavigator::engineOk() const { return engine_->errorCode == 0; }

bool RecordNavigator::Write(int32_t n, const Fields& fields) {
  if (!table_) return false;
  // Every field is found before anything is written: a name the table lacks writes nothing
  // (not a record appended and then reported as refused).
  std::vector<std::pair<FIELD4*, const std::string*>> targets;
  for (const auto& [name, text] : fields) {
    FIELD4* f = d4field(table_, name.c_str());
    if (!f) return false;
    targets.emplace_back(f, &text);
  }
  auto assign = [&] {
    for (const auto& [f, text] : targets) f4assign(f, text->c_str());
  };
  engine_->errorCode = 0;
  if (n < 1 || n > count() || d4go(table_, n) != 0) {
    const int32_t before = count();
    d4appendStart(table_, 0);
    assign();
    d4append(table_);
    if (!engineOk() || count() != before + 1) return false;
    current_ = count();
    return true;
  }
  assign();
  d4write(table_, -1);
  current_ = n;
  return engineOk();
}

bool RecordNavigator::ToggleDeleted(int32_t n) {
  if (!Go(n)) return false;
  engine_->errorCode = 0;
  if (d4deleted(table_))
    d4recall(table_);
  else
    d4delete(table_);
  d4write(table_, -1);
  return engineOk();
}

int32_t RecordNavigator::Seek(const std::string& tagName, const std::string& key,
                              const std::string& codeField) {
  if (!table_) return 0;
  TAG4* tag = d4tag(table_, tagName.c_str());
  if (!tag) return 0;
  d4tagSelect(table_, tag);
  bool found = d4seek(table_, key.c_str()) == 0;
  FIELD4* code = d4field(table_, codeField.c_str());
  const bool digits = !key.empty() && key.find_first_not_of("0123456789") == std::string::npos;
  if (!found && digits && code && f4type(code) == 'N' &&
      f4len(code) > static_cast<int>(key.size())) {
    const std::string padded(static_cast<size_t>(f4len(code)) - key.size(), ' ');
    found = d4seek(table_, (padded + key).c_str()) == 0;
  }
  const int32_t n = found ? static_cast<int32_t>(d4recNo(table_)) : 0;
  d4tagSelect(table_, nullptr);
  // The navigator stands on the record found; when nothing was found, where it stood before
  // (its record read again into the buffer the seek moved).
  if (n > 0)
    current_ = n;
  else if (current_ > 0)
    d4go(table_, current_);
  return n;
}

bool RecordNavigator::Pack() {
  if (!table_) return false;
  engine_->errorCode = 0;
  d4pack(table_);
  return engineOk();
}

}  // namespace tmx
