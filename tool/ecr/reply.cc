#include "ecr/reply.h"

#include <cmath>

#include "app/tool_settings.h"
#include "ecr/commands.h"

namespace tmx::ecr {

void ReplyFields::Split(std::string_view reply) {
  size_t field = 1;
  if (field < fields_.size()) fields_[field].clear();
  for (char c : reply) {
    if (c == '\0') continue;
    if (c == '/') {
      ++field;
      if (field < fields_.size()) fields_[field].clear();
    } else if (field < fields_.size()) {
      fields_[field] += c;
    }
  }
  reached_ = static_cast<int>(field);
}

const std::string& ReplyFields::operator[](int n) const {
  static const std::string empty;
  return n >= 0 && n < static_cast<int>(fields_.size()) ? fields_[n] : empty;
}

std::optional<int16_t> InfoNumber(std::string_view field) {
  double v = RoundHalfEven(LeadingNumber(Trim(field)));
  if (!(v >= INT16_MIN && v <= INT16_MAX)) return std::nullopt;
  return static_cast<int16_t>(v);
}

bool ParseEcrInfo(std::string_view reply, EcrInfo& info) {
  info = EcrInfo{};
  ReplyFields f(kInfoLastField);
  f.Split(reply);
  EcrInfo parsed;
  parsed.text1 = f[1];
  parsed.text2 = f[2];
  int16_t* into[] = {&parsed.number3, &parsed.itemCount, &parsed.departmentCount,
                     &parsed.number6, &parsed.clerkCount, &parsed.number8,
                     &parsed.number9, &parsed.number10};
  for (int k = 0; k < 8; ++k) {
    std::optional<int16_t> n = InfoNumber(f[3 + k]);
    if (!n) return false;
    *into[k] = *n;
  }
  info = parsed;
  return true;
}

}  // namespace tmx::ecr
