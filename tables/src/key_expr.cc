#include "key_expr.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "error.h"

namespace tables {

struct KeyExpr::Node {
  enum Kind { Field, Upper, LTrim, RTrim, AllTrim, Str } kind = Field;
  const DbfField* field = nullptr;  // Field, Str
  std::shared_ptr<Node> arg;
  int width = 10, dec = 0;  // Str
  int len = 0;              // result width
  bool character = true;
};

namespace {

class Parser {
 public:
  Parser(const std::string& t, const std::vector<DbfField>& f) : text_(t), fields_(f) {}

  std::shared_ptr<KeyExpr::Node> parseAll() {
    auto n = expr();
    skip();
    if (pos_ != text_.size()) bad();
    return n;
  }

 private:
  [[noreturn]] void bad() { fail(kErrExpression, text_); }
  void skip() {
    while (pos_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[pos_]))) ++pos_;
  }
  std::string word() {
    skip();
    size_t b = pos_;
    while (pos_ < text_.size() &&
           (std::isalnum(static_cast<unsigned char>(text_[pos_])) || text_[pos_] == '_'))
      ++pos_;
    std::string w = text_.substr(b, pos_ - b);
    for (char& c : w) c = char(std::toupper(static_cast<unsigned char>(c)));
    return w;
  }
  bool take(char c) {
    skip();
    if (pos_ < text_.size() && text_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }
  int number() {
    std::string w = word();
    if (w.empty() || w.size() > 3 || w.find_first_not_of("0123456789") != std::string::npos) bad();
    return std::atoi(w.c_str());
  }
  const DbfField* field(const std::string& name) {
    for (auto& f : fields_)
      if (f.name == name) return &f;
    fail(kErrExpression, text_, "no field " + name);
  }

  std::shared_ptr<KeyExpr::Node> expr() {
    if (++depth_ > 16) bad();
    auto n = std::make_shared<KeyExpr::Node>();
    std::string w = word();
    if (w.empty()) bad();
    if (!take('(')) {
      n->kind = KeyExpr::Node::Field;
      n->field = field(w);
      n->len = n->field->len;
      n->character = n->field->type != 'N' && n->field->type != 'F' && n->field->type != 'D';
      if (!n->character) n->len = 8;
      --depth_;
      return n;
    }
    if (w == "STR") {
      n->kind = KeyExpr::Node::Str;
      n->field = field(word());
      if (take(',')) {
        n->width = number();
        if (take(',')) n->dec = number();
      }
      if (n->width < 1 || n->width > 20 || n->dec < 0 || n->dec >= n->width) bad();
      n->len = n->width;
    } else {
      if (w == "UPPER") n->kind = KeyExpr::Node::Upper;
      else if (w == "LTRIM") n->kind = KeyExpr::Node::LTrim;
      else if (w == "RTRIM" || w == "TRIM") n->kind = KeyExpr::Node::RTrim;
      else if (w == "ALLTRIM") n->kind = KeyExpr::Node::AllTrim;
      else bad();
      n->arg = expr();
      if (!n->arg->character) bad();
      n->len = n->arg->len;
    }
    if (!take(')')) bad();
    --depth_;
    return n;
  }

  const std::string& text_;
  const std::vector<DbfField>& fields_;
  size_t pos_ = 0;
  int depth_ = 0;
};

std::string eval(const KeyExpr::Node& n, const char* rec) {
  switch (n.kind) {
    case KeyExpr::Node::Field: {
      const char* p = rec + n.field->offset;
      if (n.character) return std::string(p, size_t(n.field->len));
      if (n.field->type == 'D') return numericKey(double(julianDay(p)));
      return numericKey(parseNumber(p, size_t(n.field->len)));
    }
    case KeyExpr::Node::Str: {
      double v = parseNumber(rec + n.field->offset, size_t(n.field->len));
      // Halves round away from zero, as xBase's STR() does (printf would round to even).
      double scale = std::pow(10.0, n.dec);
      v = std::round(v * scale) / scale;
      char buf[64];
      std::snprintf(buf, sizeof buf, "%*.*f", n.width, n.dec, v);
      std::string s(buf);
      if (int(s.size()) > n.width) s.assign(size_t(n.width), '*');
      return s;
    }
    default: break;
  }
  std::string s = eval(*n.arg, rec);
  if (n.kind == KeyExpr::Node::Upper) {
    for (char& c : s)
      if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return s;
  }
  size_t b = 0, e = s.size();
  if (n.kind != KeyExpr::Node::RTrim)
    while (b < e && s[b] == ' ') ++b;
  if (n.kind != KeyExpr::Node::LTrim)
    while (e > b && s[e - 1] == ' ') --e;
  std::string r = s.substr(b, e - b);
  r.resize(size_t(n.len), ' ');
  return r;
}

}  // namespace

KeyExpr KeyExpr::parse(const std::string& text, const std::vector<DbfField>& fields) {
  KeyExpr k;
  k.text_ = text;
  k.root_ = Parser(text, fields).parseAll();
  k.keyLen_ = k.root_->len;
  k.character_ = k.root_->character;
  if (k.keyLen_ < 1 || k.keyLen_ > 240) fail(kErrKeyLength, text);
  return k;
}

std::string KeyExpr::evaluate(const char* record) const {
  std::string s = eval(*root_, record);
  s.resize(size_t(keyLen_), fillByte());
  return s;
}

std::string KeyExpr::seekKey(const std::string& text) const {
  if (character_) return text.size() > size_t(keyLen_) ? text.substr(0, size_t(keyLen_)) : text;
  if (root_->field && root_->field->type == 'D' && text.size() >= 8)
    return numericKey(double(julianDay(text.c_str())));
  return numericKey(parseNumber(text.data(), text.size()));
}

std::string numericKey(double v) {
  if (v == 0) v = 0;  // one key for +0 and -0
  uint64_t bits;
  std::memcpy(&bits, &v, 8);
  if (bits >> 63) bits = ~bits;
  else bits |= uint64_t(1) << 63;
  std::string k(8, '\0');
  for (int i = 0; i < 8; ++i) k[size_t(i)] = char(bits >> (56 - 8 * i));
  return k;
}

double parseNumber(const char* p, size_t n) {
  char buf[64];
  size_t i = 0;
  while (i < n && (p[i] == ' ' || p[i] == '\t')) ++i;
  size_t j = 0;
  while (i < n && j < sizeof buf - 1 && p[i] != '\0') buf[j++] = p[i++];
  buf[j] = '\0';
  for (size_t k = 0; k < j; ++k)
    if (buf[k] == ',') buf[k] = '.';
  char* end = nullptr;
  double v = std::strtod(buf, &end);
  if (end == buf || !std::isfinite(v)) return 0;
  return v;
}

long julianDay(const char* d) {
  for (int i = 0; i < 8; ++i)
    if (d[i] < '0' || d[i] > '9') return 0;
  int y = (d[0] - '0') * 1000 + (d[1] - '0') * 100 + (d[2] - '0') * 10 + (d[3] - '0');
  int m = (d[4] - '0') * 10 + (d[5] - '0');
  int dd = (d[6] - '0') * 10 + (d[7] - '0');
  if (m < 1 || m > 12 || dd < 1 || dd > 31) return 0;
  int a = (14 - m) / 12;
  long yy = y + 4800 - a;
  int mm = m + 12 * a - 3;
  return dd + (153 * mm + 2) / 5 + 365 * yy + yy / 4 - yy / 100 + yy / 400 - 32045;
}

}  // namespace tables
