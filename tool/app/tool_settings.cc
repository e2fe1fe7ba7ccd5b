#include "app/tool_settings.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace tmx {

ToolSettings& Settings() {
  static ToolSettings settings;
  return settings;
}

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::string_view TrimSpaces(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

template <typename Int>
std::optional<Int> ToInt(std::string_view text) {
  double v = RoundHalfEven(LeadingNumber(text));
  if (!(v >= static_cast<double>(std::numeric_limits<Int>::min()) &&
        v <= static_cast<double>(std::numeric_limits<Int>::max())))
    return std::nullopt;
  return static_cast<Int>(v);
}

}  // namespace

double LeadingNumber(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  // The number's own characters, checked here so that from_chars sees only a plain number.
  size_t start = i;
  size_t digits = 0;
  while (i < text.size() && IsDigit(text[i])) ++i, ++digits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && IsDigit(text[i])) ++i, ++digits;
  }
  if (digits == 0) return 0.0;
  size_t end = i;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    size_t j = i + 1;
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
    if (j < text.size() && IsDigit(text[j])) {
      while (j < text.size() && IsDigit(text[j])) ++j;
      end = j;
    }
  }
  double v = 0.0;
  auto r = std::from_chars(text.data() + start, text.data() + end, v);
  if (r.ec == std::errc::result_out_of_range)
    v = std::numeric_limits<double>::infinity();
  else if (r.ec != std::errc())
    v = 0.0;
  return negative ? -v : v;
}

double RoundHalfEven(double value) {
  if (!std::isfinite(value)) return value;
  double floor = std::floor(value);
  double diff = value - floor;
  if (diff < 0.5) return floor;
  if (diff > 0.5) return floor + 1.0;
  return std::fmod(floor, 2.0) == 0.0 ? floor : floor + 1.0;
}

std::optional<int16_t> ToInt16(std::string_view text) { return ToInt<int16_t>(text); }
std::optional<int32_t> ToInt32(std::string_view text) { return ToInt<int32_t>(text); }

void ParseColumnMapInto(std::string_view text, int* entries, size_t count) {
  for (size_t k = 0; k < count; ++k) entries[k] = 0;
  if (text.find(',') != std::string_view::npos) {
    size_t k = 0;
    while (k < count) {
      size_t comma = text.find(',');
      std::string_view part = text.substr(0, comma);
      auto v = ToInt<int16_t>(part);
      entries[k++] = v && *v > 0 ? *v : 0;
      if (comma == std::string_view::npos) break;
      text.remove_prefix(comma + 1);
    }
  } else {
    for (size_t k = 0; k < count && k < text.size(); ++k)
      entries[k] = IsDigit(text[k]) ? text[k] - '0' : 0;
  }
  for (size_t k = 0; k < count; ++k)
    if (entries[k] == 0) entries[k] = static_cast<int>(k + 1);
}

std::string FormatColumnMap(const int* entries, size_t count) {
  bool wide = false;
  for (size_t k = 0; k < count; ++k) wide = wide || entries[k] < 0 || entries[k] > 9;
  std::string text;
  for (size_t k = 0; k < count; ++k) {
    if (wide && k > 0) text += ',';
    text += std::to_string(entries[k]);
  }
  return text;
}

void LoadSettings(const SettingsStore& store, ToolSettings& s) {
  s.port = ToInt16(store.get(SettingKey::Port)).value_or(0);
  s.delimiter = ToInt16(store.get(SettingKey::Delimeter)).value_or(0);
  s.baud = ToInt32(store.get(SettingKey::Baud)).value_or(0);
  s.pluAsc = store.get(SettingKey::PLUasc);
  s.dptAsc = store.get(SettingKey::DPTasc);
  s.mappingPrompt = ToInt16(store.get(SettingKey::ASCI)).value_or(0);
  s.adminPassword = store.get(SettingKey::BIN);
  s.adminName = store.get(SettingKey::NAME);
  s.passwordMask = store.get(SettingKey::pwd);
  s.scrollMessage = store.get(SettingKey::ScrollM);
  for (size_t i = 0; i < s.header.size(); ++i)
    s.header[i] = store.get(static_cast<SettingKey>(static_cast<int>(SettingKey::HEAD1) + i));
  for (size_t i = 0; i < s.footer.size(); ++i)
    s.footer[i] = store.get(static_cast<SettingKey>(static_cast<int>(SettingKey::FOOT1) + i));
  s.devices[0] = store.get(SettingKey::Device1);
  s.devices[1] = store.get(SettingKey::Device2);
}

