#include "ui/ansi.h"

#include <iconv.h>

#include <QHash>
#include <array>

namespace tmx::ui {
namespace {

// The upper half of Windows-1250, decoded once with iconv. Bytes the code page leaves undefined
// (0x81, 0x83, 0x88, 0x90, 0x98) map to U+FFFD.
struct Table {
  std::array<char16_t, 256> toUnicode{};
  QHash<char16_t, unsigned char> toByte;

  Table() {
    for (int b = 0; b < 128; ++b) toUnicode[b] = static_cast<char16_t>(b);
    for (int b = 128; b < 256; ++b) toUnicode[b] = u'\uFFFD';
    iconv_t cd = iconv_open("UTF-16LE", "WINDOWS-1250");
    if (cd != reinterpret_cast<iconv_t>(-1)) {
      for (int b = 128; b < 256; ++b) {
        char in = static_cast<char>(b);
        char out[8] = {};
        char* inp = &in;
        char* outp = out;
        size_t inLeft = 1, outLeft = sizeof out;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        if (iconv(cd, &inp, &inLeft, &outp, &outLeft) != static_cast<size_t>(-1) &&
            outLeft == sizeof out - 2)
          toUnicode[b] = static_cast<char16_t>(static_cast<unsigned char>(out[0]) |
                                               (static_cast<unsigned char>(out[1]) << 8));
      }
      iconv_close(cd);
    }
    for (int b = 128; b < 256; ++b)
      if (toUnicode[b] != u'\uFFFD') toByte.insert(toUnicode[b], static_cast<unsigned char>(b));
  }
};

const Table& table() {
  static const Table t;
  return t;
}

}  // namespace

QString fromAnsi(std::string_view bytes) {
  const Table& t = table();
  QString s(static_cast<qsizetype>(bytes.size()), Qt::Uninitialized);
  QChar* out = s.data();
  for (char c : bytes) *out++ = QChar(t.toUnicode[static_cast<unsigned char>(c)]);
  return s;
}

std::string toAnsi(const QString& text) {
  const Table& t = table();
  std::string out;
  out.reserve(static_cast<size_t>(text.size()));
  for (QChar c : text) {
    char16_t u = c.unicode();
    if (u < 128) {
      out.push_back(static_cast<char>(u));
    } else {
      auto it = t.toByte.constFind(u);
      out.push_back(it == t.toByte.constEnd() ? '?' : static_cast<char>(*it));
    }
  }
  return out;
}

}  // namespace tmx::ui
