#include "ui/settings_page.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>
#include <string>
#include <vector>

#include "app/catalogue.h"
#include "app/settings_store.h"
#include "app/tool_settings.h"
#include "app/uiport.h"
#include "ecr/port_diagnosis.h"
#include "ecr/serial_devices.h"
#include "ui/ansi.h"
#include "ui/widget_names.h"
#include "ui/zeldb_button.h"

namespace tmx::ui {

namespace {

// The device the link library opens for COMn when none is stored.
QString deviceBehind(int port) {
  const QByteArray env = qgetenv(QStringLiteral("TILLWIRE_COM%1").arg(port).toLatin1().constData());
  return env.isEmpty() ? QStringLiteral("/dev/ttyS%1").arg(port - 1) : QString::fromLocal8Bit(env);
}

// A password box shows "*" for every character, whatever the style's own mask character.
void maskWithStars(QLineEdit* edit) {
  edit->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));
}

}  // namespace

SettingsPage::SettingsPage(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("SettingsPage"));
  auto* grid = new QGridLayout(this);

  QGroupBox* serial = frame("Frame7", this);
  auto* serialGrid = new QGridLayout(serial);
  for (size_t i = 0; i < 2; ++i) {
    const int n = static_cast<int>(i);
    portOptions_[i] =
        named(new QRadioButton(n == 0 ? QStringLiteral("COM1") : QStringLiteral("COM2"), serial),
              elementName("Option1", n));
    devices_[i] = named(new QComboBox(serial), elementName("DeviceCombo", n));
    devices_[i]->setEditable(true);
    devices_[i]->setMinimumContentsLength(24);
    devices_[i]->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    devices_[i]->setToolTip(
        QStringLiteral("Serial device behind this port (or a register on the network: "
                       "tcp://HOST:PORT, rfc2217://HOST:PORT); empty: the default shown"));
    serialGrid->addWidget(portOptions_[i], n, 0);
    serialGrid->addWidget(devices_[i], n, 1);
  }
  auto* baudLabel =
      named(new QLabel(QStringLiteral("Baud rate"), serial), QStringLiteral("Label3"));
  baud_ = named(new QComboBox(serial), QStringLiteral("Combo3"));
  baud_->setEditable(true);
  baud_->setInsertPolicy(QComboBox::NoInsert);
  for (const char* rate : {"9600", "19200", "38400", "57600", "115200"})
    baud_->addItem(QString::fromLatin1(rate));
  baudLabel->setBuddy(baud_);
  serialGrid->addWidget(baudLabel, 2, 0);
  serialGrid->addWidget(baud_, 2, 1);
  serialGrid->setColumnStretch(1, 1);
  listDevices();

  QGroupBox* access = frame("Frame11", this);
  auto* accessGrid = new QGridLayout(access);
  auto* nameLabel =
      named(new QLabel(QStringLiteral("Administrator Name"), access), QStringLiteral("Label5"));
  auto* passwordLabel =
      named(new QLabel(QStringLiteral("Password"), access), QStringLiteral("Label6"));
  adminName_ = named(new QLineEdit(access), QStringLiteral("Text2"));
  password_ = named(new QLineEdit(access), QStringLiteral("Text3"));
  mask_ = named(new QCheckBox(QStringLiteral("*"), access), QStringLiteral("Check5"));
  nameLabel->setBuddy(adminName_);
  passwordLabel->setBuddy(password_);
  accessGrid->addWidget(nameLabel, 0, 0);
  accessGrid->addWidget(adminName_, 0, 1, 1, 2);
  accessGrid->addWidget(passwordLabel, 1, 0);
  accessGrid->addWidget(password_, 1, 1);
  accessGrid->addWidget(mask_, 1, 2);
  accessGrid->setColumnStretch(1, 1);
  maskWithStars(password_);
  connect(mask_, &QCheckBox::toggled, this, [this](bool on) {
    password_->setEchoMode(on ? QLineEdit::Password : QLineEdit::Normal);
  });

  QGroupBox* files = frame("Frame8", this);
  auto* filesColumn = new QVBoxLayout(files);
  for (size_t i = 0; i < 2; ++i) {
    delimiterOptions_[i] =
        named(new QRadioButton(files), elementName("Option2", static_cast<int>(i)));
    filesColumn->addWidget(delimiterOptions_[i]);
  }
  mappingPrompt_ = named(new QCheckBox(files), QStringLiteral("Check4"));
  filesColumn->addWidget(mappingPrompt_);
  connect(mappingPrompt_, &QCheckBox::clicked, this,
          [](bool on) { tmx::Settings().mappingPrompt = on ? 1 : 0; });

  QGroupBox* clients = frame("Frame13", this);
  auto* clientsColumn = new QVBoxLayout(clients);
  saveClient_ = new ZelDBButton(QStringLiteral("ZelDBButton13"), clients);
  loadClient_ = new ZelDBButton(QStringLiteral("ZelDBButton14"), clients);
  clientsColumn->addWidget(saveClient_);
  clientsColumn->addWidget(loadClient_);
  clientsColumn->addStretch(1);

  save_ = new ZelDBButton(QStringLiteral("ZelDBButton6"), this);
  pack_ = new ZelDBButton(QStringLiteral("ZelDBButton9"), this);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(save_);
  buttons->addWidget(pack_);
  buttons->addStretch(1);

  grid->addWidget(serial, 0, 0);
  grid->addWidget(access, 0, 1);
  grid->addWidget(files, 1, 0);
  grid->addWidget(clients, 1, 1);
  grid->addLayout(buttons, 2, 0, 1, 2);
  grid->setRowStretch(3, 1);
  grid->setColumnStretch(0, 1);
  grid->setColumnStretch(1, 1);
}

