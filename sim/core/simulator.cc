#include "simulator.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pty.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

namespace ecrsim {
namespace {

constexpr int STX = 0x02, ETX = 0x03, ENQ = 0x05, ACK = 0x06, NAK = 0x15, CAN = 0x18;
constexpr int kByteWaitMs = 3000;  // longer than the host's 2000 ms, so the host gives up first
constexpr int kMaxFrame = 4096;
constexpr size_t kAdapterBatch = 62;  // bytes a USB adapter sends to the host in one packet

int checksum(const std::string& s) {
  unsigned sum = 0;
  for (unsigned char c : s) sum += c;
  return static_cast<int>(sum % 256 % 100);
}

// Two decimal digits of v mod 100 (v >= 0), as "%02d" prints them.
std::string digits(int v) {
  v %= 100;
  return {static_cast<char>('0' + v / 10), static_cast<char>('0' + v % 10)};
}

// A byte as two upper-case hex digits, as "%02X" prints it.
void appendHex(std::string* out, unsigned v) {
  static const char kHex[] = "0123456789ABCDEF";
  *out += kHex[(v >> 4) & 15];
  *out += kHex[v & 15];
}

bool readWhole(const std::string& path, std::string* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream ss;
  ss << in.rdbuf();
  *out = ss.str();
  return true;
}

}  // namespace

Simulator::Simulator(Options options) : options_(std::move(options)) {
  std::string settings;
  for (const auto& l : options_.settingLines) settings += l + "\n";
  std::string why;
  if (!parseFaults(settings, &faults_, &why)) {
    error_ = "bad setting: " + why;
    return;
  }
  if (!options_.loadFile.empty()) {
    std::string text;
    if (!readWhole(options_.loadFile, &text)) {
      error_ = "cannot read " + options_.loadFile + ": " + std::strerror(errno);
      return;
    }
    std::istringstream lines(text);
    std::string line;
    for (int n = 1; std::getline(lines, line); ++n) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.empty() || line[0] == '#') continue;
      Answer a = state_.reg.handle(line);
      if (a.result != 0) {
        error_ = options_.loadFile + ":" + std::to_string(n) + ": the register refuses it (code " +
                 std::to_string(a.result) + ")";
        return;
      }
    }
  }
  if (options_.baud > 0) byteTime_ = std::chrono::nanoseconds(10'000'000'000LL / options_.baud);
  if (!options_.journalFile.empty()) {
    journal_ = std::fopen(options_.journalFile.c_str(), "w");
    if (!journal_) {
      error_ = "cannot write " + options_.journalFile + ": " + std::strerror(errno);
      return;
    }
  }
  if (!options_.tcpAddress.empty()) {
    if (!listenTcp(options_.tcpAddress)) return;
    thread_ = std::thread([this] { run(); });
    return;
  }
  char name[256] = {};
  if (openpty(&master_, &slave_, name, nullptr, nullptr) != 0) {
    error_ = std::string("openpty: ") + std::strerror(errno);
    return;
  }
  fcntl(master_, F_SETFD, FD_CLOEXEC);
  fcntl(slave_, F_SETFD, FD_CLOEXEC);
  // Raw from the start, so nothing is echoed back before the host configures the line. The
  // slave stays open here so that the master does not see a hang-up between host sessions.
  termios tio{};
  tcgetattr(slave_, &tio);
  cfmakeraw(&tio);
  tcsetattr(slave_, TCSANOW, &tio);
  device_ = name;
  io_ = master_;
  if (!options_.linkPath.empty()) {
    unlink(options_.linkPath.c_str());
    if (symlink(device_.c_str(), options_.linkPath.c_str()) != 0) {
      error_ = "cannot create the link " + options_.linkPath + ": " + std::strerror(errno);
      return;
    }
  }
  thread_ = std::thread([this] { run(); });
}

