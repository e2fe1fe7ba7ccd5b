// A main window on a throw-away program folder and settings store, with the scripted UiPort, for
// the window tests. Tables get their records through the engine before the start-up.
#pragma once

#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/testing/fake_uiport.h"
#include "ui/form1.h"

namespace tmx::ui::testing {

struct Row {
  std::vector<std::pair<const char*, std::string>> fields;  // name, Windows-1250 text
};

class WindowFixture {
 public:
  WindowFixture();
  ~WindowFixture();

  // Appends records to a working table ("plus", "dpts", "clerks") before the start-up.
  void addRecords(const char* table, const std::vector<Row>& rows);
  // Stores an administrator password, as "Save settings" would have.
  void storePassword(const std::string& password);
  // Builds the window and runs its start-up; the login types `password` and clicks OK once
  // (or runs `login` when given). Returns what startUp returned.
  bool start(const std::string& password = "", std::function<void(frmLogin&)> login = {});

  // One field of a record as the table holds it (trailing blanks cut).
  std::string field(const char* table, long record, const char* name) const;
  bool deleted(const char* table, long record) const;
  long recordCount(const char* table) const;
  std::string stored(const std::string& application, const std::string& section,
                     const std::string& key) const;

  std::string folder() const { return home_.path().toStdString() + "/"; }
  std::string settingsRoot() const { return config_.path().toStdString(); }
  Form1& form() { return *form_; }
  tmx::testing::FakeUiPort& ui() { return *ui_; }

 private:
  QTemporaryDir home_, config_;
  std::unique_ptr<Form1> form_;
  tmx::testing::FakeUiPort* ui_ = nullptr;
};

}  // namespace tmx::ui::testing
