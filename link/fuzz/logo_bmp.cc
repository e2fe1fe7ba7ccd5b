// libFuzzer target: PutBmp reads the input as a logo file. Input: one byte choosing the layout
// (0: row-addressed, else that mode), one byte the bitmap number (signed), then the file.
// The port is never opened, so the first packet fails with 101 at once and the reader (header,
// limits, the pixel rows, the bottom-up turn) is what runs.
//
// A damaged file must give its message and a result, never a crash or a read past a buffer.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "tillwire.h"

namespace {

constexpr int kNeverOpened = 20;

void quiet(const char*, const char*, void*) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  static const int fd = memfd_create("logo", 0);
  if (fd < 0) std::abort();
  TwSetMessageBoxHandler(quiet, nullptr);
  if (ftruncate(fd, 0) != 0 || pwrite(fd, data + 2, size - 2, 0) != ssize_t(size - 2)) return 0;
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  const int32_t result =
      PutBmp(kNeverOpened, static_cast<int8_t>(data[1]), path.c_str(), 0, 0, data[0]);
  if (result != 0 && result != 101) std::abort();
  return 0;
}
