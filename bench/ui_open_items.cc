// Opening the main window on 100 000 items: the start-up (navigators on their tables, the items
// list filled) until the window has been shown and painted. The list is a view over the table, so
// the time and the memory must not grow with the number of records.
// Run: QT_QPA_PLATFORM=offscreen build/bin/bench_ui_open_items
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <QApplication>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTreeView>
#include <QWindow>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/catalogue.h"
#include "app/program_folder.h"
#include "app/settings_store.h"
#include "app/testing/fake_uiport.h"
#include "app/tool_settings.h"
#include "data/table_files.h"
#include "tables/table_store.h"
#include "ui/form1.h"
#include "ui/frm_login.h"

namespace {

long residentKiB() {
  long pages = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// A program folder whose item table holds `count` records, made once per count.
struct Folder {
  QTemporaryDir home, config;
  std::string path;
  explicit Folder(int count) : path(home.path().toStdString() + "/") {
    tmx::ProgramFolder = path;
    std::vector<std::string> problems;
    tmx::PrepareProgramFolder(path, tmx::InstalledReferenceFolder(), &problems);
    tmx::testing::FakeUiPort quiet;
    tmx::CheckTableFiles(quiet);
    CODE4 c4{};
    code4init(&c4);
    if (DATA4* d = d4open(&c4, (path + "db/plus").c_str())) {
      for (int i = 1; i <= count; ++i) {
        d4appendStart(d, 0);
        f4assign(d4field(d, "PLUCODE"), std::to_string(100000 + i).c_str());
        f4assign(d4field(d, "DESCR"), ("Item " + std::to_string(i)).c_str());
        f4assign(d4field(d, "DPT"), "1");
        f4assign(d4field(d, "PRICE"), "9.99");
        d4append(d);
      }
      d4close(d);
    }
    code4initUndo(&c4);
    tmx::SettingsStore store(config.path().toStdString());
    (void)store.set(tmx::SettingKey::BIN, tmx::EncodeStoredPassword("pw", tmx::kMasterAccessCode));
  }
};

void BM_OpenItemsTab(benchmark::State& state) {
  static std::map<int64_t, std::unique_ptr<Folder>> folders;
  auto& made = folders[state.range(0)];
  if (!made) made = std::make_unique<Folder>(static_cast<int>(state.range(0)));
  Folder& folder = *made;
  tmx::ProgramFolder = folder.path;
  // The first window of the process loads fonts and styles: not part of opening the tab.
  static bool warm = false;
  if (!warm) {
    tmx::ui::Form1 first;
    first.show();
    first.repaint();
    warm = true;
  }
  const long before = residentKiB();
  long grown = 0;
  for (auto _ : state) {
    tmx::Settings() = tmx::ToolSettings{};
    auto window = std::make_unique<tmx::ui::Form1>();
    tmx::ui::Form1& form = *window;
    form.setUiPort(std::make_unique<tmx::testing::FakeUiPort>());
    tmx::ui::StartOptions options;
    options.settingsRoot = folder.config.path().toStdString();
    options.runLogin = [](tmx::ui::frmLogin& login) {
      login.password()->setText(QStringLiteral("pw"));
      QMetaObject::invokeMethod(login.findChild<QWidget*>(QStringLiteral("cmdOK")), "click");
    };
    if (!form.startUp(options)) state.SkipWithError("login refused");
    form.show();
    for (int spins = 0;
         spins < 100000 && !(form.windowHandle() && form.windowHandle()->isExposed()); ++spins)
      QCoreApplication::processEvents();
    auto* list = form.findChild<QTreeView*>(QStringLiteral("ListView1"));
    if (list->model()->rowCount() != state.range(0)) state.SkipWithError("list not filled");
    form.repaint();  // the whole window, the visible rows of the list read from the table
    grown = std::max(grown, residentKiB() - before);
    // Closing stores the texts (a synced settings file): not part of opening.
    state.PauseTiming();
    form.close();
    window.reset();
    state.ResumeTiming();
  }
  state.counters["rows"] = static_cast<double>(state.range(0));
  state.counters["rss_growth_KiB"] = static_cast<double>(grown);
}
BENCHMARK(BM_OpenItemsTab)->Arg(100)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen")
                                                                  : qgetenv("QT_QPA_PLATFORM"));
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