// HOST:PORT (port 0 picks a free one); device() becomes tcp://HOST:PORT with the port in use.
bool Simulator::listenTcp(const std::string& address) {
  const size_t colon = address.rfind(':');
  if (colon == std::string::npos || colon == 0) {
    error_ = "--tcp expects HOST:PORT, not " + address;
    return false;
  }
  const std::string host = address.substr(0, colon), port = address.substr(colon + 1);
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  if (int e = getaddrinfo(host.c_str(), port.c_str(), &hints, &found); e != 0) {
    error_ = address + ": " + gai_strerror(e);
    return false;
  }
  for (addrinfo* a = found; a && listen_ < 0; a = a->ai_next) {
    int fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) continue;
    int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (bind(fd, a->ai_addr, a->ai_addrlen) == 0 && listen(fd, 4) == 0)
      listen_ = fd;
    else
      close(fd);
  }
  freeaddrinfo(found);
  if (listen_ < 0) {
    error_ = address + ": " + std::strerror(errno);
    return false;
  }
  sockaddr_storage bound{};
  socklen_t len = sizeof bound;
  getsockname(listen_, reinterpret_cast<sockaddr*>(&bound), &len);
  const int actual =
      ntohs(bound.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port
                                        : reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
  device_ = "tcp://" + host + ":" + std::to_string(actual);
  return true;
}

bool Simulator::connected() {
  if (io_ >= 0) return true;
  if (listen_ < 0) return false;
  pollfd pfd{listen_, POLLIN, 0};
  if (poll(&pfd, 1, 100) <= 0) return false;
  int fd = accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
  if (fd < 0) return false;
  int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  io_ = fd;
  bufPos_ = bufLen_ = 0;
  pushback_ = -1;
  {
    std::lock_guard lock(mutex_);
    ++state_.link.connections;
  }
  changed_.notify_all();
  return true;
}

void Simulator::dropConnection() {
  if (io_ >= 0 && io_ != master_) close(io_);
  if (io_ != master_) io_ = -1;
  bufPos_ = bufLen_ = 0;
  pushback_ = -1;
}

Simulator::~Simulator() { stop(); }

void Simulator::stop() {
  stop_ = true;
  // The register may be blocked reading the master between two exchanges: a byte written on the
  // slave wakes it, and it sees stop_ before looking at what it read.
  if (thread_.joinable() && slave_ >= 0) {
    const char wake = 0;
    [[maybe_unused]] const ssize_t w = write(slave_, &wake, 1);
  }
  if (thread_.joinable()) thread_.join();
  if (!options_.linkPath.empty() && !device_.empty()) unlink(options_.linkPath.c_str());
  if (io_ >= 0 && io_ != master_) close(io_);
  if (listen_ >= 0) close(listen_);
  if (master_ >= 0) close(master_);
  if (slave_ >= 0) close(slave_);
  master_ = slave_ = listen_ = io_ = -1;
  if (journal_) std::fclose(journal_);
  journal_ = nullptr;
}

bool Simulator::configure(const std::string& settings, std::string* error) {
  std::string all;
  for (const auto& l : options_.settingLines) all += l + "\n";
  all += settings;
  Faults f;
  if (!parseFaults(all, &f, error)) return false;
  std::lock_guard lock(mutex_);
  inlineSettings_ = settings;
  faults_ = f;
  return true;
}

Answer Simulator::apply(const std::string& command) {
  std::lock_guard lock(mutex_);
  return state_.reg.handle(command);
}

State Simulator::snapshot() const {
  std::lock_guard lock(mutex_);
  return state_;
}

std::string Simulator::json() const { return toJson(snapshot()); }

bool Simulator::dump(const std::string& path) const {
  const std::string tmp = path + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out << json();
    if (!out) return false;
  }
  return std::rename(tmp.c_str(), path.c_str()) == 0;
}

bool Simulator::waitFor(const std::function<bool(const State&)>& pred, int timeoutMs) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                           [&] { return pred(state_); });
}

