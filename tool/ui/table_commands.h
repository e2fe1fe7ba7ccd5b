// The Settings tab's commands over the three working tables: "Remove deleted records"
// (ZelDBButton9), "Save Client Data" (ZelDBButton13) and "Load Client Data" (ZelDBButton14). Each
// settles pending edits where it takes the boxes away, calls one core operation, and lets the
// editors show the tables as they are after it. A failure has been told through the UiPort.
#pragma once

#include <QObject>

namespace tmx::ui {

class Form1;
class SettingsPage;

class TableCommands : public QObject {
  Q_OBJECT
 public:
  // Binds to the page's three buttons.
  TableCommands(Form1& form, SettingsPage& page);

  // Table by table: the core copies a table before it packs it and moves the change states with
  // the records; the first failure stops the rest. The three lists are filled again.
  void removeDeletedRecords();
  // Asks for a client name and saves the three tables under it.
  void saveClientData();
  // Lets the operator choose a client folder and loads its three tables (all or none); the load
  // can be undone.
  void loadClientData();

 private:
  Form1& form_;
};

}  // namespace tmx::ui
