// Downloading the item table to the simulated register: the real transfer code, the real link
// library through the run-time loader, ecr-sim as its own process (so that its journal does not
// count against the tool's memory). Each item costs two exchanges (the item and its display
// command).
//
// On a machine shared with other work one timing says little, so the comparisons run side by
// side: each repetition runs the baseline and then the download, and the counters give the
// median with the lowest and highest value (x, x_min, x_max), the CPU time each process spent per
// exchange (steadier than wall time under load) and the load average at the start and the end.
// Every repetition is also printed on standard error.
//
// BM_PseudoTerminalSideBySide: over the pseudo-terminal without a line model, against an honest
// floor: a host and a register process moving the same commands and replies in the same turns,
// each turn one write call, each wait one blocking read. of_floor = floor time / download time;
// cpu_of_floor = the CPU time of both processes, floor over download (on a loaded machine the
// wall times mostly measure how long each turn waited for a core).
//
// BM_Baud115200SideBySide: ecr-sim models a 115200-baud line (--baud) and a USB adapter's latency
// timer (--latency-ms). The line's floor is computed from the bytes the register actually heard
// and sent: wire_s = bytes * 10 / baud, plus held_s = how long the modelled adapter held the last
// byte of each answer of the register (a host cannot see an answer sooner); of_line =
// (wire_s + held_s) / time. The simplest host (the floor's one write per turn) runs against the
// same model beside it (simple_of_line, of_simple = its time / ours), which shows what the
// machine and the model leave for any host; sim_late_s is how much later than modelled the
// register's answers were complete, because ecr-sim itself woke late.
//
// BM_DownloadItemsBaud115200: the whole 10 000-item download once on the modelled line, with
// 1 ms and 16 ms latency. These runs take minutes (the 16 ms run about twelve); run them alone:
// --benchmark_filter=DownloadItemsBaud.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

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
  void mapColumns(tmx::TableKind, const std::vector<std::string>&) override {}
  void showLog(const std::string&) override {}
  std::string last;
};

extern "C" char** environ;

// ecr-sim (beside this program) on its own pseudo-terminal, with extra arguments; COM1 points
// at it. stopAndRead() ends it and returns the JSON it writes on exit.
class SimProcess {
 public:
  explicit SimProcess(std::vector<std::string> args = {}) {
    std::string exe = fs::read_symlink("/proc/self/exe").parent_path() / "ecr-sim";
    dump_ = fs::temp_directory_path() / ("ecr-bench-dump-" + std::to_string(getpid()) + ".json");
    args.insert(args.begin(), {exe, "--dump", dump_});
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int fds[2];
    if (pipe(fds) != 0) return;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
    posix_spawn_file_actions_addclose(&fa, fds[0]);
    if (posix_spawn(&pid_, exe.c_str(), &fa, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&fa);
    close(fds[1]);
    std::FILE* out = fdopen(fds[0], "r");
    char line[PATH_MAX] = {};
    if (out && std::fgets(line, sizeof line, out)) {
      device_ = line;
      while (!device_.empty() && (device_.back() == '\n' || device_.back() == '\r'))
        device_.pop_back();
      setenv("TILLWIRE_COM1", device_.c_str(), 1);
    }
    out_ = out;
  }
  ~SimProcess() {
    stopAndRead();
    if (out_) std::fclose(out_);
    fs::remove(dump_);
  }
  bool ok() const { return pid_ > 0 && !device_.empty(); }
  pid_t pid() const { return pid_; }
  const std::string& device() const { return device_; }
  std::string stopAndRead() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
    std::ifstream in(dump_);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

 private:
  pid_t pid_ = -1;
  std::string device_, dump_;
  std::FILE* out_ = nullptr;
};

// A number of the register's link counters in its JSON ("bytesIn":123).
double LinkCounter(const std::string& json, const std::string& name) {
  const size_t at = json.find("\"" + name + "\":");
  return at == std::string::npos ? -1 : std::atof(json.c_str() + at + name.size() + 3);
}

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

// The command texts of the download of n generated items, in order: the item, then its display.
std::vector<std::string> DownloadCommands(long n) {
  std::vector<std::string> out;
  out.reserve(static_cast<size_t>(2 * n));
  for (long i = 1; i <= n; ++i) {
    std::string code = std::to_string(100000 + i);
    tmx::ecr::ItemFields f{code, "ITEM " + code, "12.50", "100", "11.00", 1 + i % 20};
    out.push_back(tmx::ecr::ItemCommand(i, f));
    out.push_back(tmx::ecr::DisplayCommand("ITEM #" + std::to_string(i)));
  }
  return out;
}

std::string Frame(const std::string& text) {
  unsigned sum = 0;
  for (unsigned char c : text) sum += c;
  char digits[4];
  std::snprintf(digits, sizeof digits, "%02u", sum % 256 % 100);
  return "\x02" + text + digits + "\x03";
}

// What one side of the floor has read: each wait takes bytes up to and including the byte that
// ends the other side's turn; bytes of a following turn stay for the next wait.
class TurnReader {
 public:
  explicit TurnReader(int fd) : fd_(fd) {}
  // Reads until `last` has come; false when the other side went away.
  bool through(char last) {
    for (;;) {
      const size_t at = pending_.find(last);
      if (at != std::string::npos) {
        pending_.erase(0, at + 1);
        return true;
      }
      char buf[512];
      ssize_t r = read(fd_, buf, sizeof buf);
      if (r <= 0) return false;
      pending_.append(buf, static_cast<size_t>(r));
    }
  }

