#include "simulator.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

namespace ecrsim {
namespace {

constexpr int STX = 0x02, ETX = 0x03, ENQ = 0x05, ACK = 0x06, NAK = 0x15, CAN = 0x18;
constexpr int kByteWaitMs = 3000;  // longer than the host's 2000 ms, so the host gives up first
constexpr int kMaxFrame = 4096;

int checksum(const std::string& s) {
  unsigned sum = 0;
  for (unsigned char c : s) sum += c;
  return static_cast<int>(sum % 256 % 100);
}

std::string digits(int v) {
  char d[12];  // room for any int, though callers pass 0 to 99
  std::snprintf(d, sizeof d, "%02d", v % 100);
  return d;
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
  if (!options_.linkPath.empty()) {
    unlink(options_.linkPath.c_str());
    if (symlink(device_.c_str(), options_.linkPath.c_str()) != 0) {
      error_ = "cannot create the link " + options_.linkPath + ": " + std::strerror(errno);
      return;
    }
  }
  thread_ = std::thread([this] { run(); });
}

Simulator::~Simulator() { stop(); }

void Simulator::stop() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  if (!options_.linkPath.empty() && !device_.empty()) unlink(options_.linkPath.c_str());
  if (master_ >= 0) close(master_);
  if (slave_ >= 0) close(slave_);
  master_ = slave_ = -1;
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
  return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return pred(state_); });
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
    std::fprintf(stderr, "ecr-sim: %s: %s (settings kept)\n", options_.settingsFile.c_str(), why.c_str());
}

int Simulator::get(int timeoutMs) {
  if (pushback_ >= 0) {
    int b = pushback_;
    pushback_ = -1;
    return b;
  }
  if (bufPos_ < bufLen_) return buf_[bufPos_++];
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!stop_) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left < 0) return -1;
    pollfd pfd{master_, POLLIN, 0};
    int r = poll(&pfd, 1, static_cast<int>(left < 100 ? left : 100));
    if (r <= 0) continue;
    ssize_t n = read(master_, buf_, sizeof buf_);
    if (n > 0) {
      bufPos_ = 1;
      bufLen_ = static_cast<size_t>(n);
      return buf_[0];
    }
    if (n < 0 && errno != EINTR && errno != EAGAIN) usleep(10000);  // EIO: nobody on the slave side
  }
  return -1;
}

void Simulator::put(const std::string& bytes) {
  size_t off = 0;
  while (off < bytes.size()) {
    ssize_t w = write(master_, bytes.data() + off, bytes.size() - off);
    if (w < 0) {
      if (errno == EINTR || errno == EAGAIN) {
        usleep(1000);
        continue;
      }
      return;
    }
    off += static_cast<size_t>(w);
  }
}

void Simulator::run() {
  int cans = 0;
  while (!stop_) {
    int b = get(100);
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
    bool silent = false, wrong = false;
    {
      std::lock_guard lock(mutex_);
      ++state_.link.enqs;
      if (cans < 3) ++state_.link.enqsWithoutThreeCans;
      silent = faults_.enqSilent.take();
      wrong = !silent && faults_.enqWrong.take();
    }
    changed_.notify_all();
    cans = 0;
    if (silent) continue;
    if (wrong) {
      put(std::string(1, NAK));
      continue;
    }
    put(std::string(1, ACK));
    exchange();
    if (!options_.dumpFile.empty()) dump(options_.dumpFile);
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
      if (!ok) ++state_.link.framesBad;
      else nak = faults_.frameNak.take();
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
  std::string pending(1, ACK);
  if (silent || f.delayMs > 0) {
    put(pending);
    pending.clear();
  }
  if (silent) return;
  if (f.delayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(f.delayMs));

  char head[16];
  std::snprintf(head, sizeof head, "%02X/%02X/%02X/", answer.result & 0xFF, f.status & 0xFF, f.third & 0xFF);
  const std::string normal = std::string(head) + (answer.text.empty() ? "" : answer.text + "/");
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
    put(pending + frame);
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
