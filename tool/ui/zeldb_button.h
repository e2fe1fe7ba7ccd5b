// ZelDBButton: the push button of every window and dialog of the tool. Members the tool uses: the
// caption (text, setText), the enabled state and the clicked notification — all QPushButton's.
#pragma once

#include <QPushButton>

namespace tmx::ui {

class ZelDBButton : public QPushButton {
  Q_OBJECT
 public:
  explicit ZelDBButton(const QString& objectName, QWidget* parent = nullptr);
  QSize sizeHint() const override;
};

}  // namespace tmx::ui