 private:
  int fd_;
  std::string pending_;
};

// The host's half of the floor: every turn one write (CAN CAN CAN ENQ | frame | ACK), every wait
// a blocking read of what is queued. False when the register went away.
bool FloorHost(int fd, const std::vector<std::string>& commands) {
  TurnReader in(fd);
  for (const std::string& c : commands) {
    const std::string frame = Frame(c);
    bool ok = write(fd, "\x18\x18\x18\x05", 4) == 4 && in.through('\x06') &&
              write(fd, frame.data(), frame.size()) == static_cast<ssize_t>(frame.size()) &&
              in.through('\x03') && write(fd, "\x06", 1) == 1;
    if (!ok) return false;
  }
  return true;
}

double SelfCpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// User and system time of another process so far (from /proc/PID/stat); 0 when it is gone.
double CpuSeconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t paren = text.rfind(')');
  if (paren == std::string::npos) return 0;
  std::istringstream fields(text.substr(paren + 2));
  std::string f;
  double ticks = 0;
  for (int i = 3; i <= 15 && fields >> f; ++i)  // field 3 is the state; 14 utime, 15 stime
    if (i >= 14) ticks += std::atof(f.c_str());
  return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// One side of a side-by-side run.
struct Side {
  bool ok = false;
  double wall = 0;         // seconds
  double hostCpu = 0;      // seconds of this process
  double registerCpu = 0;  // seconds of the register's process
  std::string json;        // what ecr-sim reported, when it was ecr-sim
};

// The honest floor over a pseudo-terminal: the register is a second process that answers every
// ENQ with ACK and every frame with ACK STX "00/00/00/" cc ETX in one write, as ecr-sim does.
Side PtyFloor(const std::vector<std::string>& commands) {
  Side side;
  int master = -1, slave = -1;
  if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return side;
  termios tio{};
  tcgetattr(slave, &tio);
  cfmakeraw(&tio);
  tcsetattr(slave, TCSANOW, &tio);
  const std::string reply = "\x06" + Frame("00/00/00/");
  pid_t reg = fork();
  if (reg == 0) {
    close(slave);
    TurnReader in(master);
    while (in.through('\x05')) {
      if (write(master, "\x06", 1) != 1 || !in.through('\x03')) break;
      if (write(master, reply.data(), reply.size()) != static_cast<ssize_t>(reply.size())) break;
      if (!in.through('\x06')) break;
    }
    _exit(0);
  }
  close(master);
  const double cpu0 = SelfCpuSeconds(), reg0 = CpuSeconds(reg);
  const auto t0 = std::chrono::steady_clock::now();
  side.ok = FloorHost(slave, commands);
  side.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  side.hostCpu = SelfCpuSeconds() - cpu0;
  side.registerCpu = CpuSeconds(reg) - reg0;
  close(slave);
  waitpid(reg, nullptr, 0);
  return side;
}

// The floor's host against ecr-sim with `args` (a line model): the simplest host on that line.
Side SimpleHost(const std::vector<std::string>& commands, const std::vector<std::string>& args) {
  Side side;
  SimProcess sim(args);
  if (!sim.ok()) return side;
  const int fd = open(sim.device().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return side;
  termios tio{};
  tcgetattr(fd, &tio);
  cfmakeraw(&tio);
  cfsetspeed(&tio, B115200);
  tcsetattr(fd, TCSANOW, &tio);
  const double cpu0 = SelfCpuSeconds(), reg0 = CpuSeconds(sim.pid());
  const auto t0 = std::chrono::steady_clock::now();
  side.ok = FloorHost(fd, commands);
  side.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  side.hostCpu = SelfCpuSeconds() - cpu0;
  side.registerCpu = CpuSeconds(sim.pid()) - reg0;
  close(fd);
  side.json = sim.stopAndRead();
  return side;
}

struct Download {
  double seconds = 0;
  bool ok = false;
  std::string why;
};

Download RunDownload(CODE4* c4, const fs::path& folder) {
  QuietUi ui;
  tmx::ecr::EcrSession session(ui, c4, folder.string() + "/");
  tmx::TransferState = 1;
  const auto t0 = std::chrono::steady_clock::now();
  bool ok = tmx::ecr::DownloadItems(session).ok();
  return {std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(), ok,
          ui.last};
}

// One download inside a benchmark's loop, its time added to *seconds; false (and the benchmark
// marked failed) when it did not complete.
bool TimedDownload(benchmark::State& state, CODE4* c4, const fs::path& folder, double* seconds) {
  Download d = RunDownload(c4, folder);
  *seconds += d.seconds;
  if (!d.ok) state.SkipWithError(("download failed: " + d.why).c_str());
  return d.ok;
}

fs::path ItemFolder(CODE4* c4, long n) {
  fs::path folder = fs::temp_directory_path() / ("ecr-bench-" + std::to_string(getpid()));
  fs::remove_all(folder);
  fs::create_directories(folder / "db");
  MakeItems(c4, folder, n);
  return folder;
}

// The items of a side-by-side run: the table in a temporary folder and the command texts the
// download sends for it.
struct Workload {
  explicit Workload(long n)
      : commands(DownloadCommands(n)), exchanges(static_cast<double>(commands.size())) {
    code4init(&c4);
    folder = ItemFolder(&c4, n);
  }
  ~Workload() {
    code4initUndo(&c4);
    fs::remove_all(folder);
  }
  Workload(const Workload&) = delete;
  Workload& operator=(const Workload&) = delete;
  std::vector<std::string> commands;
  double exchanges;
  CODE4 c4;
  fs::path folder;
};

// The tool's download against ecr-sim with `args`.
Side Ours(CODE4* c4, const fs::path& folder, const std::vector<std::string>& args) {
  Side side;
  SimProcess sim(args);
  if (!sim.ok()) return side;
  const double cpu0 = SelfCpuSeconds(), reg0 = CpuSeconds(sim.pid());
  Download d = RunDownload(c4, folder);
  side.ok = d.ok;
  side.wall = d.seconds;
  side.hostCpu = SelfCpuSeconds() - cpu0;
  side.registerCpu = CpuSeconds(sim.pid()) - reg0;
  side.json = sim.stopAndRead();
  return side;
}

double Load1() {
  double load[1] = {0};
  return getloadavg(load, 1) == 1 ? load[0] : -1;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The repetitions' values by counter name. Each becomes a counter holding the median; the names
// in `spread` also get name_min and name_max.
using Samples = std::map<std::string, std::vector<double>>;
void Report(benchmark::State& state, const Samples& samples,
            std::initializer_list<const char*> spread) {
  for (const auto& [name, values] : samples) {
    if (values.empty()) continue;
    state.counters[name] = Median(values);
    for (const char* s : spread) {
      if (name != s) continue;
      state.counters[name + "_min"] = *std::min_element(values.begin(), values.end());
      state.counters[name + "_max"] = *std::max_element(values.begin(), values.end());
    }
  }
  state.counters["load1_end"] = Load1();
}

// The line's floor of one run on a modelled line: {wire seconds, held seconds, late seconds}.
struct LineFloor {
  double wire = 0, held = 0, late = 0;
};
LineFloor LineFloorOf(const std::string& json, double baud) {
  const double bytes = LinkCounter(json, "bytesIn") + LinkCounter(json, "bytesOut");
  return {bytes * 10 / baud, LinkCounter(json, "heldUs") / 1e6, LinkCounter(json, "lateUs") / 1e6};
}

// arg 0 = items, arg 1 = repetitions.
void BM_PseudoTerminalSideBySide(benchmark::State& state) {
  Workload w(state.range(0));
  state.counters["load1_start"] = Load1();
  Samples at;
  for (auto _ : state) {
    for (long r = 0; r < state.range(1); ++r) {
      const Side f = PtyFloor(w.commands);
      const Side o = Ours(&w.c4, w.folder, {});
      if (!f.ok || !o.ok) {
        state.SkipWithError(f.ok ? "download failed" : "the floor's register went away");
        break;
      }
      const double perExchange = 1e6 / w.exchanges;
      at["of_floor"].push_back(f.wall / o.wall);
      at["floor_s"].push_back(f.wall);
      at["ours_s"].push_back(o.wall);
      at["floor_host_cpu_us"].push_back(f.hostCpu * perExchange);
      at["ours_host_cpu_us"].push_back(o.hostCpu * perExchange);
      at["floor_reg_cpu_us"].push_back(f.registerCpu * perExchange);
      at["ours_reg_cpu_us"].push_back(o.registerCpu * perExchange);
      // Both processes' CPU time, floor over ours: what the wall-time ratio tends to on an idle
      // machine, without the waits for a core that a loaded one adds to every turn.
      at["cpu_of_floor"].push_back((f.hostCpu + f.registerCpu) / (o.hostCpu + o.registerCpu));
      std::fprintf(
          stderr,
          "pty %ld: floor %.3f s (host %.1f us, register %.1f us CPU per exchange) | ours %.3f s "
          "(host %.1f us, register %.1f us) | of_floor %.2f | load %.2f\n",
          r + 1, f.wall, f.hostCpu * perExchange, f.registerCpu * perExchange, o.wall,
          o.hostCpu * perExchange, o.registerCpu * perExchange, f.wall / o.wall, Load1());
    }
  }
  Report(state, at, {"of_floor", "cpu_of_floor", "floor_s", "ours_s"});
}

// arg 0 = items, arg 1 = the adapter's latency timer (ms), arg 2 = repetitions.
void BM_Baud115200SideBySide(benchmark::State& state) {
  Workload w(state.range(0));
  const std::vector<std::string> line = {"--baud", "115200", "--latency-ms",
                                         std::to_string(state.range(1))};
  state.counters["load1_start"] = Load1();
  Samples at;
  for (auto _ : state) {
    for (long r = 0; r < state.range(2); ++r) {
      const Side s = SimpleHost(w.commands, line);
      const Side o = Ours(&w.c4, w.folder, line);
      if (!s.ok || !o.ok) {
        state.SkipWithError(s.ok ? "download failed" : "the simple host failed");
        break;
      }
      const LineFloor fo = LineFloorOf(o.json, 115200), fsimple = LineFloorOf(s.json, 115200);
      const double ofLine = (fo.wire + fo.held) / o.wall,
                   simpleOfLine = (fsimple.wire + fsimple.held) / s.wall;
      at["of_line"].push_back(ofLine);
      at["simple_of_line"].push_back(simpleOfLine);
      at["of_simple"].push_back(s.wall / o.wall);
      at["sim_late_s"].push_back(fo.late);
      at["simple_sim_late_s"].push_back(fsimple.late);
      at["ours_host_cpu_us"].push_back(o.hostCpu / w.exchanges * 1e6);
      at["simple_host_cpu_us"].push_back(s.hostCpu / w.exchanges * 1e6);
      at["wire_s"].push_back(fo.wire);
      at["held_s"].push_back(fo.held);
      std::fprintf(
          stderr,
          "115200/%ld ms %ld: line floor %.2f s (wire %.2f + held %.2f) | simplest host %.2f s, "
          "of_line %.3f, register late %.2f s | ours %.2f s, of_line %.3f, register late %.2f s, "
          "host CPU %.1f us per exchange | load %.2f\n",
          state.range(1), r + 1, fo.wire + fo.held, fo.wire, fo.held, s.wall, simpleOfLine,
          fsimple.late, o.wall, ofLine, fo.late, o.hostCpu / w.exchanges * 1e6, Load1());
    }
  }
  Report(state, at, {"of_line", "simple_of_line", "of_simple"});
}

void BM_DownloadItems(benchmark::State& state) {
  const long n = state.range(0);
  CODE4 c4;
  code4init(&c4);
  const fs::path folder = ItemFolder(&c4, n);
  SimProcess sim;
  if (!sim.ok()) {
    state.SkipWithError("ecr-sim did not start");
    return;
  }
  long rssBefore = MaxRssKb();
  double seconds = 0;
  for (auto _ : state) {
    if (!TimedDownload(state, &c4, folder, &seconds)) break;
  }
  long rssAfter = MaxRssKb();
  const std::string json = sim.stopAndRead();
  state.counters["items"] = static_cast<double>(n);
  state.counters["bytes"] = LinkCounter(json, "bytesIn") + LinkCounter(json, "bytesOut");
  state.counters["exchanges/s"] = benchmark::Counter(
      static_cast<double>(2 * n * state.iterations()), benchmark::Counter::kIsRate);
  state.counters["maxrss_growth_kB"] = static_cast<double>(rssAfter - rssBefore);
  code4initUndo(&c4);
  fs::remove_all(folder);
}

// The download on a modelled 115200-baud line; arg 1 = the adapter's latency timer (ms).
void BM_DownloadItemsBaud115200(benchmark::State& state) {
  const long n = state.range(0);
  CODE4 c4;
  code4init(&c4);
  const fs::path folder = ItemFolder(&c4, n);
  SimProcess sim({"--baud", "115200", "--latency-ms", std::to_string(state.range(1))});
  if (!sim.ok()) {
    state.SkipWithError("ecr-sim did not start");
    return;
  }
  state.counters["load1_start"] = Load1();
  double seconds = 0;
  const double cpu0 = SelfCpuSeconds();
  for (auto _ : state) {
    if (!TimedDownload(state, &c4, folder, &seconds)) break;
  }
  const double cpu = SelfCpuSeconds() - cpu0;
  state.counters["load1_end"] = Load1();
  const std::string json = sim.stopAndRead();
  const double bytes = LinkCounter(json, "bytesIn") + LinkCounter(json, "bytesOut");
  const LineFloor f = LineFloorOf(json, 115200);
  state.counters["bytes_per_item"] = bytes / static_cast<double>(n);
  state.counters["wire_s"] = f.wire;
  state.counters["held_s"] = f.held;
  state.counters["sim_late_s"] = f.late;
  state.counters["host_cpu_us"] = cpu / static_cast<double>(2 * n) * 1e6;
  state.counters["of_wire"] = f.wire / seconds;
  state.counters["of_line"] = (f.wire + f.held) / seconds;
  code4initUndo(&c4);
  fs::remove_all(folder);
}

// The same command texts straight through the library, without tables or transfer code: the
// rate the download could reach on this line if the tool cost nothing.
void BM_SameCommandsDirect(benchmark::State& state) {
  const std::vector<std::string> commands = DownloadCommands(state.range(0));
  SimProcess sim;
  std::string why;
  const tmx::ecr::LinkApi* link = tmx::ecr::LoadLink(&why);
  if (!sim.ok() || !link || link->OpenPort(1, 115200, 110, 8, 1) != 1) {
    state.SkipWithError(("no register: " + why).c_str());
    return;
  }
  link->SetTimeout(1, 1);
  const double cpu0 = SelfCpuSeconds(), reg0 = CpuSeconds(sim.pid());
  for (auto _ : state) {
    for (const std::string& c : commands) {
      if (link->VezoZudUdodIru(1, c.c_str()) != 0) {
        state.SkipWithError("exchange failed");
        break;
      }
    }
  }
  const double exchanges = static_cast<double>(commands.size() * state.iterations());
  // Set against the download's host CPU, what the tool's own work per record costs.
  state.counters["host_cpu_us"] = (SelfCpuSeconds() - cpu0) / exchanges * 1e6;
  state.counters["reg_cpu_us"] = (CpuSeconds(sim.pid()) - reg0) / exchanges * 1e6;
  link->ClosePort(1);
  state.counters["exchanges/s"] = benchmark::Counter(exchanges, benchmark::Counter::kIsRate);
}

BENCHMARK(BM_PseudoTerminalSideBySide)
    ->Args({10000, 9})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();
BENCHMARK(BM_Baud115200SideBySide)
    ->Args({1000, 1, 3})
    ->Args({1000, 16, 1})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();
BENCHMARK(BM_SameCommandsDirect)
    ->Arg(10000)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();
BENCHMARK(BM_DownloadItems)
    ->Arg(1000)
    ->Arg(10000)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();
BENCHMARK(BM_DownloadItemsBaud115200)
    ->Args({10000, 1})
    ->Args({10000, 16})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
