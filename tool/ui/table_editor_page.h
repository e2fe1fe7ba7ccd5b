// The pages of the Items (0), Departments (1) and Clerks (2) tabs, built from one template: the
// edit boxes bound to the table's fields with the navigator (ZelDBMaster), the "Deleted" box and
// the record number, "Download only the modified ..." (items and departments), "Insert new
// record", the record list, and for clerks the rights boxes over FLAG. The page owns these
// controls; its TableEditor keeps them in step with the navigator and the change states.
#pragma once

#include <QWidget>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "data/table_kind.h"
#include "ui/table_editor.h"

class QCheckBox;
class QLabel;
class QTreeView;
struct CODE4;

namespace tmx::ui {

class ClerkRights;
class RecordListModel;
class ZelDBEditBox;
class ZelDBMaster;

class TableEditorPage : public QWidget {
  Q_OBJECT
 public:
  // tab: 0 items, 1 departments, 2 clerks. states: where the change states of the table are.
  TableEditorPage(int tab, ChangeStates states, QWidget* parent = nullptr);

  // The table a tab edits (none for tabs 3-5): the one place a tab maps to a kind.
  static std::optional<tmx::TableKind> kindOfTab(int tab);
  tmx::TableKind kind() const { return kind_; }

  ZelDBMaster* master() const { return master_; }
  TableEditor* editor() const { return editor_; }
  RecordListModel* model() const { return model_; }
  // The edit box of a field, by its element number (1 the code); null past the last.
  ZelDBEditBox* box(int element) const {
    return element >= 1 && element <= static_cast<int>(boxes_.size()) ? boxes_[element - 1]
                                                                      : nullptr;
  }
  // "Download only the modified items/departments" (Check6, Check7); null for clerks.
  QCheckBox* modifiedOnly() const { return modifiedOnly_; }

  // After the captions came: the labels of the edit boxes line up at the widest.
  void alignLabels();
  // The box that takes the focus when the tab is chosen.
  void takeFocus();

  // Opens the navigator and the list on the working table under programFolder (no engine:
  // nothing opens).
  void open(CODE4* engine, const std::string& programFolder);
  // Both handles on the table go (the shutdown).
  void close();
  // The table is about to be replaced from outside (a restore): both handles go, the record
  // shown is remembered for reopen().
  void park();
  // The table was changed or replaced behind the editor: both handles come back, so nothing read
  // before is kept, and the boxes show the record at the same number (the last one when the
  // table is shorter now); the list is filled again.
  void reopen();

 private:
  tmx::TableKind kind_;
  int tab_;
  ZelDBMaster* master_ = nullptr;
  std::vector<ZelDBEditBox*> boxes_;    // [0] is element 1
  std::vector<ZelDBEditBox*> aligned_;  // every box of the frame, the clerk's rights text too
  QTreeView* list_ = nullptr;
  RecordListModel* model_ = nullptr;
  QCheckBox* deleted_ = nullptr;
  QLabel* label_ = nullptr;
  QCheckBox* modifiedOnly_ = nullptr;
  TableEditor* editor_ = nullptr;
  ClerkRights* clerkRights_ = nullptr;
  int32_t parked_ = 0;
};

}  // namespace tmx::ui
