#include "ui/run_window.h"

#include <QApplication>
#include <QMessageBox>
#include <string>
#include <vector>

#include "app/catalogue.h"
#include "app/program_folder.h"
#include "app/tool_settings.h"
#include "ui/form1.h"

namespace tmx::ui {

int runWindow(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QString::fromLatin1(tmx::kApplicationTitle));
  // No display name: Qt would append it to every window title ("... — Tally-Mater").
  if (tmx::ProgramFolder.empty()) tmx::ProgramFolder = tmx::ResolveProgramFolder("");
  std::vector<std::string> problems;
  if (!tmx::PrepareProgramFolder(tmx::ProgramFolder, tmx::InstalledReferenceFolder(), &problems)) {
    QString text = QStringLiteral("The data folder %1 cannot be used:")
                       .arg(QString::fromStdString(tmx::ProgramFolder));
    for (const std::string& p : problems) text += QLatin1Char('\n') + QString::fromStdString(p);
    QMessageBox::critical(nullptr, QString::fromLatin1(tmx::kTallyMaterTitle), text);
    return 1;
  }
  Form1 window;
  // A cancelled login ends quietly; a start-up that failed after it (the table engine) said why.
  if (!window.startUp()) return tmx::Settings().loginAccepted ? 1 : 0;
  window.show();
  return app.exec();
}

}  // namespace tmx::ui
