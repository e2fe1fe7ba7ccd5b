// Serial ports on Linux: the port table, opening and configuring a tty with termios, and the
// byte-level operations everything else in the library uses.
//
// A port number n (1..20) opens the device set with TwSetPortDevice(n), else $TILLWIRE_COM<n>,
// else /dev/ttyS<n-1>. A device tcp://HOST:PORT or rfc2217://HOST:PORT is a connection instead
// (net_line_posix.cc); the functions below hand such ports over to it. The device is held
// exclusively: TIOCEXCL against other opens, and an flock so that a second process (root included,
// which TIOCEXCL does not stop) fails too.
//
// Linux keeps no line-error state that would block later transfers the way a Windows COM port
// does after an overrun, so "clear the line error state" around each read and write is nothing
// here; a failed read or write is simply reported.
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "net.h"
#include "net_line.h"
#include "port.h"

namespace tw {
namespace {

// PortTable: slot 0 unused, slots 1..20 hold the open descriptor or -1.
// Stored as descriptor + 1 so that the zero-initialised table starts with every slot not open.
struct PortTable {
  std::array<std::atomic<int>, kMaxPort + 1> slot{};
  int load(int port) const { return slot[port].load(std::memory_order_acquire) - 1; }
  void store(int port, int fd) { slot[port].store(fd + 1, std::memory_order_release); }
  int take(int port) { return slot[port].exchange(0, std::memory_order_acq_rel) - 1; }
};
PortTable g_fds;

// Bytes the exchange read from a line ahead of its need and handed back (see unread): they come
// before anything still in the driver's queue. One small buffer per port, under its own lock,
// since the online mode's reader threads count and read while a host thread may purge.
struct Held {
  std::mutex mutex;
  std::string bytes;
};
std::array<Held, kMaxPort + 1> g_held;

std::mutex g_namesMutex;
std::array<std::string, kMaxPort + 1> g_deviceOverride;  // TwSetPortDevice
std::array<std::string, kMaxPort + 1> g_openError;       // why the last OpenPort failed

// The time-out record, shared by all ports (milliseconds).
struct TimeoutRecord {
  uint32_t readInterval, readMultiplier, readConstant, writeMultiplier, writeConstant;
};
TimeoutRecord g_timeouts{};

int fdOf(int port) { return portInRange(port) ? g_fds.load(port) : -1; }

speed_t speedOf(unsigned long baud) {
  switch (baud) {
    case 110:
      return B110;
    case 300:
      return B300;
    case 600:
      return B600;
    case 1200:
      return B1200;
    case 2400:
      return B2400;
    case 4800:
      return B4800;
    case 9600:
      return B9600;
    case 19200:
      return B19200;
    case 38400:
      return B38400;
    case 57600:
      return B57600;
    case 115200:
      return B115200;
    case 230400:
      return B230400;
    case 460800:
      return B460800;
    case 500000:
      return B500000;
    case 576000:
      return B576000;
    case 921600:
      return B921600;
    case 1000000:
      return B1000000;
    case 1152000:
      return B1152000;
    case 1500000:
      return B1500000;
    case 2000000:
      return B2000000;
    default:
      return 0;
  }
}

// The mode a port is configured with, parsed from "baud=%lu parity=%c data=%lu stop=%lu".
struct LineMode {
  speed_t speed = 0;
  tcflag_t cflag = 0;  // size, parity and stop bits
  bool parityCheck = false;
};

bool parseMode(const char* text, LineMode* mode) {
  unsigned long baud = 0, data = 0, stop = 0;
  char parity = 0;
  int used = 0;
  if (std::sscanf(text, "baud=%lu parity=%c data=%lu stop=%lu%n", &baud, &parity, &data, &stop,
                  &used) != 4 ||
      text[used] != '\0')
    return false;
  mode->speed = speedOf(baud);
  if (mode->speed == 0) return false;
  switch (data) {
    case 5:
      mode->cflag = CS5;
      break;
    case 6:
      mode->cflag = CS6;
      break;
    case 7:
      mode->cflag = CS7;
      break;
    case 8:
      mode->cflag = CS8;
      break;
    default:
      return false;
  }
  if (stop == 2)
    mode->cflag |= CSTOPB;
  else if (stop != 1)
    return false;
  switch (parity) {
    case 'n':
    case 'N':
      break;
    case 'e':
    case 'E':
      mode->cflag |= PARENB;
      break;
    case 'o':
    case 'O':
      mode->cflag |= PARENB | PARODD;
      break;
    case 'm':
    case 'M':
      mode->cflag |= PARENB | CMSPAR | PARODD;
      break;
    case 's':
    case 'S':
      mode->cflag |= PARENB | CMSPAR;
      break;
    default:
      return false;
  }
  mode->parityCheck = (mode->cflag & PARENB) != 0;
  return true;
}

std::string groupOf(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return {};
  if (const group* g = getgrgid(st.st_gid)) return g->gr_name;
  return std::to_string(st.st_gid);
}

void recordOpenError(int port, const std::string& text) {
  std::lock_guard lock(g_namesMutex);
  g_openError[port] = text;
}

// Applies the time-out record to the descriptor as far as termios allows: reads are only ever
// attempted when bytes are queued, so only the total constant matters (VTIME, tenths of a second).
bool applyTimeouts(int fd) {
  termios tio{};
  if (tcgetattr(fd, &tio) != 0) return false;
  tio.c_cc[VMIN] = 0;
  uint32_t tenths =
      g_timeouts.readInterval == 0xFFFFFFFFu ? 0 : (g_timeouts.readConstant + 99) / 100;
  tio.c_cc[VTIME] = static_cast<cc_t>(tenths > 255 ? 255 : tenths);
  return tcsetattr(fd, TCSANOW, &tio) == 0;
}

// The line's rate in bytes per second (10 bits a byte), for the drain's wait; 0 when unknown.
// Read once when the port is opened, so that the drain in every handshake costs no extra call.
std::array<std::atomic<long>, kMaxPort + 1> g_bytesPerSecond{};
// True for a line that takes our bytes at once: a pseudo-terminal hands each write straight to
// its other side, so its output queue is always empty and the drain need not ask.
std::array<std::atomic<bool>, kMaxPort + 1> g_noOutputQueue{};

bool isPseudoTerminal(int fd) {
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode)) return false;
  const unsigned m = major(st.st_rdev);
  return m >= 136 && m <= 143;  // the Unix 98 pseudo-terminal slaves (/dev/pts/N)
}

