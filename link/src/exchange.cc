// The register exchange: one command, one reply.
//
// On the line, for one good exchange:
//   host      CAN CAN CAN ENQ                STX text cc ETX                    ACK
//   register                      ACK                          ACK  STX reply cc ETX
//
// Command frame: STX, the text as given, two decimal checksum digits, ETX.
// Reply frame, offsets after STX (N bytes before ETX, N >= 11):
//   0  2  result code, two hex digits        5  1  separator
//   2  1  separator ('/')                    6  2  third field, two hex digits (must parse)
//   3  2  status flags, two hex digits       8  1  separator
//   9  .. reply text, then one closing separator (dropped), then the two checksum digits
// Checksum: sum of the bytes mod 256, then mod 100, as "%02d" (for a reply: bytes 0 .. N-3).
//
// The bytes, their order, the turns and the waits are those of a register line driven one byte
// at a time; only the system calls are fewer. The host writes CAN CAN CAN, the ENQ, each frame and
// each ACK/NAK with one write call, and takes what the line has queued in one read (PortLine
// below), waiting only when nothing is there. A byte read ahead of its turn is held in the PortLine
// and handed back to the port when the exchange ends, so a host program that reads the port itself
// afterwards misses nothing; the handshake's purge drops it as it drops the driver's queue.
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "exchange_line.h"
#include "port.h"

namespace tw {
namespace {

constexpr int kWaitMs = 2000;  // for a frame ACK, a reply and each reply byte
constexpr int kHandshakeWaitMs = 4000;
constexpr int kAttempts = 3;

std::atomic<TwWindow> g_refreshWindow{0};
std::atomic<unsigned> g_lastResult{0}, g_lastStatus{0}, g_lastThird{0};

void refreshSlice(void*) { setText(g_refreshWindow.load(std::memory_order_relaxed), "REF"); }

// "%02X" as the register's fields are read: whitespace skipped, then one or two hex digits.
bool parseHex(const char* p, unsigned* out) {
  while (*p && std::isspace(static_cast<unsigned char>(*p))) ++p;
  unsigned v = 0;
  int digits = 0;
  for (; digits < 2 && std::isxdigit(static_cast<unsigned char>(*p)); ++p, ++digits)
    v = v * 16 + static_cast<unsigned>(std::isdigit(static_cast<unsigned char>(*p))
                                           ? *p - '0'
                                           : (std::toupper(*p) - 'A' + 10));
  if (digits == 0) return false;
  *out = v;
  return true;
}

// The bytes one exchange has taken from a port and not yet looked at. Refilled with one read of
// whatever is queued; a wait (with the refresh text once per slice) only when nothing is.
class PortLine : public ExchangeLine {
 public:
  explicit PortLine(int port) : port_(port) {}
  ~PortLine() override { unread(port_, buf_ + pos_, len_ - pos_); }
  PortLine(const PortLine&) = delete;
  PortLine& operator=(const PortLine&) = delete;

  // A network register whose connection ended is connected again for the next handshake; one
  // that cannot be reached has nothing to wait for (TwPortError says why).
  bool usable() override { return !portOpen(port_) || lineUsable(port_); }
  void write(const void* data, size_t n) override { writeBytes(port_, data, n); }
  // Not a full purge: flushing the output here would drop the CANs (and the ACK of the previous
  // reply) before they leave. The bytes held here are part of the input the purge drops.
  void forgetInput() override {
    drainAndClearInput(port_);
    pos_ = len_ = 0;
  }
  bool next(uint8_t* b, int waitMs) override {
    if (pos_ == len_) {
      pos_ = 0;
      len_ = waitAndRead(port_, buf_, sizeof buf_, waitMs, refreshSlice, nullptr);
      if (len_ == 0) return false;
    }
    *b = buf_[pos_++];
    return true;
  }

 private:
  int port_;
  uint8_t buf_[512];
  size_t pos_ = 0, len_ = 0;
};

enum class Frame { Good, Bad };

// Reads one reply frame after its STX into buf. Returns Bad for a frame interrupted for more
// than the byte wait or longer than the buffer (the rest of an over-long frame is read up to its
// ETX and dropped, so the register's resend starts clean).
Frame readFrame(ExchangeLine& in, char* buf, int* n) {
  std::memset(buf, 0, kReplyBufferSize);
  int pos = 0;
  bool overflow = false;
  for (;;) {
    uint8_t b = 0;
    if (!in.next(&b, kWaitMs)) return Frame::Bad;
    if (b == ETX) break;
    if (pos < kReplyBufferSize - 1)
      buf[pos++] = static_cast<char>(b);
    else
      overflow = true;
  }
  if (overflow) return Frame::Bad;
  *n = pos;
  return Frame::Good;
}

// The "error" box for a wrong answer to ENQ. Each byte is shown as a signed char widened to int,
// so 0x80 and above print as FFFFFFxx.
void showUnexpected(uint8_t expected, uint8_t got) {
  char text[64];
  std::snprintf(text, sizeof text, "\n---->Expected: %02X, Received: %02X",
                static_cast<unsigned>(static_cast<int>(static_cast<int8_t>(expected))),
                static_cast<unsigned>(static_cast<int>(static_cast<int8_t>(got))));
  messageBox(text, "error");
}

bool expectByte(ExchangeLine& in, uint8_t expected) {
  uint8_t got = 0;
  if (!in.next(&got, kHandshakeWaitMs)) return false;
  if (got == expected) return true;
  showUnexpected(expected, got);
  return false;
}

// STX text cc ETX, built once and written with one call per send.
std::string commandFrame(const char* text) {
  const size_t n = std::strlen(text);
  char digits[3];
  std::snprintf(digits, sizeof digits, "%02d", checksum(text, n));
  std::string frame;
  frame.reserve(n + 4);
  frame += static_cast<char>(STX);
  frame.append(text, n);
  frame += digits;
  frame += static_cast<char>(ETX);
  return frame;
}

bool sendFrame(ExchangeLine& in, const char* text) {
  const std::string frame = commandFrame(text);
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    in.write(frame.data(), frame.size());
    uint8_t b = 0;
    if (in.next(&b, kWaitMs) && b == ACK) return true;
  }
  return false;
}

}  // namespace

