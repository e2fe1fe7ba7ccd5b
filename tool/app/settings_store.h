// The per-user settings store: string values addressed by application, section and key.
//
// Every value the tool keeps lives in one keyed table (kSettingDefs) with its application,
// section, key name and default. On disk each application is a folder and each section an INI
// file: <root>/ZELTRONA/Tallymate.ini and <root>/PbIn/graph.ini, where root is
// $XDG_CONFIG_HOME (else ~/.config). The files and their folders are private to their owner.
//
// Values cross this interface as Windows-1250 bytes, like every text of the tool; the files
// hold UTF-8. The scrambled password ("BIN") is arbitrary bytes and is kept byte for byte.
#pragma once

#include <array>
#include <memory>
#include <string>

#include "app/result.h"

namespace tmx {

enum class SettingKey {
  Port,
  Delimeter,
  Baud,
  PLUasc,
  DPTasc,
  ASCI,
  NAME,
  pwd,
  ScrollM,
  HEAD1,
  HEAD2,
  HEAD3,
  HEAD4,
  HEAD5,
  HEAD6,
  FOOT1,
  FOOT2,
  FOOT3,
  Device1,  // the serial device behind COM1, empty: the environment or the default applies
  Device2,  // the same for COM2
  BIN,      // scrambled administrator password
  Count
};

struct SettingDef {
  SettingKey key;
  const char* application;
  const char* section;
  const char* name;
  const char* defaultValue;  // what the start-up stores when the value is missing; may be ""
};

extern const std::array<SettingDef, static_cast<size_t>(SettingKey::Count)> kSettingDefs;
const SettingDef& Definition(SettingKey key);

class SettingsStore {
 public:
  // The operator's own store under $XDG_CONFIG_HOME (else $HOME/.config).
  SettingsStore();
  // A store rooted at rootFolder (tests use a throw-away folder).
  explicit SettingsStore(const std::string& rootFolder);
  ~SettingsStore();
  SettingsStore(const SettingsStore&) = delete;
  SettingsStore& operator=(const SettingsStore&) = delete;

  // The value, "" when missing.
  std::string get(SettingKey key) const;
  bool contains(SettingKey key) const;
  // Stores and writes the file at once. Fails, naming the file, when it cannot be written.
  Result set(SettingKey key, const std::string& value);

  // Any value by application, section and key.
  std::string get(const std::string& application, const std::string& section,
                  const std::string& key) const;
  Result set(const std::string& application, const std::string& section, const std::string& key,
             const std::string& value);

  const std::string& rootFolder() const { return root_; }
  // The file that holds one application's section.
  std::string filePath(const std::string& application, const std::string& section) const;

 private:
  struct Files;
  std::string root_;
  std::unique_ptr<Files> files_;
};

// $XDG_CONFIG_HOME, else $HOME/.config.
std::string DefaultSettingsRoot();

}  // namespace tmx
