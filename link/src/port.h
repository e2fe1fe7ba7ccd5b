// Internal interface of the link library: what the exchange, the logo transfer and the online
// mode use to reach the wire and the host. Everything here is process-wide, as the exported
// functions are. Port numbers are already cut to their low 16 bits (see toPort).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "tillwire.h"

namespace tw {

constexpr int kMinPort = 1;
constexpr int kMaxPort = 20;

// The low 16 bits of a port argument as a signed number.
inline int toPort(int32_t arg) { return static_cast<int16_t>(arg & 0xFFFF); }
inline bool portInRange(int port) { return port >= kMinPort && port <= kMaxPort; }

// ---- byte-level port operations (link/src/port_posix.cc) ----
bool portOpen(int port);  // in range and open
// The descriptor of an open port, -1 when not open: for waiting on input with poll(2) only
// (the online mode's reader threads); all transfers go through the functions below.
int portDescriptor(int port);
int inputCount(int port);                // bytes queued for reading; 0 when not open
bool writeByte(int port, uint8_t byte);  // one write call, line errors cleared around it
bool writeBytes(int port, const void* data, size_t n);  // one write call
// Writes all n bytes to a descriptor (send without SIGPIPE for a socket), waiting for room for at
// most two seconds; false with errno set on failure.
bool writeFully(int fd, const void* data, size_t n, bool socket);
// Reads one queued byte into *out. False when the port is not open or nothing is queued;
// never blocks.
bool readByte(int port, uint8_t* out);
// Reads up to `max` queued bytes in one call (the bytes handed back by unread first); returns how
// many, 0 when nothing is queued. Never blocks.
size_t readQueued(int port, void* buffer, size_t max);
// Hands bytes read too early back to the port: the next reads (and Sbuff) see them first.
// A purge drops them with the driver's queue.
void unread(int port, const void* data, size_t n);
bool purge(int port);  // drop both queues
// The exchange's handshake purge: wait until our own bytes have left, then drop the input only.
bool drainAndClearInput(int port);
// False when the port is not open, or is a connection that went down and cannot be made again
// (the reason is then kept for TwPortError). A connection that went down is made again here.
bool lineUsable(int port);
// Bytes handed back with unread (or, on a network line, received and not yet read); no system call.
int heldCount(int port);
// Waits at most `ms` milliseconds for input, in slices of at most 10 ms, calling `onSlice` (if
// any) once per slice before it looks, and reads what is queued, up to `max` bytes, in one call.
// Returns how many bytes it read; 0 on time-out.
size_t waitAndRead(int port, void* buffer, size_t max, int ms, void (*onSlice)(void*), void* ctx);
// Low-latency mode and a 1 ms adapter latency timer for a line just opened, where the driver
// allows; a timer that cannot be lowered is reported once per device (line_tuning_posix.cc).
void tuneLine(int fd, const std::string& path);
// The device path port n opens (TwSetPortDevice, $TILLWIRE_COM<n>, /dev/ttyS<n-1>).
std::string devicePath(int port);

// ---- host callbacks (link/src/host.cc) ----
void setText(TwWindow window, const char* text);       // no-op for window 0 or without a handler
void messageBox(const char* text, const char* title);  // Windows-1253 bytes
int32_t postHotKey(int32_t id, uint32_t keys);         // 0 without a handler

// Activity indicators, registered by the reader-thread starters of the online mode.
void setIndicators(TwWindow receive, TwWindow send);
TwWindow receiveIndicator();
TwWindow sendIndicator();

// A new reply string holding `n` bytes of `data` (the library's allocation).
TwString makeString(const char* data, size_t n);

// ---- the exchange (link/src/exchange.cc) ----
constexpr uint8_t STX = 0x02, ETX = 0x03, ENQ = 0x05, ACK = 0x06, NAK = 0x15, CAN = 0x18;
constexpr int kReplyBufferSize = 300;  // bytes after STX up to and including ETX

// Two checksum digits' value: byte sum mod 256, then mod 100.
int checksum(const void* data, size_t n);
// One full exchange. With `reply` non-null, the reply text (zero-terminated, at most
// replySize - 1 bytes) is stored there. Result: 0, the register's code or 101-104.
int exchangeCommand(int port, const char* text, char* reply, size_t replySize);

struct LastFields {
  unsigned result = 0, status = 0, third = 0;
};
LastFields lastFields();

}  // namespace tw