// The settings file is read before every exchange; it only takes effect when its content
// changed, so a count ("frame-nak 1") fires once per edit of the file, not once per exchange.
void Simulator::reloadSettings() {
  if (options_.settingsFile.empty()) return;
  std::string text;
  if (!readWhole(options_.settingsFile, &text)) text.clear();
  std::lock_guard lock(mutex_);
  if (text == fileSettings_) return;
  fileSettings_ = text;
  std::string all;
  for (const auto& l : options_.settingLines) all += l + "\n";
  all += inlineSettings_ + "\n" + text;
  std::string why;
  Faults f;
  if (parseFaults(all, &f, &why))
    faults_ = f;
  else
    std::fprintf(stderr, "ecr-sim: %s: %s (settings kept)\n", options_.settingsFile.c_str(),
                 why.c_str());
}

int Simulator::get(int timeoutMs) {
  if (pushback_ >= 0) {
    int b = pushback_;
    pushback_ = -1;
    return b;
  }
  if (bufPos_ < bufLen_) {
    // On a modelled line a byte is there once its last bit is in. The register acts on what it
    // heard only when it answers, so put() waits for the last byte taken rather than get()
    // sleeping for every byte.
    heardUntil_ = bufStart_ + byteTime_ * (bufPos_ + 1);
    return buf_[bufPos_++];
  }
  // Between exchanges on the pseudo-terminal nothing is timed: one blocking read waits for the
  // host's next bytes (stop() wakes it with a byte of its own).
  if (timeoutMs == kUntilStopped && io_ == master_ && io_ >= 0 && !stop_) {
    ssize_t n = read(io_, buf_, sizeof buf_);
    if (stop_ || n <= 0) return -1;
    took(static_cast<size_t>(n));
    return get(0);
  }
  auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 100 : timeoutMs);
  while (!stop_ && io_ >= 0) {
    auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left < 0) return -1;
    pollfd pfd{io_, POLLIN, 0};
    int r = poll(&pfd, 1, static_cast<int>(left < 100 ? left : 100));
    if (r <= 0) continue;
    ssize_t n = read(io_, buf_, sizeof buf_);
    if (n > 0) {
      took(static_cast<size_t>(n));
      return get(0);
    }
    if (n == 0 && io_ != master_) {  // the host closed the connection
      dropConnection();
      return -1;
    }
    if (n < 0 && errno != EINTR && errno != EAGAIN) {
      if (io_ != master_) {
        dropConnection();
        return -1;
      }
      usleep(10000);  // EIO: nobody on the slave side
    }
  }
  return -1;
}

// Notes n bytes just read into buf_: when they came in on a modelled line, and what was heard.
void Simulator::took(size_t n) {
  const auto now = Clock::now();
  bufStart_ = inFree_ > now ? inFree_ : now;
  inFree_ = bufStart_ + byteTime_ * static_cast<long>(n);
  {
    std::lock_guard lock(mutex_);
    state_.link.bytesIn += static_cast<long>(n);
    const size_t room = kHeardKept - std::min(kHeardKept, state_.heard.size());
    state_.heard.append(reinterpret_cast<const char*>(buf_), std::min(room, n));
  }
  bufPos_ = 0;
  bufLen_ = n;
}

void Simulator::deliver(const char* data, size_t n) {
  size_t off = 0;
  while (off < n && io_ >= 0) {
    ssize_t w = write(io_, data + off, n - off);
    if (w < 0) {
      if (errno == EINTR || errno == EAGAIN) {
        usleep(1000);
        continue;
      }
      if (io_ != master_) dropConnection();
      return;
    }
    off += static_cast<size_t>(w);
  }
}

