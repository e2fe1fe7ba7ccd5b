// The import preview dialog: before an import replaces a working table, the operator sees the
// first lines of the file as the import will read them and what will happen to the table ("12
// records will replace the 4 in Items"), both from the core's tmx::PreviewAsciiImport. They may
// change the column map there and look again, go ahead, or stop with nothing changed.
#pragma once

#include <QDialog>
#include <QString>
#include <functional>
#include <string>
#include <vector>

#include "data/table_kind.h"
#include "exchange/import_preview.h"

class QLabel;
class QTableWidget;

namespace tmx::ui {

class ZelDBButton;

class ImportPreviewDialog : public QDialog {
  Q_OBJECT
 public:
  // tableName: "Items" or "Departments"; tableRecords: what the working table holds now.
  // editMapping: opens the column-mapping dialog with the first line's columns; afterwards the
  // preview is read again with the map as it then stands.
  ImportPreviewDialog(const std::string& path, tmx::TableKind kind, const QString& tableName,
                      long tableRecords,
                      std::function<void(const std::vector<std::string>&)> editMapping,
                      QWidget* parent = nullptr);

  QTableWidget* table() const { return table_; }
  QLabel* summary() const { return summary_; }
  ZelDBButton* importButton() const { return import_; }

  // Reads the file again with the current settings (after a change of the map).
  void refresh();

 private:
  std::string path_;
  tmx::TableKind kind_;
  QString tableName_;
  long tableRecords_;
  std::function<void(const std::vector<std::string>&)> editMapping_;
  tmx::ImportPreview preview_;
  QLabel* source_;
  QLabel* summary_;
  QTableWidget* table_;
  ZelDBButton* mapping_;
  ZelDBButton* import_;
};

}  // namespace tmx::ui
