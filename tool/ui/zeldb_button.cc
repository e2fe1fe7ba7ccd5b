#include "ui/zeldb_button.h"

namespace tmx::ui {

ZelDBButton::ZelDBButton(const QString& objectName, QWidget* parent) : QPushButton(parent) {
  setObjectName(objectName);
}

// Wide enough for a translated caption and a comfortable click target.
QSize ZelDBButton::sizeHint() const {
  QSize s = QPushButton::sizeHint();
  return {std::max(s.width(), 96), std::max(s.height(), 28)};
}

}  // namespace tmx::ui
