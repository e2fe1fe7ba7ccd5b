// A register played byte by byte by the test itself, for checks of the exact bytes on the line:
// a pseudo-terminal whose master side the test reads and writes while the library under test
// holds the slave as port `port`.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "tillwire.h"

namespace tmtest {

class Peer {
 public:
  explicit Peer(int port) : port_(port) {
    char name[256] = {};
    if (openpty(&master_, &slave_, name, nullptr, nullptr) == 0) {
      termios tio{};
      tcgetattr(slave_, &tio);
      cfmakeraw(&tio);
      tcsetattr(slave_, TCSANOW, &tio);
      device_ = name;
      TwSetPortDevice(port_, name);
    }
  }
  ~Peer() {
    ClosePort(port_);
    TwSetPortDevice(port_, nullptr);
    if (master_ >= 0) close(master_);
    if (slave_ >= 0) close(slave_);
  }
  const std::string& device() const { return device_; }
  bool open() { return OpenPort(port_, 9600, 'n', 8, 1) == 1; }

  // The register goes away: its side of the line closes, and the port sees a hang-up.
  void hangUp() {
    if (master_ >= 0) close(master_);
    master_ = -1;
  }

  void write(const std::string& bytes) { (void)!::write(master_, bytes.data(), bytes.size()); }

  // The next byte, or "" when none comes within `ms`.
  std::string readOne(int ms = 5000) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < deadline) {
      pollfd pfd{master_, POLLIN, 0};
      char c;
      if (poll(&pfd, 1, 10) > 0 && ::read(master_, &c, 1) == 1) return std::string(1, c);
    }
    return {};
  }
  // Reads until `last` arrives (included) or `ms` pass without it.
  std::string readUntil(char last, int ms = 10000) {
    std::string got;
    for (std::string c; (c = readOne(ms)).size() == 1;) {
      got += c;
      if (c[0] == last) break;
    }
    return got;
  }
  // Whatever arrives within `ms`.
  std::string readFor(int ms) {
    std::string got;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < deadline) got += readOne(1);
    return got;
  }

 private:
  int port_;
  int master_ = -1, slave_ = -1;
  std::string device_;
};

}  // namespace tmtest
