// libFuzzer target: a DBF and CDX pair from the input (four bytes little-endian: the length of
// the data file part, then the data file, then the index), opened, walked in physical and tag
// order, sought, and changed by an append and a write. Damaged files must give reports and
// failure values, never a crash, a hang or a read outside a buffer.
#include <sys/stat.h>
#include <unistd.h>

#include <fcntl.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "tables/table_store.h"

namespace {

std::string scratch() {
  static std::string dir = [] {
    char tmpl[] = "/tmp/tables-fuzz-XXXXXX";
    const char* d = mkdtemp(tmpl);
    return std::string(d ? d : "/tmp");
  }();
  return dir;
}

void put(const std::string& path, const uint8_t* p, size_t n) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return;
  if (n) std::fwrite(p, 1, n, f);
  std::fclose(f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  uint32_t dbfLen = data[0] | data[1] << 8 | data[2] << 16 | uint32_t(data[3]) << 24;
  data += 4;
  size -= 4;
  if (dbfLen > size) dbfLen = uint32_t(size);
  std::string base = scratch() + "/t";
  put(base + ".dbf", data, dbfLen);
  put(base + ".cdx", data + dbfLen, size - dbfLen);
  // Give the data file the modification time the index's stamp records, so inputs that keep
  // the stamp reach the paths that trust the index as well as those that check it.
  const uint8_t* cdx = data + dbfLen;
  if (size - dbfLen >= 496 && std::memcmp(cdx + 464, "TMCDXST1", 8) == 0) {
    int64_t ns = 0;
    for (int i = 7; i >= 0; --i) ns = ns << 8 | cdx[488 + i];
    struct timespec ts[2];
    ts[0].tv_sec = ts[1].tv_sec = time_t(ns / 1000000000);
    ts[0].tv_nsec = ts[1].tv_nsec = long(ns % 1000000000);
    if (ts[0].tv_nsec < 0) ts[0].tv_nsec = ts[1].tv_nsec = 0;
    utimensat(AT_FDCWD, (base + ".dbf").c_str(), ts, 0);
  }

  CODE4 c4;
  code4init(&c4);
  code4errorHandler(&c4, [](const std::string&, const std::string&) {});
  if (DATA4* d = d4open(&c4, base.c_str())) {
    long n = d4recCount(d);
    for (long r = 1; r <= n && r <= 2000; ++r) {
      if (d4go(d, r) != 0) break;
      for (int j = 1; j <= d4numFields(d); ++j) (void)f4str(d4fieldJ(d, j));
    }
    if (TAG4* t = d4tag(d, "TAGCODE")) {
      d4tagSelect(d, t);
      d4top(d);
      for (int i = 0; i < 2000 && !d4eof(d); ++i)
        if (d4skip(d, 1) != 0) break;
      for (const char* k : {"1", "12", "A", "", "ZZZZ"}) d4seek(d, k);
    }
    d4appendStart(d, 0);
    if (FIELD4* f = d4fieldJ(d, 1)) f4assign(f, "42");
    d4append(d);
    if (d4go(d, 1) == 0) {
      if (FIELD4* f = d4fieldJ(d, 1)) f4assign(f, "7");
      d4write(d, -1);
    }
    d4close(d);
  }
  code4initUndo(&c4);
  return 0;
}