long bytesPerSecond(int fd) {
  termios tio{};
  if (tcgetattr(fd, &tio) != 0) return 0;
  static const struct {
    speed_t code;
    long baud;
  } kRates[] = {{B110, 110},         {B300, 300},         {B600, 600},         {B1200, 1200},
                {B2400, 2400},       {B4800, 4800},       {B9600, 9600},       {B19200, 19200},
                {B38400, 38400},     {B57600, 57600},     {B115200, 115200},   {B230400, 230400},
                {B460800, 460800},   {B500000, 500000},   {B576000, 576000},   {B921600, 921600},
                {B1000000, 1000000}, {B1152000, 1152000}, {B1500000, 1500000}, {B2000000, 2000000}};
  const speed_t s = cfgetospeed(&tio);
  for (const auto& r : kRates)
    if (r.code == s) return r.baud / 10;
  return 0;
}

// Waits until the driver has sent what we wrote, for two seconds at most (a line stopped by XOFF
// must not hang the caller; tcdrain has no time limit). Each wait lasts as long as the bytes still
// queued take on the wire, so three CANs at 115200 baud cost one sleep of about 0.3 ms instead of
// a loop of millisecond naps; a USB adapter that reports its bytes a little later gets another
// wait of at least a quarter millisecond.
void drainOutput(int fd, long rate) {
  using clock = std::chrono::steady_clock;
  const auto deadline = clock::now() + std::chrono::milliseconds(2000);
  for (;;) {
    int n = 0;
    if (ioctl(fd, TIOCOUTQ, &n) != 0 || n <= 0) return;
    if (clock::now() >= deadline) return;
    long us = rate > 0 ? static_cast<long>(n) * 1000000L / rate : 1000;
    if (us < 250) us = 250;
    if (us > 100000) us = 100000;
    usleep(static_cast<useconds_t>(us));
  }
}

