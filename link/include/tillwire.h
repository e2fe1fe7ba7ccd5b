/* libTillwire.so: the register link library. Serial ports, the register exchange, the logo
 * transfer and the online services for point-of-sale hosts, behind a flat C interface.
 *
 * Conventions, once for the whole interface:
 *  - Ports are numbered 1..20 (COM1..COM20). Every port argument is a 32-bit slot of which only
 *    the low 16 bits count, as a signed number; byte and line-state arguments use the low 8 bits.
 *    Port n is the device set by TwSetPortDevice(n, path), else $TILLWIRE_COM<n>, else
 *    /dev/ttyS<n-1>. A port outside 1..20 or not open makes a function return 0 (or do nothing).
 *  - "Flag" results are non-zero on success, 0 on failure. Exchange results: 0 success,
 *    101 no ACK to ENQ, 102 command frame not acknowledged, 103 no reply, 104 three bad replies,
 *    anything else the register's own result code.
 *  - Texts are zero-terminated single-byte strings (Windows-1250 from the tool; the library's own
 *    messages are Windows-1253). No text is converted on its way to or from the register.
 *  - Reply strings (TwString) are allocated by the library and owned by the caller, who frees them
 *    with TwFreeString. They carry their length (TwStringLength) and may hold a trailing zero byte:
 *    a reply text of odd length comes back with one zero byte appended. A null TwString is empty.
 *  - A "window" (TwWindow) is any non-zero integer the host chose; 0 means none. The library shows
 *    progress and keep-alive texts by calling the host's text handler with the window and a text.
 *  - Threads: every function runs on the caller's thread and blocks until done. Only one exchange
 *    (or logo transfer) may run at a time in a process; the online mode runs its own reader threads.
 *    Host callbacks are called on whichever thread runs the library code that raises them.
 *  - Nothing throws across this interface; failures are results.
 */
#ifndef TILLWIRE_H
#define TILLWIRE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define TW_API __attribute__((visibility("default")))
#else
#define TW_API
#endif

typedef intptr_t TwWindow; /* host-chosen window id; 0 = none */
typedef char* TwString;    /* length-carrying byte string owned by the caller */

/* ---- Platform services (Linux) ---------------------------------------------------------- */

/* Sets the device behind port n (1..20); a null or empty path returns to $TILLWIRE_COM<n> or the
 * default. Takes effect at the next OpenPort of that port. Result: 1 done, 0 bad port number or
 * a path longer than 4095 bytes. */
TW_API int32_t TwSetPortDevice(int32_t port, const char* path);

/* Set-text: shows `text` in the host's `window` (activity indicators, "REF" keep-alive during
 * waits, logo progress). Called synchronously; keep it short. Null removes the handler. */
typedef void (*TwTextHandler)(TwWindow window, const char* text, void* user);
TW_API void TwSetTextHandler(TwTextHandler fn, void* user);

/* Message box: the library's own modal messages (OK button, no owner). `text` and `title` are
 * Windows-1253 bytes. The handler blocks until the person has seen the message. Without a
 * handler the message becomes one UTF-8 line on standard error and nothing blocks. */
typedef void (*TwMessageBoxHandler)(const char* text, const char* title, void* user);
TW_API void TwSetMessageBoxHandler(TwMessageBoxHandler fn, void* user);

/* Hot-key post: `id` the hot-key identifier, `keys` the modifier bits in the low word and the
 * virtual key in the high word. Returns non-zero when posted. Without a handler a post fails. */
typedef int32_t (*TwPostHandler)(int32_t id, uint32_t keys, void* user);
TW_API void TwSetPostHandler(TwPostHandler fn, void* user);

/* Why the last OpenPort of `port` failed, as one line of text (device, reason and, for a
 * permission error, the group that grants access), copied into buffer (cut to size - 1 bytes and
 * zero-terminated). Returns the full length; 0 when the last open did not fail. */
TW_API int32_t TwPortError(int32_t port, char* buffer, int32_t size);

/* Length in bytes of a reply string (0 for null); frees one (null is fine). */
TW_API uint32_t TwStringLength(TwString s);
TW_API void TwFreeString(TwString s);

/* ---- Serial port ------------------------------------------------------------------------- */

