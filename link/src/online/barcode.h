// Barcode recognition for the item look-up: which kind of code a till scanned, which key finds
// its item and which price it carries.
//
// A scanned code is read by character position (counted from 0):
//
//   POSITION  LENGTH  PART
//   0         2       prefix: its value selects a price or a weight barcode
//   2         5       short key: the item part of a price or weight barcode
//   0         7       long key: prefix and item part, when the prefix identifies the item
//   7         5       amount: the price (or the weight in grams) embedded in the code
//
// Characters past the end of the code are left out of every part.
//
// Kinds: 0 an ordinary code, 1 a price barcode, 2 a weight barcode; plus 100 when the prefix is
// part of the item code (include-identifier) and plus 4 when the amount carries two decimals
// (include-check-digit): 0, 1, 2, 4, 5, 6, 100, 101, 102, 104, 105, 106.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace tw::online {

inline constexpr int kPrefixCount = 16;
inline constexpr int kCodeMax = 31;  // longer codes are cut

// The value of the leading decimal number of a text, as C's atoi reads it (leading white space
// and a sign allowed); 0 when there is none. Never overflows.
long leadingInt(std::string_view text);
// The leading floating-point number of a text, read like a C literal in the "C" locale whatever
// locale the host has set; 0 when there is none.
double leadingDouble(std::string_view text);
// The text without leading and trailing white space.
std::string_view trimSpace(std::string_view text);

// Registered barcode prefixes: two tables of 16 two-digit prefixes, price and weight.
// An entry holds a prefix 10..99, or nothing: an empty entry and a rejected prefix match no code,
// so ordinary item codes that begin with "00" or with blanks are never taken for barcodes.
class PrefixTable {
 public:
  PrefixTable() { values_.fill(kNone); }
  // Stores the prefix when the text's leading value lies in 10..99, else clears the entry.
  // Returns false (and changes nothing) when the index is outside 0..15.
  bool set(int index, const char* text);
  bool matches(long value) const;
  long entry(int index) const { return values_[static_cast<size_t>(index)]; }  // -1: none

 private:
  static constexpr long kNone = -1;
  std::array<long, kPrefixCount> values_;
};

struct CodeParts {
  std::string prefix, shortKey, longKey, amount;
};
CodeParts splitCode(std::string_view code);

// 0, 1 or 2 from the prefix; the flags add 100 and 4.
int barcodeKind(const CodeParts& parts, const PrefixTable& price, const PrefixTable& weight,
                bool includeId, bool includeCheckDigit);

// The key the tag is searched with for a kind: the trimmed code, the short key or the long key.
std::string seekKey(int kind, const CodeParts& parts, std::string_view code);

// The price an item is sold at: for ordinary codes the markup price when positive, else the
// unit price; for price barcodes the embedded amount (in cents with include-check-digit); for
// weight barcodes the embedded grams times the price per kilogram.
double priceFor(int kind, const CodeParts& parts, double unitPrice, double markup);

}  // namespace tw::online
