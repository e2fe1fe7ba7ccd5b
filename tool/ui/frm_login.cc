#include "ui/frm_login.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

#include "app/catalogue.h"
#include "app/tool_settings.h"
#include "app/uiport.h"
#include "ui/ansi.h"
#include "ui/widget_names.h"
#include "ui/zeldb_button.h"

namespace tmx::ui {

frmLogin::frmLogin(tmx::ToolSettings& settings, tmx::UiPort& ui, QWidget* parent)
    : QDialog(parent),
      settings_(settings),
      ui_(ui),
      user_(new QLineEdit(this)),
      password_(new QLineEdit(this)) {
  setObjectName(QStringLiteral("frmLogin"));
  setWindowTitle(QStringLiteral("Login"));
  user_->setObjectName(QStringLiteral("txtUserName"));
  password_->setObjectName(QStringLiteral("txtPassword"));
  password_->setEchoMode(QLineEdit::Password);
  password_->setStyleSheet(
      QStringLiteral("lineedit-password-character: 42;"));  // "*" per character
  auto* grid = new QGridLayout(this);
  auto* userLabel = new QLabel(QStringLiteral("&User Name:"), this);
  auto* passwordLabel = new QLabel(QStringLiteral("&Password:"), this);
  userLabel->setObjectName(elementName("lblLabels", 0));
  passwordLabel->setObjectName(elementName("lblLabels", 1));
  userLabel->setBuddy(user_);
  passwordLabel->setBuddy(password_);
  grid->addWidget(userLabel, 0, 0);
  grid->addWidget(user_, 0, 1);
  grid->addWidget(passwordLabel, 1, 0);
  grid->addWidget(password_, 1, 1);
  auto* buttons = new QHBoxLayout;
  auto* ok = new ZelDBButton(QStringLiteral("cmdOK"), this);
  auto* cancel = new ZelDBButton(QStringLiteral("cmdCancel"), this);
  ok->setText(QStringLiteral("OK"));
  cancel->setText(QStringLiteral("Cancel"));
  ok->setDefault(true);
  buttons->addStretch(1);
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  grid->addLayout(buttons, 2, 0, 1, 2);
  grid->setColumnMinimumWidth(1, 220);
  connect(ok, &QPushButton::clicked, this, &frmLogin::onOk);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  setTabOrder(user_, password_);
  setTabOrder(password_, ok);
  setTabOrder(ok, cancel);
}

bool frmLogin::loginAccepted() const { return settings_.loginAccepted; }

void frmLogin::showEvent(QShowEvent* event) {
  user_->setText(fromAnsi(settings_.adminName));
  password_->setFocus(Qt::OtherFocusReason);
  QDialog::showEvent(event);
}

void frmLogin::onOk() {
  if (tmx::TryLogin(settings_, toAnsi(password_->text()))) {
    accept();
    return;
  }
  const tmx::MessageCatalogue& texts = tmx::Catalogue();
  ui_.message(texts.text(tmx::entry::InvalidPassword), texts.text(tmx::entry::LoginTitle));
  password_->setFocus(Qt::OtherFocusReason);
  password_->selectAll();
}

}  // namespace tmx::ui
