// frmLogin: the login dialog every start passes through. OK compares the typed password with the
// stored one (TryLogin); a wrong one shows "Invalid Password, try again!" titled "Login" and keeps
// the dialog open. Cancel and the close box leave the login refused.
#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;

namespace tmx {
class UiPort;
struct ToolSettings;
}  // namespace tmx

namespace tmx::ui {

class ZelDBButton;

class frmLogin : public QDialog {
  Q_OBJECT
 public:
  frmLogin(tmx::ToolSettings& settings, tmx::UiPort& ui, QWidget* parent = nullptr);

  bool loginAccepted() const;
  QLineEdit* userName() const { return user_; }
  QLineEdit* password() const { return password_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void onOk();

  tmx::ToolSettings& settings_;
  tmx::UiPort& ui_;
  QLineEdit* user_;
  QLineEdit* password_;
};

}  // namespace tmx::ui
