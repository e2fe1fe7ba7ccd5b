#include "exchange/code_page.h"

#include <iconv.h>

#include <gtest/gtest.h>

namespace tmx {
namespace {

// The Windows-1250 byte of DOS 852 byte b, derived with iconv; 0 when Windows-1250 lacks it.
uint8_t IconvPartner(uint8_t b) {
  iconv_t cd = iconv_open("CP1250", "CP852");
  if (cd == reinterpret_cast<iconv_t>(-1)) return 0xEE;  // cannot happen on glibc
  char in = static_cast<char>(b);
  char out = 0;
  char* ip = &in;
  char* op = &out;
  size_t il = 1, ol = 1;
  size_t r = iconv(cd, &ip, &il, &op, &ol);
  iconv_close(cd);
  return r == static_cast<size_t>(-1) ? 0 : static_cast<uint8_t>(out);
}

TEST(CodePageTable, PairsTheSameCharacterWithTheListedExceptions) {
  int lacking = 0;
  for (int k = 0; k < 128; ++k) {
    const uint8_t dos = static_cast<uint8_t>(0x80 + k);
    uint8_t expected = IconvPartner(dos);
    if (expected == 0) ++lacking;
    if (dos == 0xFA) expected = 0xB7;
    if (dos == 0xCF) expected = 0;
    EXPECT_EQ(kDosToWindows[k], expected) << "DOS byte " << int(dos);
  }
  EXPECT_EQ(lacking, 29);
}

TEST(ConvertCodePage, ConvertsBothWays) {
  using D = CodePageDirection;
  struct Case {
    std::string in;
    D dir;
    std::string out;
  };
  const Case cases[] = {
      {"\xB9", D::ToDos, "\xA5"},          // a with ogonek
      {"\xA5", D::ToWindows, "\xB9"},
      {"\xC9", D::ToWindows, std::string(1, '\0')},  // box drawing: no Windows partner
      {"\xCF", D::ToWindows, std::string(1, '\0')},
      {"\xFA", D::ToWindows, "\xB7"},
      {"\xB7", D::ToDos, "\xFA"},
      {"\xFF", D::ToDos, "\xFF"},          // dot above has no partner left: copied
      {"\xA4", D::ToDos, "\xA4"},          // currency sign likewise
      {std::string("Za\xBF\xF3\xB3\xE6 1,50", 11), D::ToDos, "Za\xBE\xA2\x88\x86 1,50"},
      {std::string("A\0B", 3), D::ToDos, std::string("A\0B", 3)},  // low bytes untouched
      {"", D::ToWindows, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ConvertCodePage(c.in, c.dir), c.out) << ::testing::PrintToString(c.in);
}

TEST(ConvertCodePage, EveryPairedWindowsByteComesBack) {
  for (int k = 0; k < 128; ++k) {
    const std::string win(1, static_cast<char>(kDosToWindows[k]));
    if (kDosToWindows[k] == 0) continue;
    EXPECT_EQ(ConvertCodePage(ConvertCodePage(win, CodePageDirection::ToDos),
                              CodePageDirection::ToWindows),
              win);
  }
}

}  // namespace
}  // namespace tmx
