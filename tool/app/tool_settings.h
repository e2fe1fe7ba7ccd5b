// ToolSettings: the in-memory copy of the settings, how it is loaded, defaulted and saved, the
// scrambling of the stored administrator password and the login decision.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/settings_store.h"

namespace tmx {

// The master access code: the key of the stored password's scrambling.
inline constexpr char kMasterAccessCode[] = "5221YSCGUYF8666";

struct ToolSettings {
  int16_t port = 0;       // 1 COM1, 2 COM2 (a hand-edited value is used as it stands)
  int16_t delimiter = 0;  // 1 space, 2 comma
  int32_t baud = 0;
  std::string pluAsc;  // column orders as stored
  std::string dptAsc;
  std::array<int, 6> pluColumns{1, 2, 3, 4, 5, 6};  // PluColumns(1..6)
  std::array<int, 3> dptColumns{1, 2, 3};           // DptColumns(1..3)
  int16_t mappingPrompt = 0;  // the ASCI flag: 1 shows the column-mapping dialog at next import
  std::string adminName;
  // The current administrator password: scrambled as read from "BIN" until the login, as typed
  // after a successful login, scrambled again after SaveSettings. Only its emptiness matters to
  // the guards of the window.
  std::string adminPassword;
  std::string passwordMask;  // "pwd": "*" or ""
  std::string scrollMessage;
  std::array<std::string, 6> header;   // HEAD1-HEAD6
  std::array<std::string, 3> footer;   // FOOT1-FOOT3
  std::array<std::string, 2> devices;  // Device1, Device2: "" when none stored
  bool loginAccepted = false;
};

// The process-wide copy.
ToolSettings& Settings();

// Leading number of a text as the settings read it: blanks skipped, optional sign, digits,
// optional fraction and exponent; 0 when the text does not start with a number.
double LeadingNumber(std::string_view text);
// Round halves to the even neighbour.
double RoundHalfEven(double value);
// The leading number rounded half-even, when it fits; nullopt when it does not fit the width
// (the caller treats that like a missing key).
std::optional<int16_t> ToInt16(std::string_view text);
std::optional<int32_t> ToInt32(std::string_view text);

// A column map from its stored text: entry k is the value of character k (0 when missing or not
// a digit), and an entry of 0 becomes k. A text holding commas is read as comma-separated
// numbers instead, so that entries of 10 and more survive a restart.
void ParseColumnMapInto(std::string_view text, int* entries, size_t count);
template <size_t N>
std::array<int, N> ParseColumnMap(std::string_view text) {
  std::array<int, N> map{};
  ParseColumnMapInto(text, map.data(), N);
  return map;
}
// The stored text of a column map: the digits joined ("312"), or comma-separated when an entry
// has more than one digit.
std::string FormatColumnMap(const int* entries, size_t count);

// Start-up steps 1-3: reads every key into s (port, delimiter, baud, column orders, ASCI, the
// scrambled password, name, mask, scrolling message, header and footer lines, devices).
void LoadSettings(const SettingsStore& store, ToolSettings& s);
// Start-up steps 5-9, after the login: stores the defaults of missing column orders, port,
// delimiter, baud and scrolling message, and builds the column maps.
void ApplySettingDefaults(SettingsStore& store, ToolSettings& s);

// What the Settings tab holds. SaveSettings stores it; ShowSettings fills its port, delimiter
// and baud from memory.
struct SettingsForm {
  int portOption = 0;          // Option1 element: 0 COM1, 1 COM2
  int delimiterOption = 0;     // Option2 element: 0 space, 1 comma
  std::string baudText;        // Combo3
  bool mappingPrompt = false;  // Check4
  std::string adminName;       // Text2
  std::string password;        // Text3, as typed
  bool masked = true;          // Text3 masks with "*"
};
// The "Save settings" button, in its order. Returns false when the store could not be written.
Result SaveSettings(SettingsStore& store, ToolSettings& s, const SettingsForm& form);
void ShowSettings(const ToolSettings& s, SettingsForm& form);
// At shutdown: stores ScrollM, HEAD1-HEAD6 and FOOT1-FOOT3 from s.
Result StoreAtShutdown(SettingsStore& store, const ToolSettings& s);

std::string EncodeStoredPassword(std::string_view text, std::string_view key);
std::string DecodeStoredPassword(std::string_view text, std::string_view key);

// The login's OK: accepts when the typed password equals the decoded stored one (case matters,
// the user name does not). On success sets loginAccepted and keeps the typed password as the
// current one. A typed character of code 255 is stored as code 0 by the scrambling, so the
// comparison is made after the same round trip and such a password still logs in.
bool TryLogin(ToolSettings& s, std::string_view typed);
// Whether an administrator password is stored (the guards ask only this).
bool HasAdminPassword(const ToolSettings& s);

}  // namespace tmx
