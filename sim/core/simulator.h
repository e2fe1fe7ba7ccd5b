// The simulated register on a pseudo-terminal: a thread that plays the register's side of the
// link on the master side while the host opens the slave device like a serial port. With a TCP
// address it serves one connection at a time instead, like a register's network port or a raw
// serial server.
//
// The line model (both optional): at `baud` each byte takes 10 bit times on the line in both
// directions (the register hears a byte only once its last bit is in, and its own bytes reach
// the host one byte time apart); `latencyMs` holds the bytes on their way to the host as a USB
// adapter's latency timer does: a batch leaves when the timer, started by its first byte, runs
// out, or when 62 bytes are waiting.
//
// The register's side of one exchange:
//   count CANs; on ENQ answer ACK; read STX text cc ETX, answer NAK to a bad checksum or ACK;
//   carry the command out; send [garbage] STX "RR/SS/TT/" [text "/"] cc ETX; resend the reply
//   on NAK (three replies at most), stop on ACK.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "faults.h"
#include "register.h"

namespace ecrsim {

struct Options {
  std::string settingsFile;               // re-read before every exchange when it changed
  std::vector<std::string> settingLines;  // fixed settings (command line), applied first
  std::string loadFile;                   // initial contents: one register command per line
  std::string linkPath;                   // symlink to the device, removed on stop
  std::string journalFile;                // one JSON line appended per exchange
  std::string tcpAddress;                 // HOST:PORT to listen on instead of a pseudo-terminal
  long baud = 0;                          // line model: 0 = bytes move as fast as they can
  int latencyMs = 0;                      // line model: the host adapter's latency timer
};

struct JournalEntry {
  std::string command;
  int result = 0;
  int naks = 0;  // replies to this command the host refused
};

// What the register saw of the link protocol.
struct LinkStats {
  long enqs = 0;                   // ENQs received
  long enqsWithoutThreeCans = 0;   // ENQs not preceded by at least three CANs
  long framesBad = 0;              // command frames with a wrong checksum
  long repliesGood = 0;            // well-formed replies sent
  long repliesAcked = 0;           // good replies the host answered with ACK
  long naksReceived = 0;           // replies the host answered with NAK
  long bytesIn = 0, bytesOut = 0;  // bytes heard from the host, bytes sent to it
  long long heldUs = 0;            // line model: time the adapter held the last byte of each answer
  long long lateUs = 0;            // line model: how much later than modelled each answer was
                                   // complete at the host (this process woke late)
  long connections = 0;            // TCP connections accepted
};

// At most this many bytes heard from the host are kept (State::heard), for tests that compare
// the register's view of the line byte by byte.
constexpr size_t kHeardKept = 256 * 1024;

struct State {
  Register reg;
  std::vector<JournalEntry> journal;
  LinkStats link;
  std::string heard;  // the first kHeardKept bytes received from the host
};

class Simulator {
 public:
  explicit Simulator(Options options = {});
  ~Simulator();
  Simulator(const Simulator&) = delete;
  Simulator& operator=(const Simulator&) = delete;

  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }
  const std::string& device() const { return device_; }

  // Replaces the in-process settings (fault counters start afresh). False on a bad line.
  bool configure(const std::string& settings, std::string* error = nullptr);
  // Runs one register command on the state as if it had arrived (not journaled).
  Answer apply(const std::string& command);

  State snapshot() const;
  std::string json() const;
  bool dump(const std::string& path) const;  // JSON written to path.tmp, renamed over path

  // Waits until pred(state) holds or the timeout passes; true when it held.
  bool waitFor(const std::function<bool(const State&)>& pred, int timeoutMs = 20000) const;

  void stop();

 private:
  using Clock = std::chrono::steady_clock;
  bool listenTcp(const std::string& address);
  bool connected();  // a line to play on: the pseudo-terminal, or an accepted connection
  void dropConnection();
  void run();
  void journalLast();
  // The next byte from the host, -1 on time-out, stop or a closed connection. kUntilStopped: no
  // time limit on the pseudo-terminal (a TCP line still looks every 100 ms for a new connection).
  static constexpr int kUntilStopped = -1;
  int get(int timeoutMs);
  void took(size_t n);
  void put(const std::string& bytes);
  void deliver(const char* data, size_t n);
  void exchange();
  void reloadSettings();
  bool readFrame(std::string* text, bool* checksumOk);

  Options options_;
  std::string error_, device_;
  int master_ = -1, slave_ = -1;
  int listen_ = -1, io_ = -1;  // io_: the descriptor the register talks on
  std::thread thread_;
  std::atomic<bool> stop_{false};
  int pushback_ = -1;
  unsigned char buf_[512];
  size_t bufPos_ = 0, bufLen_ = 0;
  std::FILE* journal_ = nullptr;
  size_t journaled_ = 0;
  // Line model: when byte 0 of buf_ is fully in, and when each direction of the line is free.
  std::chrono::nanoseconds byteTime_{0};
  Clock::time_point bufStart_{}, inFree_{}, outFree_{};
  Clock::time_point heardUntil_{};  // when the last byte the register took was fully in

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  State state_;
  Faults faults_;
  std::string fileSettings_;    // last content of the settings file
  std::string inlineSettings_;  // configure()
};

std::string toJson(const State& state);
std::string journalLine(const JournalEntry& entry);  // one line of JSON, no newline

}  // namespace ecrsim