void dropHeld(int port) {
  std::lock_guard lock(g_held[port].mutex);
  g_held[port].bytes.clear();
}

void closeFd(int fd) {
  ioctl(fd, TIOCNXCL);
  close(fd);
}

bool modemLine(int port, int request, int bit) {
  int fd = fdOf(port);
  if (fd < 0) return false;
  if (netline::active(port)) {
    const bool on = request == TIOCMBIS;
    const uint8_t control =
        bit == TIOCM_DTR ? (on ? net::kDtrOn : net::kDtrOff) : (on ? net::kRtsOn : net::kRtsOff);
    return netline::comPort(port, fd, net::kSetControl, control);
  }
  int bits = bit;
  return ioctl(fd, request, &bits) == 0;
}

// TIOCM_* bit of a tty; an rfc2217 server reports CTS 0x10, DSR 0x20 and CD 0x80.
int16_t modemStatus(int port, int bit) {
  int fd = fdOf(port);
  if (fd < 0) return 0;
  if (netline::active(port)) {
    const int state = netline::modemState(port, fd);
    const int mask = bit == TIOCM_CTS ? 0x10 : bit == TIOCM_DSR ? 0x20 : 0x80;
    return state >= 0 && (state & mask) ? 1 : 0;
  }
  int bits = 0;
  if (ioctl(fd, TIOCMGET, &bits) != 0) return 0;
  return (bits & bit) ? 1 : 0;
}

}  // namespace

bool portOpen(int port) { return fdOf(port) >= 0; }

std::string devicePath(int port) {
  if (!portInRange(port)) return {};
  {
    std::lock_guard lock(g_namesMutex);
    if (!g_deviceOverride[port].empty()) return g_deviceOverride[port];
  }
  std::string var = "TILLWIRE_COM" + std::to_string(port);
  if (const char* env = std::getenv(var.c_str()); env && *env) return env;
  return "/dev/ttyS" + std::to_string(port - 1);
}

int inputCount(int port) {
  int fd = fdOf(port);
  if (fd < 0) return 0;
  if (netline::active(port)) return netline::count(port, fd);
  int n = 0;
  if (ioctl(fd, FIONREAD, &n) != 0) n = 0;
  std::lock_guard lock(g_held[port].mutex);
  return n + static_cast<int>(g_held[port].bytes.size());
}

size_t readQueued(int port, void* buffer, size_t max) {
  int fd = fdOf(port);
  if (fd < 0 || max == 0) return 0;
  if (netline::active(port)) return netline::read(port, fd, buffer, max);
  auto* out = static_cast<uint8_t*>(buffer);
  size_t got = 0;
  {
    std::lock_guard lock(g_held[port].mutex);
    std::string& held = g_held[port].bytes;
    got = held.size() < max ? held.size() : max;
    std::memcpy(out, held.data(), got);
    held.erase(0, got);
  }
  while (got < max) {  // non-blocking: an empty queue answers EAGAIN at once
    ssize_t r = read(fd, out + got, max - got);
    if (r > 0) {
      got += static_cast<size_t>(r);
      break;  // one call takes what is queued; the caller asks again when it needs more
    }
    if (r < 0 && errno == EINTR) continue;
    break;
  }
  return got;
}

int heldCount(int port) {
  if (!portInRange(port)) return 0;
  if (netline::active(port)) return netline::heldCount(port);
  std::lock_guard lock(g_held[port].mutex);
  return static_cast<int>(g_held[port].bytes.size());
}

void unread(int port, const void* data, size_t n) {
  if (!portInRange(port) || n == 0) return;
  if (netline::active(port)) return netline::unread(port, data, n);
  std::lock_guard lock(g_held[port].mutex);
  g_held[port].bytes.insert(0, static_cast<const char*>(data), n);
}

