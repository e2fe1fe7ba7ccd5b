// libFuzzer target: the register's side of one exchange comes from the input, byte for byte,
// and the host's conversation (handshake, command frame, reply frames, ACK/NAK, the three-strike
// rules) runs over it exactly as over a port. Input: one byte, the size of the caller's reply
// buffer (0: no reply wanted), then everything the register sends. When the input runs out the
// line is silent, so every wait times out at once.
//
// Whatever the register sends, the exchange must end with a code 0-255, never crash, never read
// or write past a buffer, write only what the host may write (CAN CAN CAN, ENQ, the frame, ACK,
// NAK) and keep the reply text inside the caller's buffer.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "exchange_line.h"
#include "tillwire.h"

namespace {

const char kCommand[] = "P/0001/777/ESPRESSO/002//1.50//10//1.80//";

class MemoryLine : public tw::ExchangeLine {
 public:
  MemoryLine(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool usable() override { return true; }
  void write(const void* data, size_t n) override {
    written.emplace_back(static_cast<const char*>(data), n);
  }
  void forgetInput() override {}
  bool next(uint8_t* b, int) override {
    if (pos_ == size_) return false;
    *b = data_[pos_++];
    return true;
  }
  std::vector<std::string> written;

 private:
  const uint8_t* data_;
  size_t size_, pos_ = 0;
};

void quiet(const char*, const char*, void*) {}

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  TwSetMessageBoxHandler(quiet, nullptr);
  const size_t replySize = data[0];
  std::vector<char> reply(replySize + 1, '\x7F');  // one guard byte past the caller's buffer
  MemoryLine line(data + 1, size - 1);
  const int result = tw::runExchange(line, kCommand, replySize ? reply.data() : nullptr, replySize);
  check(result >= 0 && result <= 255);
  check(reply[replySize] == '\x7F');
  if (replySize > 0 && result == 0) check(std::memchr(reply.data(), '\0', replySize) != nullptr);

  std::string frame = std::string("\x02") + kCommand;
  unsigned sum = 0;
  for (const char* p = kCommand; *p; ++p) sum += static_cast<unsigned char>(*p);
  frame += static_cast<char>('0' + sum % 256 % 100 / 10);
  frame += static_cast<char>('0' + sum % 256 % 100 % 10);
  frame += '\x03';
  check(!line.written.empty() && line.written[0] == "\x18\x18\x18");
  for (const std::string& w : line.written)
    check(w == "\x18\x18\x18" || w == "\x05" || w == frame || w == "\x06" || w == "\x15");
  return 0;
}