int checksum(const void* data, size_t n) {
  unsigned sum = 0;
  const auto* p = static_cast<const uint8_t*>(data);
  for (size_t i = 0; i < n; ++i) sum += p[i];
  return static_cast<int>((sum % 256) % 100);
}

int exchangeCommand(int port, const char* text, char* reply, size_t replySize) {
  PortLine line(port);
  return runExchange(line, text, reply, replySize);
}

int runExchange(ExchangeLine& in, const char* text, char* reply, size_t replySize) {
  if (!text) text = "";
  static const uint8_t kCans[] = {CAN, CAN, CAN};
  static const uint8_t kEnq = ENQ, kAck = ACK, kNak = NAK;
  bool awake = false;
  for (int attempt = 0; attempt < kAttempts && !awake; ++attempt) {
    if (!in.usable()) return 101;
    in.write(kCans, sizeof kCans);
    in.forgetInput();  // whatever the register sent before the CANs left
    in.write(&kEnq, 1);
    awake = expectByte(in, ACK);
  }
  if (!awake) return 101;
  if (!sendFrame(in, text)) return 102;

  char buf[kReplyBufferSize];
  int bad = 0;
  for (;;) {
    uint8_t b = 0;
    if (!in.next(&b, kWaitMs)) return 103;
    if (b != STX) continue;  // noise before the frame

    int n = 0;
    bool good = readFrame(in, buf, &n) == Frame::Good && n >= 11;
    unsigned result = 0, status = 0, third = 0;
    if (good) {
      const auto c1 = static_cast<unsigned char>(buf[n - 2]),
                 c2 = static_cast<unsigned char>(buf[n - 1]);
      int stated = (10 * (c1 - '0') + (c2 - '0')) & 0xFF;
      good = stated == checksum(buf, static_cast<size_t>(n - 2));
    }
    if (good) {
      buf[n - 3] = '\0';
      buf[2] = buf[5] = buf[8] = ' ';
      good = parseHex(buf, &result) && parseHex(buf + 3, &status) && parseHex(buf + 6, &third);
    }
    if (good) {
      g_lastResult.store(result);
      g_lastStatus.store(status);
      g_lastThird.store(third);
      if (reply && replySize > 0) {
        const char* t = n - 3 > 8 ? buf + 9 : "";
        size_t len = std::strlen(t);
        if (len > replySize - 1) len = replySize - 1;
        std::memcpy(reply, t, len);
        reply[len] = '\0';
      }
      in.write(&kAck, 1);
      return static_cast<int>(result);
    }
    in.write(&kNak, 1);
    if (++bad >= kAttempts) return 104;
  }
}

LastFields lastFields() { return {g_lastResult.load(), g_lastStatus.load(), g_lastThird.load()}; }

}  // namespace tw

using namespace tw;

namespace {

constexpr size_t kReplyTextSize = 400;

int exchangeWithReply(int32_t portArg, const char* text, TwString* out) {
  if (out) *out = nullptr;
  char reply[kReplyTextSize] = {};
  int result = exchangeCommand(toPort(portArg), text, reply, sizeof reply);
  if (!out) return result;
  // The text travels as pairs of bytes up to the first all-zero pair, so a text of odd length
  // keeps one zero byte at its end.
  size_t len = result == 0 ? std::strlen(reply) : 0;
  size_t n = (len + 1) / 2 * 2;
  *out = makeString(reply, n);
  return result;
}

}  // namespace

extern "C" {

TW_API int16_t ZudeEcrProg(int32_t port, const char* text) {
  return static_cast<int16_t>(exchangeCommand(toPort(port), text, nullptr, 0));
}

TW_API int16_t VezoZudUdodIru(int32_t port, const char* text) {
  return static_cast<int16_t>(exchangeCommand(toPort(port), text, nullptr, 0));
}

TW_API int16_t VezoZudUdodIruKzt(int32_t port, const char* text, TwString* reply) {
  return static_cast<int16_t>(exchangeWithReply(port, text, reply));
}

TW_API int32_t GetPacket(int32_t port, const char* text, TwString* reply) {
  return static_cast<int16_t>(exchangeWithReply(port, text, reply));
}

TW_API int16_t StatusEcr(int32_t port) {
  exchangeCommand(toPort(port), "?/", nullptr, 0);
  const unsigned flags = lastFields().status;
  static const unsigned kOrder[] = {0x01, 0x02, 0x04, 0x08, 0x10, 0x40};
  for (int i = 0; i < 6; ++i)
    if (flags & kOrder[i]) return static_cast<int16_t>(i + 1);
  return 0;
}

TW_API TwWindow GetRefreshHandler(TwWindow window) {
  g_refreshWindow.store(window);
  return window;
}

}  // extern "C"
