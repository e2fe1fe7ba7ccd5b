// Exchanges per second against the simulated register over a pseudo-terminal, side by side
// with the floor: a ping-pong moving the same bytes in the same number of turns between two
// plain programs' worth of code (no library, no register logic). Also the calling thread's CPU
// time while it waits for a slow reply, which should be a small share of the wait.
//
// Counters: per_exchange_us (wall), host_cpu_us (CPU of the calling thread per exchange),
// cpu_share (host CPU / wall).
#include <benchmark/benchmark.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "sim_harness.h"
#include "tillwire.h"

namespace {

constexpr int kPort = 9;

double threadCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

void report(benchmark::State& state, double wall, double cpu) {
  const double n = double(state.iterations());
  state.counters["per_exchange_us"] = wall / n * 1e6;
  state.counters["host_cpu_us"] = cpu / n * 1e6;
  state.counters["cpu_share"] = wall > 0 ? cpu / wall : 0;
  state.SetItemsProcessed(state.iterations());
}

// One "?/" exchange through the library, per iteration; arg 0 = the register's reply delay (ms).
void BM_LibraryExchange(benchmark::State& state) {
  tmtest::SimHarness sim(kPort);
  if (!sim.ok() || OpenPort(kPort, 115200, 'n', 8, 1) != 1) {
    state.SkipWithError("no simulated register");
    return;
  }
  if (state.range(0) > 0) sim.configure("delay " + std::to_string(state.range(0)));
  double wall = 0, cpu = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    double c0 = threadCpuSeconds();
    int r = ZudeEcrProg(kPort, "?/");
    cpu += threadCpuSeconds() - c0;
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (r != 0) {
      state.SkipWithError("exchange failed");
      break;
    }
  }
  ClosePort(kPort);
  report(state, wall, cpu);
}
BENCHMARK(BM_LibraryExchange)->Arg(0)->UseRealTime();
BENCHMARK(BM_LibraryExchange)->Arg(20)->Iterations(50)->UseRealTime();

// The floor: the same five turns and the same bytes as one "?/" exchange, host writes one byte
// per call as the library does, both sides waiting with poll(2) and no other work.
//   host CAN CAN CAN ENQ | reg ACK | host STX ? / 1 0 ETX | reg ACK STX 00/00/00/73 ETX | host ACK
struct Pty {
  int master = -1, slave = -1;
  Pty() {
    openpty(&master, &slave, nullptr, nullptr, nullptr);
    termios tio{};
    tcgetattr(slave, &tio);
    cfmakeraw(&tio);
    tcsetattr(slave, TCSANOW, &tio);
  }
  ~Pty() {
    close(master);
    close(slave);
  }
};

bool readExactly(int fd, size_t n, const std::atomic<bool>* stop = nullptr) {
  char buf[64];
  while (n > 0) {
    pollfd pfd{fd, POLLIN, 0};
    if (poll(&pfd, 1, 10) <= 0) {
      if (stop && stop->load()) return false;
      continue;
    }
    ssize_t r = read(fd, buf, n < sizeof buf ? n : sizeof buf);
    if (r > 0) n -= size_t(r);
  }
  return true;
}

void writeBytewise(int fd, const std::string& bytes) {
  for (char c : bytes) (void)!write(fd, &c, 1);
}

void BM_PingPongFloor(benchmark::State& state) {
  Pty pty;
  std::atomic<bool> stop{false};
  const std::string reply = std::string("\x06\x02") + "00/00/00/73" + "\x03";
  std::thread reg([&] {
    while (readExactly(pty.master, 4, &stop)) {
      (void)!write(pty.master, "\x06", 1);
      if (!readExactly(pty.master, 6, &stop)) break;
      (void)!write(pty.master, reply.data(), reply.size());
      if (!readExactly(pty.master, 1, &stop)) break;
    }
  });
  const std::string frame = std::string("\x02") + "?/10" + "\x03";
  double wall = 0, cpu = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    double c0 = threadCpuSeconds();
    writeBytewise(pty.slave, "\x18\x18\x18\x05");
    readExactly(pty.slave, 1);
    writeBytewise(pty.slave, frame);
    readExactly(pty.slave, reply.size());
    writeBytewise(pty.slave, "\x06");
    cpu += threadCpuSeconds() - c0;
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
  stop = true;
  reg.join();
  report(state, wall, cpu);
}
BENCHMARK(BM_PingPongFloor)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
