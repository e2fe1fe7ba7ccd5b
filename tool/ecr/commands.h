// The register's command language: one line of single-byte characters made of fields, each
// followed by "/" (the last one too), the first field a one-character command code.
//
//   P/iiii/code/descr/ddd//price//stock//price2//     program one item (index "0000")
//   D/iii/descr/vat/price////                          program one department (index "000")
//   C/code/name/pass/flags/                            program one clerk
//   H/ (style/line/) x6    F/ (style/line/) x3         receipt header and footer
//   M/text/                                            scrolling message
//   v/   p/n/   d/n/   c/n/                            information and read requests
//   7/0/1/text/                                        progress text on the register's display
//
// Table values travel as their stored text with the surrounding blanks removed; free texts pass
// through ReplaseSlash first. The tool neither escapes nor length-checks anything else: the
// register answers a bad field with its result code.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace tmx::ecr {

// Every "/" becomes "."; nothing else changes.
std::string ReplaseSlash(std::string_view text);

// Blanks (spaces) removed from both ends.
std::string Trim(std::string_view text);

// n in decimal, zero-padded on the left to at least `digits` digits ("0000", "000"); a larger
// number keeps all its digits, a negative one gets its sign in front of the padded digits.
std::string ZeroPad(long n, int digits);

struct ItemFields {
  std::string code, descr, price, stock, price2;
  long dpt = 0;  // the department field's integer value
};
struct DepartmentFields {
  std::string descr, vatCode, price;
};
struct ClerkFields {
  std::string code, name, pass, flags;
};

// Fields are taken as given (the caller trims them); descriptions and names pass ReplaseSlash.
std::string ItemCommand(long index, const ItemFields& f);
std::string DepartmentCommand(long index, const DepartmentFields& f);
std::string ClerkCommand(const ClerkFields& f);

// One receipt line as the header and footer commands carry it: selected lines give their style
// and their prepared text (through ReplaseSlash); unselected lines give two empty fields.
struct ReceiptLine {
  bool selected = false;
  std::string text;
};
std::string HeaderCommand(const std::array<ReceiptLine, 6>& lines, int16_t style);
std::string FooterCommand(const std::array<ReceiptLine, 3>& lines, int16_t style);
std::string MessageCommand(std::string_view text);

// "7/0/1/" text "/": the acknowledgement shown on the register's display.
std::string DisplayCommand(std::string_view text);

// "v/" and the read requests "p/" n "/", "d/" n "/", "c/" n "/".
inline constexpr const char* kInfoRequest = "v/";
std::string ReadRequest(char code, long index);

}  // namespace tmx::ecr
