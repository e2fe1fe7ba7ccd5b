// Downloading the item table to the simulated register over a pseudo-terminal: the real
// transfer code, the real link library through the run-time loader, ecr-sim as its own process
// (so that its journal does not count against the tool's memory). Each item costs two exchanges
// (the item and its display command). Compare the exchange rate with the link benchmark's
// ping-pong floor; the resident-memory growth shows whether memory stays flat in the table size.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/uiport.h"
#include "ecr/commands.h"
#include "ecr/link_loader.h"
#include "ecr/transfer.h"
#include "tables/table_store.h"

namespace {

namespace fs = std::filesystem;

class QuietUi : public tmx::UiPort {
 public:
  void progressBegin(const std::string&, int32_t) override {}
  void progressStep(int32_t, const std::string&) override {}
  void progressEnd() override {}
  void message(const std::string& text, const std::string&) override { last = text; }
  bool ask(const std::string&, const std::string&) override { return false; }
  std::string inputText(const std::string&, const std::string&) override { return {}; }
  std::string chooseClientFolder(const std::string&) override { return {}; }
  std::string chooseFile(tmx::FileMode, const std::string&, const std::string&,
                         const std::string&) override {
    return {};
  }
  void mapColumns(int, const std::vector<std::string>&) override {}
  void showLog(const std::string&) override {}
  std::string last;
};

extern "C" char** environ;

// ecr-sim (beside this program) on its own pseudo-terminal; COM1 points at it.
class SimProcess {
 public:
  SimProcess() {
    std::string exe = fs::read_symlink("/proc/self/exe").parent_path() / "ecr-sim";
    int fds[2];
    if (pipe(fds) != 0) return;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
    posix_spawn_file_actions_addclose(&fa, fds[0]);
    char* argv[] = {exe.data(), nullptr};
    if (posix_spawn(&pid_, exe.c_str(), &fa, nullptr, argv, environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&fa);
    close(fds[1]);
    std::FILE* out = fdopen(fds[0], "r");
    char line[PATH_MAX] = {};
    if (out && std::fgets(line, sizeof line, out)) {
      device_ = line;
      while (!device_.empty() && (device_.back() == '\n' || device_.back() == '\r')) device_.pop_back();
      setenv("TILLWIRE_COM1", device_.c_str(), 1);
    }
    out_ = out;
  }
  ~SimProcess() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    if (out_) std::fclose(out_);
  }
  bool ok() const { return pid_ > 0 && !device_.empty(); }

 private:
  pid_t pid_ = -1;
  std::string device_;
  std::FILE* out_ = nullptr;
};

long MaxRssKb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

void MakeItems(CODE4* c4, const fs::path& folder, long n) {
  static const FIELD4INFO fields[] = {
      {"PLUCODE", 'C', 13, 0}, {"DESCR", 'C', 20, 0}, {"DPT", 'N', 4, 0},
      {"BONUS", 'N', 4, 0},    {"PRICE", 'N', 12, 2}, {"LIMPRICE", 'N', 12, 2},
      {"STOCK", 'N', 10, 0},   {"FLAG", 'C', 8, 0},   {"PRICE2", 'N', 12, 2},
      {"MODIF", 'C', 1, 0},    {nullptr, 0, 0, 0}};
  static const TAG4INFO tags[] = {{nullptr, nullptr}};
  DATA4* d = d4create(c4, (folder / "db" / "plus").c_str(), fields, tags);
  for (long i = 1; i <= n; ++i) {
    d4appendStart(d, 0);
    std::string code = std::to_string(100000 + i);
    f4assign(d4field(d, "PLUCODE"), code.c_str());
    f4assign(d4field(d, "DESCR"), ("ITEM " + code).c_str());
    f4assign(d4field(d, "DPT"), std::to_string(1 + i % 20).c_str());
    f4assign(d4field(d, "PRICE"), "12.50");
    f4assign(d4field(d, "STOCK"), "100");
    f4assign(d4field(d, "PRICE2"), "11.00");
    d4append(d);
  }
  d4close(d);
}

void BM_DownloadItems(benchmark::State& state) {
  const long n = state.range(0);
  fs::path folder = fs::temp_directory_path() / ("ecr-bench-" + std::to_string(getpid()));
  fs::remove_all(folder);
  fs::create_directories(folder / "db");
  CODE4 c4;
  code4init(&c4);
  MakeItems(&c4, folder, n);
  SimProcess sim;
  if (!sim.ok()) {
    state.SkipWithError("ecr-sim did not start");
    return;
  }
  QuietUi ui;
  tmx::ecr::EcrSession session(ui, &c4, folder.string() + "/");
  long rssBefore = MaxRssKb();
  for (auto _ : state) {
    tmx::TransferState = 1;
    if (tmx::ecr::DownloadItems(session) != tmx::ecr::Outcome::Done || session.errorLogged()) {
      state.SkipWithError(("download failed: " + ui.last).c_str());
      break;
    }
  }
  long rssAfter = MaxRssKb();
  state.counters["items"] = static_cast<double>(n);
  state.counters["exchanges/s"] = benchmark::Counter(
      static_cast<double>(2 * n * state.iterations()), benchmark::Counter::kIsRate);
  state.counters["maxrss_growth_kB"] = static_cast<double>(rssAfter - rssBefore);
  code4initUndo(&c4);
  fs::remove_all(folder);
}

// The same command texts straight through the library, without tables or transfer code: the
// rate the download could reach on this line if the tool cost nothing.
void BM_SameCommandsDirect(benchmark::State& state) {
  const long n = state.range(0);
  SimProcess sim;
  std::string why;
  const tmx::ecr::LinkApi* link = tmx::ecr::LoadLink(&why);
  if (!sim.ok() || !link || link->OpenPort(1, 115200, 110, 8, 1) != 1) {
    state.SkipWithError(("no register: " + why).c_str());
    return;
  }
  link->SetTimeout(1, 1);
  for (auto _ : state) {
    for (long i = 1; i <= n; ++i) {
      std::string code = std::to_string(100000 + i);
      tmx::ecr::ItemFields f{code, "ITEM " + code, "12.50", "100", "11.00", 1 + i % 20};
      if (link->VezoZudUdodIru(1, tmx::ecr::ItemCommand(i, f).c_str()) != 0) {
        state.SkipWithError("exchange failed");
        break;
      }
      link->VezoZudUdodIru(1, tmx::ecr::DisplayCommand("ITEM #" + std::to_string(i)).c_str());
    }
  }
  link->ClosePort(1);
  state.counters["exchanges/s"] = benchmark::Counter(
      static_cast<double>(2 * n * state.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_SameCommandsDirect)->Arg(10000)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_DownloadItems)->Arg(1000)->Arg(10000)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
