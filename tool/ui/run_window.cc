#include "ui/run_window.h"

#include <QApplication>

#include "ui/form1.h"

namespace tmx::ui {

int runWindow(int argc, char** argv) {
  QApplication app(argc, argv);
  Form1 window;
  window.show();
  return app.exec();
}

}  // namespace tmx::ui