// Without a line model the bytes go at once. With one, byte i of the answer is in the host's
// adapter one byte time after byte i-1, and reaches the host when its batch leaves the adapter.
void Simulator::put(const std::string& bytes) {
  {
    std::lock_guard lock(mutex_);
    state_.link.bytesOut += static_cast<long>(bytes.size());
  }
  if (byteTime_.count() == 0 && options_.latencyMs == 0) {
    deliver(bytes.data(), bytes.size());
    return;
  }
  // The answer starts once the last byte heard is fully in and the line is free; the sleep
  // until its first delivery covers that wait too, so the register wakes once per delivery.
  auto start = Clock::now();
  if (heardUntil_ > start) start = heardUntil_;
  if (outFree_ > start) start = outFree_;
  auto arrival = [&](size_t i) { return start + byteTime_ * (i + 1); };
  outFree_ = start + byteTime_ * bytes.size();
  const auto latency = std::chrono::milliseconds(options_.latencyMs);
  Clock::time_point leaves{}, woke{};
  size_t sent = 0;
  while (sent < bytes.size()) {
    size_t end = sent + 1;
    if (latency.count() > 0) {
      // A batch: the timer starts with its first byte; it leaves when the timer runs out or
      // when the adapter's packet is full.
      leaves = arrival(sent) + latency;
      while (end < bytes.size() && end - sent < kAdapterBatch && arrival(end) <= leaves) ++end;
      if (end - sent == kAdapterBatch) leaves = arrival(end - 1);
    } else {
      leaves = arrival(sent);
    }
    std::this_thread::sleep_until(leaves);
    woke = Clock::now();
    if (latency.count() == 0)  // whatever is in by now goes together
      while (end < bytes.size() && arrival(end) <= woke) ++end;
    deliver(bytes.data() + sent, end - sent);
    sent = end;
  }
  const auto held =
      std::chrono::duration_cast<std::chrono::microseconds>(leaves - arrival(bytes.size() - 1));
  const auto late = std::chrono::duration_cast<std::chrono::microseconds>(woke - leaves);
  std::lock_guard lock(mutex_);
  state_.link.heldUs += held.count() > 0 ? held.count() : 0;
  state_.link.lateUs += late.count() > 0 ? late.count() : 0;
}

// One JSON line per exchange, for a journal that grows without rewriting what it holds.
void Simulator::journalLast() {
  if (!journal_) return;
  std::vector<JournalEntry> fresh;
  {
    std::lock_guard lock(mutex_);
    for (; journaled_ < state_.journal.size(); ++journaled_)
      fresh.push_back(state_.journal[journaled_]);
  }
  for (const auto& e : fresh) std::fprintf(journal_, "%s\n", journalLine(e).c_str());
  std::fflush(journal_);
}

void Simulator::run() {
  // A modelled line sleeps until each byte is due; the default timer slack (50 us) would make
  // every answer a little late, on top of what the model says.
  if (byteTime_.count() > 0 || options_.latencyMs > 0) prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
  int cans = 0;
  while (!stop_) {
    if (!connected()) {
      if (listen_ < 0) usleep(10000);
      continue;
    }
    int b = get(kUntilStopped);
    if (b < 0) continue;
    if (b == CAN) {
      ++cans;
      continue;
    }
    if (b != ENQ) {
      cans = 0;
      continue;
    }
    reloadSettings();
    bool silent = false, wrong = false, drop = false;
    int enqDelay = 0;
    {
      std::lock_guard lock(mutex_);
      ++state_.link.enqs;
      if (cans < 3) ++state_.link.enqsWithoutThreeCans;
      drop = faults_.drop.take();
      silent = drop || faults_.enqSilent.take();
      wrong = !silent && faults_.enqWrong.take();
      enqDelay = faults_.enqDelayMs;
    }
    changed_.notify_all();
    cans = 0;
    if (drop) dropConnection();  // on a pseudo-terminal the ENQ just goes unanswered
    if (silent) continue;
    if (enqDelay > 0) std::this_thread::sleep_for(std::chrono::milliseconds(enqDelay));
    if (wrong) {
      put(std::string(1, NAK));
      continue;
    }
    put(std::string(1, ACK));
    exchange();
    journalLast();
  }
}