bool writeBytes(int port, const void* data, size_t n) {
  int fd = fdOf(port);
  if (fd < 0) return false;
  if (netline::active(port)) return netline::write(port, fd, data, n);
  return writeFully(fd, data, n, false);
}

bool writeFully(int fd, const void* data, size_t n, bool socket) {
  const auto* p = static_cast<const uint8_t*>(data);
  int stalledMs = 0;  // a line stopped for two seconds (XOFF, a stuck adapter) fails the write
  while (n > 0) {
    ssize_t w = socket ? send(fd, p, n, MSG_NOSIGNAL) : write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN && stalledMs < 2000) {
        pollfd pfd{fd, POLLOUT, 0};
        poll(&pfd, 1, 10);
        stalledMs += 10;
        continue;
      }
      return false;
    }
    stalledMs = 0;
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

bool writeByte(int port, uint8_t byte) { return writeBytes(port, &byte, 1); }

bool readByte(int port, uint8_t* out) {
  *out = 0;
  return readQueued(port, out, 1) == 1;
}

bool purge(int port) {
  int fd = fdOf(port);
  if (fd < 0) return false;
  if (netline::active(port)) {
    netline::dropInput(port, fd, true);
    return true;
  }
  dropHeld(port);
  return tcflush(fd, TCIOFLUSH) == 0;
}

bool drainAndClearInput(int port) {
  int fd = fdOf(port);
  if (fd < 0) return false;
  if (netline::active(port)) {  // what went into the connection is on its way; nothing to wait for
    netline::dropInput(port, fd, false);
    return true;
  }
  if (!g_noOutputQueue[port].load(std::memory_order_relaxed))
    drainOutput(fd, g_bytesPerSecond[port].load(std::memory_order_relaxed));
  dropHeld(port);
  return tcflush(fd, TCIFLUSH) == 0;
}

int portDescriptor(int port) { return fdOf(port); }

bool lineUsable(int port) {
  int fd = fdOf(port);
  if (fd < 0) return false;
  if (!netline::active(port) || !netline::down(port, nullptr)) return true;
  std::string why;
  int fresh = netline::reconnect(port, &why);
  if (fresh < 0) {
    std::string was;
    netline::down(port, &was);
    recordOpenError(port, was + "; connecting again failed: " + why);
    return false;
  }
  g_fds.store(port, fresh);
  close(fd);
  recordOpenError(port, {});
  return true;
}

size_t waitAndRead(int port, void* buffer, size_t max, int ms, void (*onSlice)(void*), void* ctx) {
  using clock = std::chrono::steady_clock;
  const auto deadline = clock::now() + std::chrono::milliseconds(ms < 0 ? 0 : ms);
  for (;;) {
    if (onSlice) onSlice(ctx);
    int fd = fdOf(port);
    if (fd < 0 || max == 0) return 0;
    if (heldCount(port) > 0) return readQueued(port, buffer, max);
    if (netline::down(port, nullptr)) return 0;  // a connection that ended brings nothing more
    auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now()).count();
    if (left < 0) return 0;
    int slice = static_cast<int>(left < 10 ? left : 10);
    // Wait first, then read: the answer is seldom there already when the host starts waiting,
    // so a poll and one read take it with two system calls.
    pollfd pfd{fd, POLLIN, 0};
    int r = poll(&pfd, 1, slice);
    if (r <= 0) continue;
    if (size_t n = readQueued(port, buffer, max); n > 0) return n;
    // A hung-up line polls as ready at once with nothing to read; sleep the slice instead.
    if (pfd.revents & (POLLHUP | POLLERR | POLLNVAL)) usleep(static_cast<useconds_t>(slice) * 1000);
  }
}

}  // namespace tw

using namespace tw;

