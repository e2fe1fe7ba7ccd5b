#include "ui/tests/window_fixture.h"

#include "ui/zeldb_master.h"

#include <QLineEdit>
#include <QTest>
#include <stdexcept>

#include "app/catalogue.h"
#include "app/program_folder.h"
#include "app/settings_store.h"
#include "app/tool_settings.h"
#include "data/table_files.h"
#include "tables/table_store.h"
#include "ui/frm_login.h"
#include "ui/zeldb_button.h"

namespace tmx::ui::testing {
namespace {

// One engine context for the duration of a fixture operation.
struct Engine {
  CODE4 c4{};
  Engine() { code4init(&c4); }
  ~Engine() { code4initUndo(&c4); }
};

std::string trimRight(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

}  // namespace

WindowFixture::WindowFixture() {
  if (!home_.isValid() || !config_.isValid()) throw std::runtime_error("no temporary folder");
  tmx::Settings() = tmx::ToolSettings{};
  tmx::Catalogue() = tmx::MessageCatalogue{};
  tmx::ProgramFolder = folder();
  std::vector<std::string> problems;
  if (!tmx::PrepareProgramFolder(folder(), tmx::InstalledReferenceFolder(), &problems))
    throw std::runtime_error("program folder: " + (problems.empty() ? "" : problems.front()));
  tmx::testing::FakeUiPort quiet;
  tmx::CheckTableFiles(quiet);
}

WindowFixture::~WindowFixture() {
  // Edits a test left unsaved are dropped: closing must not stop at the Save / Discard question.
  if (form_)
    for (int tab = 0; tab < 3; ++tab)
      if (ZelDBMaster* nav = form_->navigator(tab); nav && nav->isOpen()) nav->Revert();
  if (form_) form_->close();
  form_.reset();
}

void WindowFixture::addRecords(const char* table, const std::vector<Row>& rows) {
  Engine e;
  DATA4* d = d4open(&e.c4, (folder() + "db/" + table).c_str());
  if (!d) throw std::runtime_error(std::string("cannot open ") + table);
  for (const Row& row : rows) {
    d4appendStart(d, 0);
    for (const auto& [name, value] : row.fields) f4assign(d4field(d, name), value.c_str());
    d4append(d);
  }
  d4close(d);
}

void WindowFixture::storePassword(const std::string& password) {
  tmx::SettingsStore store(settingsRoot());
  (void)store.set(tmx::SettingKey::BIN,
                  tmx::EncodeStoredPassword(password, tmx::kMasterAccessCode));
}

bool WindowFixture::start(const std::string& password, std::function<void(frmLogin&)> login) {
  form_ = std::make_unique<Form1>();
  auto fake = std::make_unique<tmx::testing::FakeUiPort>();
  ui_ = fake.get();
  form_->setUiPort(std::move(fake));
  StartOptions options;
  options.settingsRoot = settingsRoot();
  options.runLogin = login ? login : [password](frmLogin& dialog) {
    dialog.show();
    dialog.findChild<QLineEdit*>(QStringLiteral("txtPassword"))
        ->setText(QString::fromLatin1(password.c_str()));
    QTest::mouseClick(dialog.findChild<ZelDBButton*>(QStringLiteral("cmdOK")), Qt::LeftButton);
  };
  return form_->startUp(options);
}

std::string WindowFixture::field(const char* table, long record, const char* name) const {
  Engine e;
  DATA4* d = d4open(&e.c4, (folder() + "db/" + table).c_str());
  std::string value;
  if (d && d4go(d, record) == 0) value = trimRight(f4str(d4field(d, name)));
  if (d) d4close(d);
  return value;
}

bool WindowFixture::deleted(const char* table, long record) const {
  Engine e;
  DATA4* d = d4open(&e.c4, (folder() + "db/" + table).c_str());
  const bool flag = d && d4go(d, record) == 0 && d4deleted(d);
  if (d) d4close(d);
  return flag;
}

long WindowFixture::recordCount(const char* table) const {
  Engine e;
  DATA4* d = d4open(&e.c4, (folder() + "db/" + table).c_str());
  const long n = d ? d4recCount(d) : -1;
  if (d) d4close(d);
  return n;
}

std::string WindowFixture::stored(const std::string& application, const std::string& section,
                                  const std::string& key) const {
  tmx::SettingsStore store(settingsRoot());
  return store.get(application, section, key);
}

}  // namespace tmx::ui::testing