// Reads one command frame: STX, text, two checksum digits, ETX. False when the host went quiet
// or started over (a CAN is pushed back for the main loop).
bool Simulator::readFrame(std::string* text, bool* checksumOk) {
  int b;
  do {
    b = get(kByteWaitMs);
    if (b < 0) return false;
    if (b == CAN) {
      pushback_ = CAN;
      return false;
    }
  } while (b != STX);
  std::string body;
  for (;;) {
    b = get(kByteWaitMs);
    if (b < 0) return false;
    if (b == ETX) break;
    if (body.size() >= kMaxFrame) return false;
    body += static_cast<char>(b);
  }
  if (body.size() < 2) {
    *text = body;
    *checksumOk = false;
    return true;
  }
  *text = body.substr(0, body.size() - 2);
  *checksumOk = body.substr(body.size() - 2) == digits(checksum(*text));
  return true;
}

void Simulator::exchange() {
  std::string text;
  for (int frames = 0;; ++frames) {
    if (frames >= 3) return;  // the host gives up after three sends
    bool ok = false;
    if (!readFrame(&text, &ok)) return;
    bool nak = !ok;
    {
      std::lock_guard lock(mutex_);
      if (!ok)
        ++state_.link.framesBad;
      else
        nak = faults_.frameNak.take();
    }
    if (!nak) break;
    put(std::string(1, NAK));
  }

  Answer answer;
  size_t entry = 0;
  bool silent = false;
  Faults f;
  {
    std::lock_guard lock(mutex_);
    int forced = faults_.resultFor(text);
    answer = forced >= 0 ? Answer{forced, {}} : state_.reg.handle(text);
    state_.journal.push_back({text, answer.result, 0});
    entry = state_.journal.size() - 1;
    silent = faults_.silent.take();
    f = faults_;
  }
  changed_.notify_all();
  // The frame's ACK goes out with the first reply in one write, as a register's UART sends them
  // back to back; apart only when the reply is late or never comes.
  if (f.ackDelayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(f.ackDelayMs));
  std::string pending(1, ACK);
  if (silent || f.delayMs > 0 || f.replyGapMs > 0) {
    put(pending);
    pending.clear();
  }
  if (silent) return;
  if (f.delayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(f.delayMs));

  std::string normal;  // "RR/SS/TT/" [text "/"]
  normal.reserve(10 + answer.text.size());
  for (unsigned field : {static_cast<unsigned>(answer.result), f.status, f.third}) {
    appendHex(&normal, field & 0xFF);
    normal += '/';
  }
  if (!answer.text.empty()) normal += answer.text + "/";
  for (int sent = 0; sent < 3; ++sent) {
    bool raw = false, tooShort = false, badSum = false;
    std::string body;
    {
      std::lock_guard lock(mutex_);
      raw = faults_.rawReply.take();
      tooShort = !raw && faults_.shortReply.take();
      badSum = faults_.badChecksum.take();
      body = raw ? faults_.rawBody : tooShort ? normal.substr(0, 8) : normal;
    }
    // A raw body may be anything, so it never counts as a good reply.
    const bool good = !raw && !tooShort && !badSum;
    std::string frame = f.garbage;
    frame += static_cast<char>(STX);
    frame += body;
    frame += digits((checksum(body) + (badSum ? 1 : 0)) % 100);
    frame += static_cast<char>(ETX);
    {
      std::lock_guard lock(mutex_);
      if (good) ++state_.link.repliesGood;
    }
    if (f.replyGapMs > 0) {  // a register that stalls half way through its reply
      const size_t half = frame.size() / 2;
      put(pending + frame.substr(0, half));
      std::this_thread::sleep_for(std::chrono::milliseconds(f.replyGapMs));
      put(frame.substr(half));
    } else {
      put(pending + frame);
    }
    pending.clear();
    for (;;) {
      int b = get(kByteWaitMs);
      if (b < 0) return;
      if (b == CAN) {
        pushback_ = CAN;
        return;
      }
      if (b == ACK) {
        {
          std::lock_guard lock(mutex_);
          if (good) ++state_.link.repliesAcked;
        }
        changed_.notify_all();
        return;
      }
      if (b == NAK) {
        std::lock_guard lock(mutex_);
        ++state_.link.naksReceived;
        ++state_.journal[entry].naks;
        break;
      }
    }
    changed_.notify_all();
  }
}

}  // namespace ecrsim