extern "C" {

TW_API int32_t TwSetPortDevice(int32_t portArg, const char* path) {
  int port = toPort(portArg);
  if (!portInRange(port)) return 0;
  if (path && std::strlen(path) > 4095) return 0;
  std::lock_guard lock(g_namesMutex);
  g_deviceOverride[port] = path ? path : "";
  return 1;
}

TW_API int32_t TwPortError(int32_t portArg, char* buffer, int32_t size) {
  int port = toPort(portArg);
  if (!portInRange(port)) return 0;
  std::string text;
  {
    std::lock_guard lock(g_namesMutex);
    text = g_openError[port];
  }
  if (buffer && size > 0) {
    size_t n =
        text.size() < static_cast<size_t>(size - 1) ? text.size() : static_cast<size_t>(size - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
  }
  return static_cast<int32_t>(text.size());
}

TW_API int16_t OpenPort(int32_t portArg, uint32_t baud, int32_t parity, uint32_t data,
                        uint32_t stop) {
  int port = toPort(portArg);
  if (!portInRange(port)) return 0;
  if (fdOf(port) >= 0) return 1;  // already open: the first settings stay
  recordOpenError(port, {});

  char mode[96];
  std::snprintf(mode, sizeof mode, "baud=%lu parity=%c data=%lu stop=%lu",
                static_cast<unsigned long>(baud), static_cast<char>(parity & 0xFF),
                static_cast<unsigned long>(data), static_cast<unsigned long>(stop));
  LineMode lm;
  if (!parseMode(mode, &lm)) {
    recordOpenError(port, std::string("unsupported line settings: ") + mode);
    return 0;
  }

  const std::string path = devicePath(port);
  if (net::kindOf(path) != net::Kind::Serial) {
    std::string why;
    netline::LineSettings settings{baud, static_cast<char>(parity & 0xFF), data, stop};
    int sock = netline::open(port, path, settings, &why);
    if (sock < 0) {
      recordOpenError(port, why);
      return 0;
    }
    g_timeouts = TimeoutRecord{0xFFFFFFFFu, 0, 0, 0, 0};
    g_fds.store(port, sock);
    return 1;
  }
  int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    int err = errno;
    std::string why = path + ": " + std::strerror(err);
    if (err == EACCES || err == EPERM) {
      std::string grp = groupOf(path);
      if (!grp.empty()) why += " (members of group " + grp + " may open it)";
    }
    recordOpenError(port, why);
    return 0;
  }
  auto fail = [&](const char* what) {
    recordOpenError(port, path + ": " + what);
    closeFd(fd);
    return static_cast<int16_t>(0);
  };
  if (!isatty(fd)) return fail("not a serial device");
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) return fail("in use by another program");
  if (ioctl(fd, TIOCEXCL) != 0) return fail("cannot be held exclusively");
  // The descriptor stays non-blocking: a read takes a queued byte or returns at once, and a
  // write that finds the output full waits for room in writeBytes.

  termios tio{};
  if (tcgetattr(fd, &tio) != 0) return fail("cannot read the line settings");
  cfmakeraw(&tio);
  tio.c_iflag &= ~(IXON | IXOFF | IXANY | INPCK | IGNPAR | PARMRK | ISTRIP | IGNBRK | BRKINT);
  if (lm.parityCheck) tio.c_iflag |= INPCK;
  tio.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS | HUPCL);
  tio.c_cflag |= lm.cflag | CREAD | CLOCAL;
  cfsetispeed(&tio, lm.speed);
  cfsetospeed(&tio, lm.speed);
  tio.c_cc[VMIN] = 0;
  tio.c_cc[VTIME] = 0;
  if (tcsetattr(fd, TCSANOW, &tio) != 0) return fail("the line settings were refused");

  int lines = TIOCM_DTR | TIOCM_RTS;
  ioctl(fd, TIOCMBIS, &lines);  // a pseudo-terminal has no modem lines; that is fine
  tuneLine(fd, path);

  g_timeouts = TimeoutRecord{0xFFFFFFFFu, 0, 0, 0, 0};
  applyTimeouts(fd);
  if (ioctl(fd, TIOCCBRK) != 0 && errno != ENOTTY && errno != EINVAL)
    return fail("cannot clear a break on the line");
  // Drop stale input only. A fresh descriptor has no output of its own, and on a pseudo-terminal
  // an output flush would discard the last bytes of the port's previous holder (its final ACK)
  // before the other side has read them.
  tcflush(fd, TCIFLUSH);
  dropHeld(port);
  g_bytesPerSecond[port].store(bytesPerSecond(fd), std::memory_order_relaxed);
  g_noOutputQueue[port].store(isPseudoTerminal(fd), std::memory_order_relaxed);
  g_fds.store(port, fd);
  return 1;
}

