// ui_screenshots OUTDIR: opens the main window on a throw-away folder with a few records, logs in
// and saves a picture of every tab, the login dialog and the client folder chooser to OUTDIR.
// Run it under a real X server (tools/screenshots.sh uses xvfb-run) to see the fonts an operator
// sees.
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QScreen>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <string>
#include <vector>

#include "app/program_folder.h"
#include "app/settings_store.h"
#include "app/testing/fake_uiport.h"
#include "app/tool_settings.h"
#include "data/table_files.h"
#include "tables/table_store.h"
#include "ui/dialog4.h"
#include "ui/exchange_chooser.h"
#include "ui/form1.h"
#include "ui/frm_login.h"
#include "ui/table_editor_page.h"
#include "ui/zeldb_editbox.h"
#include "ui/zeldb_master.h"

namespace {

void fill(const std::string& folder, const char* table,
          const std::vector<std::vector<std::pair<const char*, const char*>>>& rows) {
  CODE4 c4{};
  code4init(&c4);
  if (DATA4* d = d4open(&c4, (folder + "db/" + table).c_str())) {
    for (const auto& row : rows) {
      d4appendStart(d, 0);
      for (const auto& [name, value] : row) f4assign(d4field(d, name), value);
      d4append(d);
    }
    d4close(d);
  }
  code4initUndo(&c4);
}

bool save(QWidget& w, const QDir& out, const QString& name) {
  QApplication::processEvents();
  const QString path = out.filePath(name + QStringLiteral(".png"));
  const bool ok = w.grab().save(path);
  std::fprintf(stderr, "%s %s\n", ok ? "wrote" : "could not write", qPrintable(path));
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: ui_screenshots OUTDIR\n");
    return 2;
  }
  QDir out(QString::fromLocal8Bit(argv[1]));
  if (!out.mkpath(QStringLiteral("."))) return 1;
  QTemporaryDir home, config;
  const std::string folder = home.path().toStdString() + "/";
  tmx::ProgramFolder = folder;
  std::vector<std::string> problems;
  if (!tmx::PrepareProgramFolder(folder, tmx::InstalledReferenceFolder(), &problems)) return 1;
  tmx::testing::FakeUiPort quiet;
  tmx::CheckTableFiles(quiet);
  fill(folder, "plus",
       {{{"PLUCODE", "8594001234567"}, {"DESCR", "Rohl\xedk"}, {"DPT", "1"}, {"PRICE", "3.50"}},
        {{"PLUCODE", "2"},
         {"DESCR",
          "Chl\xe9"
          "b kv\xe1sek 1kg"},
         {"DPT", "1"},
         {"PRICE", "39.90"}},
        {{"PLUCODE", "3"},
         {"DESCR",
          "Mleko \x9cwie\xbf"
          "e"},
         {"DPT", "2"},
         {"PRICE", "24.00"}}});
  fill(folder, "dpts",
       {{{"CODE", "1"}, {"DESCR", "Pe\xe8ivo"}, {"VATCODE", "1"}},
        {{"CODE", "2"}, {"DESCR", "Ml\xe9\xe8n\xe9 v\xfdrobky"}, {"VATCODE", "2"}}});
  fill(folder, "clerks",
       {{{"CODE", "1"}, {"DESCR", "Anna"}, {"PASS", "1111"}, {"FLAG", "11100001"}},
        {{"CODE", "2"}, {"DESCR", "Boris"}, {"PASS", "2222"}, {"FLAG", "00110000"}}});
  QDir(QString::fromStdString(folder + "db")).mkdir(QStringLiteral("bakery_novak"));
  {
    tmx::SettingsStore store(config.path().toStdString());
    (void)store.set(tmx::SettingKey::BIN, tmx::EncodeStoredPassword("pw", tmx::kMasterAccessCode));
    (void)store.set(tmx::SettingKey::NAME, "Maria");
    // Receipt texts in the tables' code page: "PIEKARNIA ŁÓDŹ", "Děkujeme za nákup".
    (void)store.set(tmx::SettingKey::HEAD1, "PIEKARNIA \xa3\xd3\x44\x8f");
    (void)store.set(tmx::SettingKey::FOOT1, "D\xeckujeme za n\xe1kup");
    (void)store.set(tmx::SettingKey::ScrollM,
                    "Zapraszamy! \xc1rv\xedzt\xfbr\xf5 t\xfck\xf6rf\xfar\xf3g\xe9p");
  }

  bool ok = true;
  tmx::ui::Form1 form;
  tmx::ui::StartOptions options;
  options.settingsRoot = config.path().toStdString();
  options.runLogin = [&](tmx::ui::frmLogin& login) {
    login.show();
    login.password()->setText(QStringLiteral("pw"));
    ok = save(login, out, QStringLiteral("login")) && ok;
    QMetaObject::invokeMethod(login.findChild<QWidget*>(QStringLiteral("cmdOK")), "click");
  };
  if (!form.startUp(options)) return 1;
  // The window as large as the screen lets it be, as an operator maximises it; it must fit.
  const QSize screen = form.screen()->availableGeometry().size();
  const QSize least = form.minimumSizeHint().expandedTo(form.minimumSize());
  std::fprintf(stderr, "screen %dx%d at %d dpi; window needs at least %dx%d: %s\n", screen.width(),
               screen.height(), form.logicalDpiX(), least.width(), least.height(),
               least.width() <= screen.width() && least.height() <= screen.height()
                   ? "fits"
                   : "DOES NOT FIT");
  if (least.width() > screen.width() || least.height() > screen.height()) ok = false;
  form.resize(screen);
  form.show();
  for (int tab = 0; tab < 6; ++tab) {
    form.setCurrentTab(tab);
    ok = save(form, out, QStringLiteral("tab%1").arg(tab)) && ok;
  }
  // A deleted record, struck out in the list; a refused keystroke with its hint.
  form.setCurrentTab(0);
  form.navigator(0)->GoToRecord(2);
  form.navigator(0)->ToggleDeleted();
  if (tmx::ui::ZelDBEditBox* price = form.editorPage(0)->box(4)) price->showHint();
  ok = save(form, out, QStringLiteral("items-deleted-and-hint")) && ok;
  tmx::ui::Dialog4 chooser(QString::fromStdString(folder + "db/"), &form);
  chooser.show();
  ok = save(chooser, out, QStringLiteral("dialog4")) && ok;
  chooser.close();
  // The export chooser with its choice of the text file's encoding.
  tmx::ui::Dialog2 exporter(2, QStringLiteral("Export"), {}, &form);
  exporter.show();
  ok = save(exporter, out, QStringLiteral("dialog2-export")) && ok;
  exporter.close();
  form.close();
  return ok ? 0 : 1;
}
