#include "ui/import_preview.h"

#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>

#include "app/tool_settings.h"
#include "ui/ansi.h"
#include "ui/zeldb_button.h"

namespace tmx::ui {

ImportPreviewDialog::ImportPreviewDialog(
    const std::string& path, TableKind kind, const QString& tableName, long tableRecords,
    std::function<void(const std::vector<std::string>&)> editMapping, QWidget* parent)
    : QDialog(parent),
      path_(path),
      kind_(kind),
      tableName_(tableName),
      tableRecords_(tableRecords),
      editMapping_(std::move(editMapping)) {
  setObjectName(QStringLiteral("ImportPreview"));
  setWindowTitle(QStringLiteral("Import into %1").arg(tableName));
  source_ = new QLabel(this);
  source_->setObjectName(QStringLiteral("PreviewSource"));
  source_->setWordWrap(true);
  source_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  table_ = new QTableWidget(this);
  table_->setObjectName(QStringLiteral("PreviewTable"));
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->horizontalHeader()->setStretchLastSection(true);
  summary_ = new QLabel(this);
  summary_->setObjectName(QStringLiteral("PreviewSummary"));
  QFont bold = summary_->font();
  bold.setBold(true);
  summary_->setFont(bold);
  summary_->setWordWrap(true);
  mapping_ = new ZelDBButton(QStringLiteral("PreviewMapping"), this);
  mapping_->setText(QStringLiteral("Change column mapping..."));
  import_ = new ZelDBButton(QStringLiteral("PreviewImport"), this);
  import_->setText(QStringLiteral("Import and replace"));
  auto* cancel = new ZelDBButton(QStringLiteral("PreviewCancel"), this);
  cancel->setText(QStringLiteral("Cancel"));
  cancel->setDefault(true);  // Enter does not replace a table by accident

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(mapping_);
  buttons->addStretch(1);
  buttons->addWidget(import_);
  buttons->addWidget(cancel);
  auto* column = new QVBoxLayout(this);
  column->addWidget(source_);
  column->addWidget(table_, 1);
  column->addWidget(summary_);
  column->addLayout(buttons);
  resize(720, 420);

  connect(mapping_, &QPushButton::clicked, this, [this] {
    if (editMapping_) editMapping_(preview_.firstColumns);
    refresh();
  });
  connect(import_, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  refresh();
}

void ImportPreviewDialog::refresh() {
  const ToolSettings& s = Settings();
  const std::span<const int> map = kind_ == TableKind::Items ? std::span<const int>(s.pluColumns)
                                                             : std::span<const int>(s.dptColumns);
  preview_ = tmx::PreviewAsciiImport(path_, kind_, s.delimiter, map);
  source_->setText(
      QStringLiteral("%1\nRead as: columns split at each %2, text in %3; the first %4 lines "
                     "as they will be stored:")
          .arg(QDir::toNativeSeparators(QString::fromStdString(path_)),
               QString::fromStdString(preview_.delimiter),
               QString::fromStdString(preview_.encoding))
          .arg(preview_.rows.size()));
  QStringList fields;
  for (const std::string& f : preview_.fields) fields << fromAnsi(f);
  table_->clear();
  table_->setColumnCount(static_cast<int>(fields.size()));
  table_->setHorizontalHeaderLabels(fields);
  table_->setRowCount(static_cast<int>(preview_.rows.size()));
  for (size_t r = 0; r < preview_.rows.size(); ++r)
    for (size_t c = 0; c < preview_.rows[r].size(); ++c)
      table_->setItem(static_cast<int>(r), static_cast<int>(c),
                      new QTableWidgetItem(fromAnsi(preview_.rows[r][c])));
  table_->resizeColumnsToContents();
  if (!preview_.error.empty()) {
    summary_->setText(QString::fromStdString(preview_.error) +
                      QStringLiteral(". Nothing will be imported."));
    import_->setEnabled(false);
    return;
  }
  summary_->setText(QString::fromStdString(
      tmx::ReplaceSummary(preview_.fileRecords, tableRecords_, tableName_.toStdString())));
  import_->setEnabled(true);
  mapping_->setEnabled(!preview_.firstColumns.empty());
}

}  // namespace tmx::ui
