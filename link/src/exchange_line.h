// The register's conversation over any line: what one exchange needs of the line and nothing
// more, so that the same conversation runs over a port (exchange.cc) or over bytes held in
// memory (the fuzz target of the reply parsing, link/fuzz/).
#pragma once

#include <cstddef>
#include <cstdint>

namespace tw {

class ExchangeLine {
 public:
  virtual ~ExchangeLine() = default;
  // False when the line cannot carry a handshake now (a network connection that went down and
  // cannot be made again); the exchange then ends with 101 at once.
  virtual bool usable() = 0;
  // One write call: CAN CAN CAN, the ENQ, a frame, an ACK or a NAK.
  virtual void write(const void* data, size_t n) = 0;
  // Between the CANs and the ENQ: let our own bytes leave, then forget what the register sent.
  virtual void forgetInput() = 0;
  // The register's next byte within `waitMs`; false on time-out.
  virtual bool next(uint8_t* b, int waitMs) = 0;
};

// One full exchange over `line`: handshake, command frame, reply. With `reply` non-null, the
// reply text (zero-terminated, at most replySize - 1 bytes) is stored there. Result: 0, the
// register's code or 101-104.
int runExchange(ExchangeLine& line, const char* text, char* reply, size_t replySize);

}  // namespace tw
