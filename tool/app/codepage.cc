#include "app/codepage.h"

#include <iconv.h>

#include <array>
#include <unordered_map>

namespace tmx {
namespace {

// The 256 Windows-1250 bytes as UTF-8, derived once from the system's iconv tables; bytes the
// code page leaves undefined map to U+FFFD.
struct Table {
  std::array<std::string, 256> toUtf8;
  std::unordered_map<std::string, unsigned char> fromUtf8;

  Table() {
    iconv_t cd = iconv_open("UTF-8", "WINDOWS-1250");
    for (int b = 0; b < 256; ++b) {
      std::string out;
      if (b < 0x80) {
        out.assign(1, static_cast<char>(b));
      } else if (cd != reinterpret_cast<iconv_t>(-1)) {
        char in = static_cast<char>(b);
        char buf[8];
        char* inp = &in;
        size_t inLeft = 1;
        char* outp = buf;
        size_t outLeft = sizeof buf;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        if (iconv(cd, &inp, &inLeft, &outp, &outLeft) != static_cast<size_t>(-1))
          out.assign(buf, static_cast<size_t>(outp - buf));
      }
      if (out.empty()) {
        out = "\xEF\xBF\xBD";
      } else {
        fromUtf8.emplace(out, static_cast<unsigned char>(b));
      }
      toUtf8[static_cast<size_t>(b)] = out;
    }
    if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
  }
};

const Table& table() {
  static const Table t;
  return t;
}

// Length of the UTF-8 sequence starting at s[i], 0 when it is not a valid one.
size_t SequenceLength(std::string_view s, size_t i) {
  const auto c = static_cast<unsigned char>(s[i]);
  size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
  if (n == 0 || i + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k)
    if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 0;
  return n;
}

}  // namespace

std::string Cp1250ToUtf8(std::string_view text) {
  const Table& t = table();
  std::string out;
  out.reserve(text.size());
  for (char c : text) out += t.toUtf8[static_cast<unsigned char>(c)];
  return out;
}

std::string Utf8ToCp1250(std::string_view text, bool* lossy) {
  const Table& t = table();
  std::string out;
  out.reserve(text.size());
  bool lost = false;
  for (size_t i = 0; i < text.size();) {
    size_t n = SequenceLength(text, i);
    if (n == 1) {
      out += text[i];
    } else {
      auto it = n ? t.fromUtf8.find(std::string(text.substr(i, n))) : t.fromUtf8.end();
      if (it != t.fromUtf8.end()) {
        out += static_cast<char>(it->second);
      } else {
        out += '?';
        lost = true;
      }
    }
    i += n ? n : 1;
  }
  if (lossy) *lossy = lost;
  return out;
}

}  // namespace tmx
