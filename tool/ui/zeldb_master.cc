#include "ui/zeldb_master.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <algorithm>

#include "tables/table_store.h"
#include "ui/ansi.h"
#include "ui/record_list_model.h"
#include "ui/zeldb_editbox.h"

namespace tmx::ui {

std::string enginePath(const QString& tablePath) {
  QString p = tablePath;
  p.replace(QLatin1Char('\\'), QLatin1Char('/'));
  if (p.endsWith(QStringLiteral(".dbf"), Qt::CaseInsensitive)) p.chop(4);
  return p.toStdString();
}

ZelDBMaster::ZelDBMaster(const QString& objectName, QWidget* parent) : QWidget(parent) {
  setObjectName(objectName);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  const char* names[] = {"Delete", "Save", "Search", "List"};
  for (int i = 0; i < 4; ++i) {
    buttons_[i] = new QPushButton(QString::fromLatin1(names[i]), this);
    buttons_[i]->setObjectName(objectName + QLatin1Char('_') + QString::fromLatin1(names[i]));
    row->addWidget(buttons_[i]);
  }
  connect(buttons_[0], &QPushButton::clicked, this, &ZelDBMaster::ToggleDeleted);
  connect(buttons_[1], &QPushButton::clicked, this, &ZelDBMaster::SaveRecord);
  connect(buttons_[2], &QPushButton::clicked, this, [this] {
    if (!Search()) QApplication::beep();
  });
  connect(buttons_[3], &QPushButton::clicked, this, [this] { FillList(0); });
}

ZelDBMaster::~ZelDBMaster() {
  // Each box unbinds itself from boxes_ while being released: walk a copy.
  const std::vector<ZelDBEditBox*> bound = boxes_;
  for (ZelDBEditBox* box : bound) box->setMasterControl(nullptr);
  CloseNavigator();
}

void ZelDBMaster::setCaptions(const QString& del, const QString& save, const QString& search,
                              const QString& list) {
  buttons_[0]->setText(del);
  buttons_[1]->setText(save);
  buttons_[2]->setText(search);
  buttons_[3]->setText(list);
}

void ZelDBMaster::bind(ZelDBEditBox* box) {
  if (std::find(boxes_.begin(), boxes_.end(), box) == boxes_.end()) boxes_.push_back(box);
}

void ZelDBMaster::unbind(ZelDBEditBox* box) {
  boxes_.erase(std::remove(boxes_.begin(), boxes_.end(), box), boxes_.end());
}

bool ZelDBMaster::OpenNavigator(const QString&) {
  CloseNavigator();
  if (!engine_) return false;
  table_ = d4open(engine_, enginePath(tablePath_).c_str());
  if (!table_) return false;
  // A box without a limit of its own takes no more than its field holds: nothing typed is cut.
  for (ZelDBEditBox* box : boxes_)
    if (!box->hasEntryLimit())
      if (FIELD4* f = d4field(table_, box->dbField().toLatin1().constData()); f && f4len(f) > 0)
        box->edit()->setMaxLength(f4len(f));
  show(recordCount() > 0 ? 1 : 0);
  return true;
}

void ZelDBMaster::CloseNavigator() {
  if (table_) d4close(table_);
  table_ = nullptr;
  current_ = 0;
}

int32_t ZelDBMaster::recordCount() const {
  return table_ ? static_cast<int32_t>(d4recCount(table_)) : 0;
}

std::string ZelDBMaster::fieldText(const QString& field) {
  return f4str(d4field(table_, field.toLatin1().constData()));
}

void ZelDBMaster::show(int32_t n) {
  if (!table_) return;
  if (n < 1 || n > recordCount() || d4go(table_, n) != 0) {
    current_ = 0;
    for (ZelDBEditBox* box : boxes_) box->setText(QString());
    return;
  }
  current_ = n;
  for (ZelDBEditBox* box : boxes_) box->setText(fromAnsi(fieldText(box->dbField())).trimmed());
  emit Positioned(n);
  emit DeletedState(static_cast<int16_t>(d4deleted(table_) ? 1 : 0), n);
}

void ZelDBMaster::GoToRecord(int32_t n) {
  if (n >= 1 && n <= recordCount()) show(n);
}

void ZelDBMaster::FillList(uint8_t) {
  if (!table_) return;
  const int32_t count = recordCount();
  if (model_) {
    model_->fillFromTable(count);
    return;
  }
  const std::string code = boxes_.size() > 0 ? boxes_[0]->dbField().toStdString() : "";
  const std::string descr = boxes_.size() > 1 ? boxes_[1]->dbField().toStdString() : "";
  FIELD4* codeField = d4field(table_, code.c_str());
  FIELD4* descrField = d4field(table_, descr.c_str());
  for (int32_t n = 1; n <= count; ++n) {
    if (d4go(table_, n) != 0) break;
    emit ListLine(QString::number(n) + QLatin1Char('/') +
                  fromAnsi(f4str(codeField)).trimmed() + QLatin1Char('/') +
                  fromAnsi(f4str(descrField)).trimmed() + QLatin1Char('/'));
  }
  if (current_ > 0) d4go(table_, current_);
}

void ZelDBMaster::AppendRecord() {
  if (!table_) return;
  d4appendStart(table_, 0);
  d4append(table_);
  show(recordCount());
}

void ZelDBMaster::PackTable() {
  if (!table_) return;
  d4pack(table_);
  const int32_t count = recordCount();
  show(count == 0 ? 0 : std::clamp<int32_t>(current_, 1, count));
}

void ZelDBMaster::SaveRecord() {
  if (!table_) return;
  if (current_ < 1 || d4go(table_, current_) != 0) {
    // Nothing to stand on (an empty table): the typed record is appended, not dropped.
    d4appendStart(table_, 0);
    for (ZelDBEditBox* box : boxes_)
      f4assign(d4field(table_, box->dbField().toLatin1().constData()), toAnsi(box->text()).c_str());
    d4append(table_);
    current_ = recordCount();
  } else {
    for (ZelDBEditBox* box : boxes_)
      f4assign(d4field(table_, box->dbField().toLatin1().constData()), toAnsi(box->text()).c_str());
    d4write(table_, -1);
  }
  emit RecordSaved(current_);
}

void ZelDBMaster::ToggleDeleted() {
  if (!table_ || current_ < 1 || d4go(table_, current_) != 0) return;
  if (d4deleted(table_))
    d4recall(table_);
  else
    d4delete(table_);
  d4write(table_, -1);
  emit DeletedState(static_cast<int16_t>(d4deleted(table_) ? 1 : 0), current_);
}

bool ZelDBMaster::Search() {
  if (!table_) return false;
  TAG4* tag = d4tag(table_, indexTag_.toLatin1().constData());
  if (!tag) return false;
  d4tagSelect(table_, tag);
  bool found = d4seek(table_, keyValue_.c_str()) == 0;
  // A numeric code is indexed right-aligned in its field ("   7"): a key of digits is tried
  // again padded to the code field's width.
  FIELD4* code = boxes_.empty() ? nullptr : d4field(table_, boxes_[0]->dbField().toLatin1().constData());
  const bool digits = !keyValue_.empty() &&
                      keyValue_.find_first_not_of("0123456789") == std::string::npos;
  if (!found && digits && code && f4type(code) == 'N' && f4len(code) > static_cast<int>(keyValue_.size())) {
    const std::string padded(static_cast<size_t>(f4len(code)) - keyValue_.size(), ' ');
    found = d4seek(table_, (padded + keyValue_).c_str()) == 0;
  }
  const int32_t n = found ? static_cast<int32_t>(d4recNo(table_)) : 0;
  d4tagSelect(table_, nullptr);
  if (found && n > 0) {
    show(n);
    return true;
  }
  // Not found: the navigator stays where it was, so the code box must show that record's code
  // again, or Save would write the searched key over it.
  if (current_ > 0 && d4go(table_, current_) == 0 && !boxes_.empty())
    boxes_[0]->setText(fromAnsi(fieldText(boxes_[0]->dbField())).trimmed());
  return false;
}

}  // namespace tmx::ui