// Every serial device of the computer with its driver, USB maker and model and latency timer;
// a USB adapter is offered under its stable /dev/serial/by-id name.
void SettingsPage::listDevices() {
  const std::vector<tmx::ecr::SerialDevice> found = tmx::ecr::ListSerialDevices();
  for (int port = 0; port < 2; ++port) {
    QComboBox* combo = devices_[static_cast<size_t>(port)];
    combo->clear();
    combo->addItem(QString(), QString());
    for (const tmx::ecr::SerialDevice& d : found) {
      const QString path = QString::fromStdString(d.path);
      const QString details = QString::fromStdString(tmx::ecr::DeviceDetails(d));
      if (d.stableName.empty())
        combo->addItem(QStringLiteral("%1  (%2)").arg(path, details), path);
      else
        combo->addItem(
            QStringLiteral("%1  (%2: %3)").arg(QString::fromStdString(d.stableName), path, details),
            QString::fromStdString(d.stableName));
    }
    combo->lineEdit()->setPlaceholderText(deviceBehind(port + 1));
  }
}

void SettingsPage::show(const tmx::ToolSettings& s, bool all) {
  tmx::SettingsForm form;
  tmx::ShowSettings(s, form);
  portOptions_[form.portOption == 0 ? 0 : 1]->setChecked(true);
  delimiterOptions_[form.delimiterOption == 0 ? 0 : 1]->setChecked(true);
  baud_->setEditText(fromAnsi(form.baudText));
  if (!all) return;
  adminName_->setText(fromAnsi(s.adminName));
  password_->setText(fromAnsi(s.adminPassword));
  for (size_t i = 0; i < 2; ++i) {
    const QString device = QString::fromStdString(s.devices[i]);
    devices_[i]->setCurrentIndex(0);
    if (device.isEmpty()) continue;
    const int at = devices_[i]->findData(device);
    if (at >= 0)
      devices_[i]->setCurrentIndex(at);
    else
      devices_[i]->setEditText(device);
  }
}

void SettingsPage::setPasswordMasked(bool masked) {
  mask_->setChecked(masked);
  password_->setEchoMode(masked ? QLineEdit::Password : QLineEdit::Normal);
}

QString SettingsPage::deviceText(int port) const {
  QComboBox* combo = devices_[static_cast<size_t>(port)];
  // An entry of the list stands for its device; anything else is the typed text.
  const QString device =
      combo->currentIndex() >= 0 && combo->currentText() == combo->itemText(combo->currentIndex())
          ? combo->currentData().toString()
          : combo->currentText();
  return device.trimmed();
}

bool SettingsPage::devicesAcceptable(tmx::UiPort& ui) {
  for (int i = 0; i < 2; ++i) {
    const QString device = deviceText(i);
    bool missing = false;
    const std::string bad = tmx::ecr::CheckDeviceToStore(device.toStdString(), &missing);
    const QString name = QStringLiteral("COM%1 device \"%2\"").arg(i + 1).arg(device);
    if (!bad.empty()) {
      ui.message(toAnsi(name + QStringLiteral(": ") + QString::fromStdString(bad) +
                        QStringLiteral(
                            ". Choose a device from the list, type a path such as /dev/ttyUSB0 "
                            "or a network register as tcp://HOST:PORT or rfc2217://HOST:PORT, or "
                            "leave it empty for the default. Nothing was saved.")),
                 "Save settings");
      devices_[static_cast<size_t>(i)]->setFocus();
      return false;
    }
    if (missing &&
        !ui.ask(toAnsi(name + QStringLiteral(" does not exist now (an adapter that is not plugged "
                                             "in?). Save it anyway?")),
                "Save settings"))
      return false;
  }
  return true;
}

bool SettingsPage::save(tmx::SettingsStore& store, tmx::ToolSettings& s, tmx::UiPort& ui) {
  // A device that cannot name a port is refused before anything is stored.
  if (!devicesAcceptable(ui)) return false;
  tmx::SettingsForm form;
  form.portOption = portOptions_[1]->isChecked() ? 1 : 0;
  form.delimiterOption = delimiterOptions_[1]->isChecked() ? 1 : 0;
  form.baudText = toAnsi(baud_->currentText());
  form.mappingPrompt = mappingPrompt_->isChecked();
  form.adminName = toAnsi(adminName_->text());
  form.password = toAnsi(password_->text());
  form.masked = mask_->isChecked();
  tmx::Result stored = tmx::SaveSettings(store, s, form);
  for (size_t i = 0; i < 2; ++i) {
    const std::string device = deviceText(static_cast<int>(i)).toStdString();
    s.devices[i] = device;
    tmx::Result set =
        store.set(i == 0 ? tmx::SettingKey::Device1 : tmx::SettingKey::Device2, device);
    if (stored && !set) stored = std::move(set);
  }
  if (!stored) ui.message(stored.message(), tmx::kTallyMaterTitle);  // Windows-1250
  return stored.ok();
}

}  // namespace tmx::ui