/* Opens port with "baud=%lu parity=%c data=%lu stop=%lu" (parity n e o m s; data 5..8; stop 1
 * or 2). 1 = open (also when it already was: the first settings stay), 0 = failure: bad number,
 * unsupported mode, missing device, no permission, device held by another process. */
TW_API int16_t OpenPort(int32_t port, uint32_t baud, int32_t parity, uint32_t data, uint32_t stop);
TW_API int32_t ClosePort(int32_t port);
/* t == 1: reads return at once; otherwise interval t ms, t ms per byte, 100*t ms constant. */
TW_API int32_t SetTimeout(int32_t port, int32_t t);
TW_API int32_t Sflush(int32_t port);                 /* drop both queues */
TW_API int16_t Sbuff(int32_t port);                  /* bytes waiting in the input queue */
TW_API int32_t SputC(int32_t port, int32_t byte);    /* send indicator "1", then write */
TW_API int32_t GSputC(int32_t port, int32_t byte);   /* write, no indicator */
TW_API int16_t SgetC(int32_t port);                  /* receive indicator "1", byte or 0 */
TW_API int16_t GSgetC(int32_t port);                 /* byte or 0 when none is waiting */
TW_API void SputS(int32_t port, const char* s);      /* one write per byte, no terminator */
TW_API int32_t SputLS(int32_t port, const char* buffer, int32_t length); /* one write */
TW_API void WRiteLen(int32_t port, const char* buffer, int32_t length);  /* one write per byte */
TW_API int32_t DirectC(int32_t port, int32_t ch);    /* send ahead of queued output */
TW_API int32_t SetDTR(int32_t port, int32_t state);  /* 1 raise, 0 lower, else state - 1 */
TW_API int32_t SetRTS(int32_t port, int32_t state);
TW_API int32_t SetXON(int32_t port);                 /* act as if XON had been received */
TW_API int32_t SetXOFF(int32_t port);                /* act as if XOFF had been received */
TW_API int16_t GetCTS(int32_t port);
TW_API int16_t GetDSR(int32_t port);
TW_API int16_t GetDCD(int32_t port);
TW_API uint8_t Conv2Byte(const char* s);             /* first byte; 0 for null or empty */

/* ---- Register exchange ------------------------------------------------------------------- */

/* One exchange: CAN CAN CAN, ENQ/ACK, STX text checksum ETX, the register's framed reply.
 * A null command text is sent as the empty text. */
TW_API int16_t ZudeEcrProg(int32_t port, const char* text);
TW_API int16_t VezoZudUdodIru(int32_t port, const char* text);
/* As above; *reply receives a new string with the reply text (empty on failure or no text).
 * A string *reply held before the call is not freed. `reply` may be null. */
TW_API int16_t VezoZudUdodIruKzt(int32_t port, const char* text, TwString* reply);
TW_API int32_t GetPacket(int32_t port, const char* text, TwString* reply);
/* Sends "?/" and returns the number (1..6) of the first set status bit of the last parsed reply
 * in the order 01 02 04 08 10 40; 0 when none of those is set. */
TW_API int16_t StatusEcr(int32_t port);
/* Registers the window that receives "REF" during every wait; returns it. */
TW_API TwWindow GetRefreshHandler(TwWindow window);

/* ---- Logo bitmap ------------------------------------------------------------------------- */

/* Sends a one-bit-per-pixel BMP as logo `bitmap` (0..7). mode 0: "$/n/w/h/row/hex/" packets,
 * up to 256x256; other modes: "B/n/w/h/mode/", "$/hex/" rows, "E/", up to 512x512. Rows go top
 * row first. The row window shows the row being sent, the total window the height. Result: 0 on
 * success and after a parameter, file or size error (shown by message box first); 101 for a file
 * that is not one bit per pixel; otherwise the first failing exchange's result. */
TW_API int32_t PutBmp(int32_t port, int32_t bitmap, const char* path, TwWindow rowWindow,
                      TwWindow totalWindow, int32_t mode);

/* Online mode: reader threads, protocol plug-ins, look-ups, sale views */

#ifdef __cplusplus
}
#endif

#endif /* TILLWIRE_H */