TW_API int32_t ClosePort(int32_t portArg) {
  int port = toPort(portArg);
  if (!portInRange(port)) return 0;
  int fd = g_fds.take(port);
  if (fd < 0) return 0;
  if (netline::active(port)) {
    netline::closed(port);
    return close(fd) == 0 ? 1 : 0;
  }
  // Let our last bytes (the ACK of the last reply) leave before closing, and drop only what came
  // in: flushing the output here would throw that ACK away before the register sees it.
  drainOutput(fd, g_bytesPerSecond[port].load(std::memory_order_relaxed));
  tcflush(fd, TCIFLUSH);
  dropHeld(port);
  ioctl(fd, TIOCNXCL);
  return close(fd) == 0 ? 1 : 0;
}

TW_API int32_t SetTimeout(int32_t portArg, int32_t t) {
  int port = toPort(portArg);
  g_timeouts = TimeoutRecord{};
  if (t == 1) {
    g_timeouts.readInterval = 0xFFFFFFFFu;
  } else {
    g_timeouts.readInterval = static_cast<uint32_t>(t);
    g_timeouts.readMultiplier = static_cast<uint32_t>(t);
    g_timeouts.readConstant = static_cast<uint32_t>(100u * static_cast<uint32_t>(t));
  }
  int fd = fdOf(port);
  if (fd >= 0 && netline::active(port)) return 1;  // reads never wait on a connection either
  return fd >= 0 && applyTimeouts(fd) ? 1 : 0;
}

TW_API int32_t Sflush(int32_t port) { return purge(toPort(port)) ? 1 : 0; }

static int32_t setLine(int32_t portArg, int32_t stateArg, int bit) {
  int port = toPort(portArg);
  int state = stateArg & 0xFF;
  if (fdOf(port) < 0) return 0;
  if (state == 1) return modemLine(port, TIOCMBIS, bit) ? 1 : 0;
  if (state == 0) return modemLine(port, TIOCMBIC, bit) ? 1 : 0;
  return state - 1;
}

TW_API int32_t SetDTR(int32_t port, int32_t state) { return setLine(port, state, TIOCM_DTR); }
TW_API int32_t SetRTS(int32_t port, int32_t state) { return setLine(port, state, TIOCM_RTS); }

TW_API int32_t SetXON(int32_t portArg) {
  int fd = fdOf(toPort(portArg));
  if (fd >= 0 && netline::active(toPort(portArg)))
    return netline::comPort(toPort(portArg), fd, net::kFlowResume, 0) ? 1 : 0;
  return fd >= 0 && tcflow(fd, TCOON) == 0 ? 1 : 0;
}

TW_API int32_t SetXOFF(int32_t portArg) {
  int fd = fdOf(toPort(portArg));
  if (fd >= 0 && netline::active(toPort(portArg)))
    return netline::comPort(toPort(portArg), fd, net::kFlowSuspend, 0) ? 1 : 0;
  return fd >= 0 && tcflow(fd, TCOOFF) == 0 ? 1 : 0;
}

TW_API int16_t GetCTS(int32_t port) { return modemStatus(toPort(port), TIOCM_CTS); }
TW_API int16_t GetDSR(int32_t port) { return modemStatus(toPort(port), TIOCM_DSR); }
TW_API int16_t GetDCD(int32_t port) { return modemStatus(toPort(port), TIOCM_CAR); }

}  // extern "C"
