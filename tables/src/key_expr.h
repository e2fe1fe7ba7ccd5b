// Tag key expressions: the subset the system's tags use.
//
//   expr := FIELD | UPPER(expr) | LTRIM(expr) | RTRIM(expr) | TRIM(expr) | ALLTRIM(expr)
//         | STR(FIELD [, width [, decimals]])
//
// Character results are keys of their full width: trimmed text is blank-padded back to it, as
// FoxPro does for index keys. A bare numeric or date field gives FoxPro's 8-byte binary key (an
// IEEE double, big-endian, sign bit flipped for positives and all bits inverted for negatives,
// dates as their Julian day number), so tags other programs built on such fields sort alike.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "dbf.h"

namespace tables {

class KeyExpr {
 public:
  // Throws TableError(kErrExpression) for anything outside the subset or naming a missing field.
  static KeyExpr parse(const std::string& text, const std::vector<DbfField>& fields);

  const std::string& text() const { return text_; }
  int keyLength() const { return keyLen_; }
  bool isCharacter() const { return character_; }
  // Blank for character keys, zero for binary ones: the byte a leaf's trailing count stands for.
  char fillByte() const { return character_ ? ' ' : '\0'; }
  std::string evaluate(const char* record) const;  // exactly keyLength() bytes
  // The key to seek for a text the caller typed: the text itself for character keys (compared
  // over its length), the binary key of its numeric value otherwise.
  std::string seekKey(const std::string& text) const;

  struct Node;  // the parsed expression tree

 private:
  std::string text_;
  std::shared_ptr<Node> root_;
  int keyLen_ = 0;
  bool character_ = true;
};

std::string numericKey(double v);
double parseNumber(const char* p, size_t n);  // leading number after blanks; 0 when none
long julianDay(const char* yyyymmdd);          // 0 for a blank or invalid date

}  // namespace tables
