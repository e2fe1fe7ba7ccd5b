#include "ui/table_editor_page.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>

#include "ui/ansi.h"
#include "ui/record_list_model.h"
#include "ui/widget_names.h"
#include "ui/zeldb_button.h"
#include "ui/zeldb_editbox.h"
#include "ui/zeldb_master.h"

namespace tmx::ui {

namespace {

// Column widths of the record lists, given in twips (1/1440 inch), shown at the screen's dots per
// inch so that they grow with the font on a 120-dpi or HiDPI desktop.
constexpr int kColumnTwips[] = {800, 2000, 6000};
int twipsToPixels(int twips, int dpi) { return twips * dpi / 1440; }

// Items, departments and clerks: the fields of their edit boxes (element 1 first) and the object
// names of their controls.
struct EditorLayout {
  const char* frameOuter;  // frame with the "Deleted" box and the record number
  const char* deletedBox;
  const char* numberLabel;
  const char* frameInner;  // frame with the edit boxes
  const char* boxBase;
  std::vector<const char*> fields;
  const char* master;
  const char* list;
  const char* modifiedOnly;  // "" when the tab has none
  const char* insert;
  tmx::TableKind kind;  // the table the tab edits: its file comes from the kind
};

const EditorLayout& editorLayout(int tab) {
  static const EditorLayout layouts[3] = {
      {"Frame3",
       "Check1",
       "Label1",
       "Frame1",
       "ZelDBEditBox1",
       {"PLUCODE", "DESCR", "DPT", "PRICE", "PRICE2", "STOCK"},
       "ZelDBMaster1",
       "ListView1",
       "Check6",
       "ZelDBButton10",
       tmx::TableKind::Items},
      {"Frame5",
       "Check2",
       "Label2",
       "Frame6",
       "ZelDBEditBox2",
       {"CODE", "DESCR", "VATCODE"},
       "ZelDBMaster2",
       "ListView2",
       "Check7",
       "ZelDBButton11",
       tmx::TableKind::Departments},
      {"Frame10",
       "Check3",
       "Label4",
       "Frame9",
       "ZelDBEditBox3",
       {"CODE", "DESCR", "PASS"},
       "ZelDBMaster3",
       "ListView3",
       "",
       "ZelDBButton12",
       tmx::TableKind::Clerks},
  };
  return layouts[tab];
}

}  // namespace

std::optional<tmx::TableKind> TableEditorPage::kindOfTab(int tab) {
  if (tab < kTabItems || tab > kTabClerks) return std::nullopt;
  return editorLayout(tab).kind;
}

TableEditorPage::TableEditorPage(int tab, ChangeStates states, QWidget* parent)
    : QWidget(parent), kind_(editorLayout(tab).kind), tab_(tab) {
  const EditorLayout& lay = editorLayout(tab);
  auto* columns = new QHBoxLayout(this);
  auto* left = new QVBoxLayout;
  columns->addLayout(left, 0);

  QGroupBox* details = frame(lay.frameInner, this);
  auto* detailsColumn = new QVBoxLayout(details);
  master_ = new ZelDBMaster(QString::fromLatin1(lay.master), details);
  for (size_t i = 0; i < lay.fields.size(); ++i) {
    auto* box = new ZelDBEditBox(elementName(lay.boxBase, static_cast<int>(i) + 1), details);
    box->setDbField(QString::fromLatin1(lay.fields[i]));
    box->setMasterControl(master_);
    detailsColumn->addWidget(box);
    boxes_.push_back(box);
  }
  if (tab == kTabItems) {
    boxes_[0]->setEntryLimit(13);
    boxes_[1]->setEntryLimit(20);
    boxes_[2]->setEntryLimit(4, 0);  // the department: digits only
    boxes_[3]->setEntryLimit(12, 2);
  }
  aligned_ = boxes_;
  if (tab == kTabClerks) {
    auto* flag = new ZelDBEditBox(QStringLiteral("ZelDBEditBox4"), details);
    flag->setCaption(QStringLiteral("Rights"));
    flag->setDbField(QStringLiteral("FLAG"));
    flag->setMasterControl(master_);
    detailsColumn->addWidget(flag);
    aligned_.push_back(flag);
    std::array<RightsBox*, 8> rights{};
    auto* grid = new QGridLayout;
    for (int i = 0; i < 8; ++i) {
      rights[static_cast<size_t>(i)] = named(new RightsBox(details), elementName("Check11", i + 1));
      grid->addWidget(rights[static_cast<size_t>(i)], i % 4, i / 4);
    }
    detailsColumn->addLayout(grid);
    clerkRights_ = new ClerkRights(flag, rights, this);
  }
  detailsColumn->addWidget(master_);
  left->addWidget(details);

  QGroupBox* state = frame(lay.frameOuter, this);
  auto* stateRow = new QHBoxLayout(state);
  deleted_ =
      named(new QCheckBox(QStringLiteral("Deleted"), state), QString::fromLatin1(lay.deletedBox));
  label_ = named(new QLabel(QStringLiteral("00000"), state), QString::fromLatin1(lay.numberLabel));
  QFont bold = label_->font();
  bold.setBold(true);
  label_->setFont(bold);
  stateRow->addWidget(deleted_);
  stateRow->addStretch(1);
  stateRow->addWidget(label_);
  left->addWidget(state);
  if (lay.modifiedOnly[0] != '\0') {
    modifiedOnly_ = named(new QCheckBox(this), QString::fromLatin1(lay.modifiedOnly));
    left->addWidget(modifiedOnly_);
  }
  auto* insert = new ZelDBButton(QString::fromLatin1(lay.insert), this);
  insert->setText(QStringLiteral("Insert new record"));
  auto* insertRow = new QHBoxLayout;
  insertRow->addWidget(insert);
  insertRow->addStretch(1);
  left->addLayout(insertRow);
  left->addStretch(1);

  model_ = new RecordListModel(this);
  list_ = named(new QTreeView(this), QString::fromLatin1(lay.list));
  list_->setRootIsDecorated(false);
  list_->setUniformRowHeights(true);  // rows of one height: a long list lays out at once
  list_->setAllColumnsShowFocus(true);
  list_->setSelectionBehavior(QAbstractItemView::SelectRows);
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list_->setModel(model_);
  for (int c = 0; c < 3; ++c)
    list_->header()->resizeSection(c, twipsToPixels(kColumnTwips[c], list_->logicalDpiX()));
  // The list gives way first when the window is narrow; it scrolls its own rows.
  list_->setMinimumWidth(
      twipsToPixels(kColumnTwips[0] + kColumnTwips[1] + 1200, list_->logicalDpiX()));
  list_->header()->setStretchLastSection(true);
  columns->addWidget(list_, 1);
  master_->setListModel(model_);

  editor_ =
      new TableEditor(master_, boxes_, list_, model_, deleted_, label_, std::move(states), this);
  connect(insert, &QPushButton::clicked, editor_, &TableEditor::insertRecord);
  // A new clerk starts with no rights: nothing of the clerk shown before carries over.
  if (tab == kTabClerks)
    master_->setNewRecordText(QStringLiteral("FLAG"), QStringLiteral("00000000"));
}

void TableEditorPage::alignLabels() {
  int width = 0;
  for (ZelDBEditBox* box : aligned_) width = std::max(width, box->label()->sizeHint().width());
  for (ZelDBEditBox* box : aligned_) box->label()->setMinimumWidth(width);
}

void TableEditorPage::takeFocus() {
  // Departments start at the description, items and clerks at the code.
  boxes_[tab_ == kTabDepartments ? 1 : 0]->takeFocus();
}

void TableEditorPage::open(CODE4* engine, const std::string& programFolder) {
  const EditorLayout& lay = editorLayout(tab_);
  const QString path =
      QString::fromStdString(programFolder + "db/" + tmx::Layout(kind_).name + ".dbf");
  master_->setEngine(engine);
  master_->setTablePath(path);
  master_->setIndexTag(QStringLiteral("TAGCODE"));
  master_->setKeyValue(toAnsi(boxes_[0]->text().trimmed()));
  model_->setSource(engine, enginePath(path), lay.fields[0], lay.fields[1]);
  master_->OpenNavigator(QStringLiteral("PositionVUpdate"));
}

void TableEditorPage::close() {
  model_->closeSource();
  master_->CloseNavigator();
}

void TableEditorPage::park() {
  parked_ = master_->recordNumber();
  close();
}

void TableEditorPage::reopen() {
  const int32_t shown = master_->isOpen() ? master_->recordNumber() : parked_;
  model_->closeSource();
  master_->OpenNavigator(QStringLiteral("PositionVUpdate"));
  const int32_t count = master_->recordCount();
  if (count > 0) master_->GoToRecord(std::clamp<int32_t>(shown, 1, count));
  editor_->refill();
}

}  // namespace tmx::ui
