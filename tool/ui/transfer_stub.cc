// Placeholder pages of tabs 3 and 4 and a plain UiPort, used until the transfer code provides its
// own installTransfers(). The pages carry the line boxes the main window loads and stores.
#include <QFileDialog>
#include <QFormLayout>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>

#include "app/uiport.h"
#include "ui/form1.h"
#include "ui/transfer_seam.h"

namespace tmx::ui {
namespace {

QString fromAnsi(const std::string& s) { return QString::fromLatin1(s.c_str()); }

class PlainUiPort : public tmx::UiPort {
 public:
  explicit PlainUiPort(QWidget* owner) : owner_(owner) {}
  void progressBegin(const std::string&, int32_t) override {}
  void progressStep(int32_t, const std::string&) override {}
  void progressEnd() override {}
  void message(const std::string& text, const std::string& title) override {
    QMessageBox::information(owner_, fromAnsi(title), fromAnsi(text));
  }
  bool ask(const std::string& text, const std::string& title) override {
    return QMessageBox::question(owner_, fromAnsi(title), fromAnsi(text)) == QMessageBox::Yes;
  }
  std::string inputText(const std::string& prompt, const std::string& title) override {
    return QInputDialog::getText(owner_, fromAnsi(title), fromAnsi(prompt)).toLatin1().toStdString();
  }
  std::string chooseClientFolder(const std::string& start) override {
    return QFileDialog::getExistingDirectory(owner_, QString(), QString::fromStdString(start))
        .toStdString();
  }
  std::string chooseFile(tmx::FileMode mode, const std::string& title, const std::string& filter,
                         const std::string& folder) override {
    const QString f = QString::fromStdString(filter), dir = QString::fromStdString(folder);
    const QString path = mode == tmx::FileMode::Open
                             ? QFileDialog::getOpenFileName(owner_, fromAnsi(title), dir, f)
                             : QFileDialog::getSaveFileName(owner_, fromAnsi(title), dir, f);
    return path.toStdString();
  }
  void mapColumns(int, const std::vector<std::string>&) override {}
  void showLog(const std::string&) override {}

 private:
  QWidget* owner_;
};

QWidget* linePage(std::initializer_list<QString> names) {
  auto* page = new QWidget;
  auto* form = new QFormLayout(page);
  for (const QString& name : names) {
    auto* line = new QLineEdit(page);
    line->setObjectName(name);
    form->addRow(name, line);
  }
  return page;
}

}  // namespace

void installTransfers(Form1& form) {
  form.setPage(kTabMessageIcon, linePage({QStringLiteral("Text1")}));
  QWidget* lines = linePage({elementName("Text7", 0), elementName("Text7", 1), elementName("Text7", 2),
                             elementName("Text7", 3), elementName("Text7", 4), elementName("Text7", 5),
                             elementName("Text7", 6), elementName("Text7", 7), elementName("Text7", 8)});
  form.setPage(kTabHeaderFooter, lines);
  form.setUiPort(std::make_unique<PlainUiPort>(&form));
}

}  // namespace tmx::ui
