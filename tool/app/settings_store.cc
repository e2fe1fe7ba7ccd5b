#include "app/settings_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QSettings>
#include <QStringList>
#include <cstdlib>
#include <map>

#include "app/codepage.h"
#include "app/program_folder.h"

namespace tmx {

const std::array<SettingDef, static_cast<size_t>(SettingKey::Count)> kSettingDefs = {{
    {SettingKey::Port, "ZELTRONA", "Tallymate", "Port", "1"},
    {SettingKey::Delimeter, "ZELTRONA", "Tallymate", "Delimeter", "1"},
    {SettingKey::Baud, "ZELTRONA", "Tallymate", "Baud", "115200"},
    {SettingKey::PLUasc, "ZELTRONA", "Tallymate", "PLUasc", "12345"},
    {SettingKey::DPTasc, "ZELTRONA", "Tallymate", "DPTasc", "123"},
    {SettingKey::ASCI, "ZELTRONA", "Tallymate", "ASCI", ""},
    {SettingKey::NAME, "ZELTRONA", "Tallymate", "NAME", ""},
    {SettingKey::pwd, "ZELTRONA", "Tallymate", "pwd", ""},
    {SettingKey::ScrollM, "ZELTRONA", "Tallymate", "ScrollM", "Scrolling Message"},
    {SettingKey::HEAD1, "ZELTRONA", "Tallymate", "HEAD1", ""},
    {SettingKey::HEAD2, "ZELTRONA", "Tallymate", "HEAD2", ""},
    {SettingKey::HEAD3, "ZELTRONA", "Tallymate", "HEAD3", ""},
    {SettingKey::HEAD4, "ZELTRONA", "Tallymate", "HEAD4", ""},
    {SettingKey::HEAD5, "ZELTRONA", "Tallymate", "HEAD5", ""},
    {SettingKey::HEAD6, "ZELTRONA", "Tallymate", "HEAD6", ""},
    {SettingKey::FOOT1, "ZELTRONA", "Tallymate", "FOOT1", ""},
    {SettingKey::FOOT2, "ZELTRONA", "Tallymate", "FOOT2", ""},
    {SettingKey::FOOT3, "ZELTRONA", "Tallymate", "FOOT3", ""},
    {SettingKey::Device1, "ZELTRONA", "Tallymate", "Device1", ""},
    {SettingKey::Device2, "ZELTRONA", "Tallymate", "Device2", ""},
    {SettingKey::BIN, "PbIn", "graph", "BIN", ""},
}};

const SettingDef& Definition(SettingKey key) { return kSettingDefs[static_cast<size_t>(key)]; }

std::string DefaultSettingsRoot() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg && xdg[0] == '/') return WithSlash(xdg);
  const char* home = std::getenv("HOME");
  return WithSlash(home ? home : ".") + ".config/";
}

namespace {

// The scrambled password holds any byte 0-255: it is kept as one character per byte.
bool IsRawBytes(const std::string& application, const std::string& section,
                const std::string& key) {
  return application == "PbIn" && section == "graph" && key == "BIN";
}

QString ToQt(const std::string& value, bool raw) {
  if (raw) return QString::fromLatin1(value.data(), static_cast<qsizetype>(value.size()));
  return QString::fromStdString(Cp1250ToUtf8(value));
}

std::string FromQt(const QVariant& v, bool raw) {
  // A hand-edited INI value with a comma reads as a list; join it back.
  QString s = v.typeId() == QMetaType::QStringList ? v.toStringList().join(", ") : v.toString();
  if (raw) {
    QByteArray b = s.toLatin1();
    return std::string(b.constData(), static_cast<size_t>(b.size()));
  }
  return Utf8ToCp1250(s.toStdString());
}

}  // namespace

struct SettingsStore::Files {
  std::map<std::string, std::unique_ptr<QSettings>> open;
};

SettingsStore::SettingsStore() : SettingsStore(DefaultSettingsRoot()) {}

SettingsStore::SettingsStore(const std::string& rootFolder)
    : root_(WithSlash(rootFolder)), files_(std::make_unique<Files>()) {}

SettingsStore::~SettingsStore() = default;

std::string SettingsStore::filePath(const std::string& application,
                                    const std::string& section) const {
  return root_ + application + "/" + section + ".ini";
}

std::string SettingsStore::get(SettingKey key) const {
  const SettingDef& d = Definition(key);
  return get(d.application, d.section, d.name);
}

bool SettingsStore::contains(SettingKey key) const {
  const SettingDef& d = Definition(key);
  std::string path = filePath(d.application, d.section);
  if (!FileExists(path)) return false;
  QSettings s(QString::fromStdString(path), QSettings::IniFormat);
  return s.contains(QString::fromLatin1(d.name));
}

Result SettingsStore::set(SettingKey key, const std::string& value) {
  const SettingDef& d = Definition(key);
  return set(d.application, d.section, d.name, value);
}

std::string SettingsStore::get(const std::string& application, const std::string& section,
                               const std::string& key) const {
  std::string path = filePath(application, section);
  auto it = files_->open.find(path);
  if (it == files_->open.end()) {
    if (!FileExists(path)) return "";
    QSettings s(QString::fromStdString(path), QSettings::IniFormat);
    return FromQt(s.value(QString::fromStdString(key)), IsRawBytes(application, section, key));
  }
  return FromQt(it->second->value(QString::fromStdString(key)),
                IsRawBytes(application, section, key));
}

Result SettingsStore::set(const std::string& application, const std::string& section,
                          const std::string& key, const std::string& value) {
  std::string path = filePath(application, section);
  auto it = files_->open.find(path);
  if (it == files_->open.end()) {
    // The folder and the file are the owner's alone from the start; the writes that follow
    // replace the file and keep its mode.
    std::string folder = root_ + application;
    bool fresh = !IsDirectory(folder);
    if (Result made = MakeDirectories(folder); !made) return made;
    if (fresh) chmod(folder.c_str(), 0700);
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0) close(fd);
    chmod(path.c_str(), 0600);
    it = files_->open
             .emplace(path, std::make_unique<QSettings>(QString::fromStdString(path),
                                                        QSettings::IniFormat))
             .first;
  }
  QSettings& s = *it->second;
  s.setValue(QString::fromStdString(key), ToQt(value, IsRawBytes(application, section, key)));
  s.sync();
  chmod(path.c_str(), 0600);
  if (s.status() != QSettings::NoError)
    return Result::Failure(Utf8ToCp1250(path + ": the settings cannot be written"));
  return Result::Ok();
}

}  // namespace tmx