void ApplySettingDefaults(SettingsStore& store, ToolSettings& s) {
  // A default that cannot be stored is used all the same, and stored at a later start.
  if (TrimSpaces(s.pluAsc).empty()) {
    s.pluAsc = Definition(SettingKey::PLUasc).defaultValue;
    (void)store.set(SettingKey::PLUasc, s.pluAsc);
  }
  if (TrimSpaces(s.dptAsc).empty()) {
    s.dptAsc = Definition(SettingKey::DPTasc).defaultValue;
    (void)store.set(SettingKey::DPTasc, s.dptAsc);
  }
  if (s.port == 0) {
    s.port = 1;
    (void)store.set(SettingKey::Port, "1");
  }
  if (s.delimiter == 0) {
    s.delimiter = 1;
    (void)store.set(SettingKey::Delimeter, "1");
  }
  if (s.baud == 0) {
    s.baud = 115200;
    (void)store.set(SettingKey::Baud, "115200");
  }
  if (TrimSpaces(s.scrollMessage).empty()) {
    s.scrollMessage = Definition(SettingKey::ScrollM).defaultValue;
    (void)store.set(SettingKey::ScrollM, s.scrollMessage);
  }
  s.pluColumns = ParseColumnMap<6>(s.pluAsc);
  s.dptColumns = ParseColumnMap<3>(s.dptAsc);
}

namespace {

void KeepFirstFailure(Result& first, Result next) {
  if (first && !next) first = std::move(next);
}

}  // namespace

Result SaveSettings(SettingsStore& store, ToolSettings& s, const SettingsForm& form) {
  Result first;  // the first failure, if any: the later settings are stored all the same
  auto keep = [&first](Result r) { KeepFirstFailure(first, std::move(r)); };
  s.port = form.portOption == 0 ? 1 : 2;
  keep(store.set(SettingKey::Port, std::to_string(s.port)));
  s.delimiter = form.delimiterOption == 0 ? 1 : 2;
  keep(store.set(SettingKey::Delimeter, std::to_string(s.delimiter)));
  keep(store.set(SettingKey::Baud, form.baudText));
  s.baud = ToInt32(form.baudText).value_or(0);
  s.mappingPrompt = form.mappingPrompt ? 1 : 0;
  keep(store.set(SettingKey::ASCI, form.mappingPrompt ? "1" : "0"));
  keep(store.set(SettingKey::BIN, EncodeStoredPassword(form.password, kMasterAccessCode)));
  keep(store.set(SettingKey::NAME, form.adminName));
  s.passwordMask = form.masked ? "*" : "";
  keep(store.set(SettingKey::pwd, s.passwordMask));
  s.adminPassword = store.get(SettingKey::BIN);
  return first;
}

void ShowSettings(const ToolSettings& s, SettingsForm& form) {
  form.portOption = s.port == 1 ? 0 : 1;
  form.delimiterOption = s.delimiter == 1 ? 0 : 1;
  form.baudText = std::to_string(s.baud);
}

Result StoreAtShutdown(SettingsStore& store, const ToolSettings& s) {
  Result first = store.set(SettingKey::ScrollM, s.scrollMessage);
  auto keep = [&first](Result r) { KeepFirstFailure(first, std::move(r)); };
  for (size_t i = 0; i < s.header.size(); ++i)
    keep(store.set(static_cast<SettingKey>(static_cast<int>(SettingKey::HEAD1) + i), s.header[i]));
  for (size_t i = 0; i < s.footer.size(); ++i)
    keep(store.set(static_cast<SettingKey>(static_cast<int>(SettingKey::FOOT1) + i), s.footer[i]));
  return first;
}

std::string EncodeStoredPassword(std::string_view text, std::string_view key) {
  if (key.empty()) return std::string(text);
  std::string out;
  out.reserve(text.size() * 2);
  size_t k = 0;
  for (char c : text) {
    k = k + 1 > key.size() ? 1 : k + 1;
    int r = static_cast<unsigned char>(c) + static_cast<unsigned char>(key[k - 1]);
    if (r > 255) r -= 255;
    out += static_cast<char>(r);
    out += static_cast<char>(static_cast<int>(RoundHalfEven(r / 2.0)));
  }
  return out;
}

std::string DecodeStoredPassword(std::string_view text, std::string_view key) {
  if (key.empty()) return std::string(text);
  std::string out;
  out.reserve(text.size() / 2 + 1);
  size_t k = 0;
  for (size_t i = 0; i < text.size(); i += 2) {
    k = k + 1 > key.size() ? 1 : k + 1;
    int r = static_cast<unsigned char>(text[i]) - static_cast<unsigned char>(key[k - 1]);
    if (r < 0) r += 255;
    out += static_cast<char>(r);
  }
  return out;
}

bool TryLogin(ToolSettings& s, std::string_view typed) {
  std::string stored = DecodeStoredPassword(s.adminPassword, kMasterAccessCode);
  std::string asStored =
      DecodeStoredPassword(EncodeStoredPassword(typed, kMasterAccessCode), kMasterAccessCode);
  if (stored != asStored) return false;
  s.loginAccepted = true;
  s.adminPassword = std::string(typed);
  return true;
}

bool HasAdminPassword(const ToolSettings& s) { return !s.adminPassword.empty(); }

}  // namespace tmx
