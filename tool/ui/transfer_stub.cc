// Placeholder pages of tabs 3 and 4, used until the transfer code provides its own
// installTransfers(). The pages carry the line boxes the main window loads and stores.
#include <QFormLayout>
#include <QLineEdit>

#include "ui/form1.h"
#include "ui/transfer_seam.h"

namespace tmx::ui {
namespace {

QWidget* linePage(int first, int last, bool message) {
  auto* page = new QWidget;
  auto* form = new QFormLayout(page);
  auto add = [&](const QString& name) {
    auto* line = new QLineEdit(page);
    line->setObjectName(name);
    form->addRow(name, line);
  };
  if (message) add(QStringLiteral("Text1"));
  for (int i = first; i <= last; ++i) add(elementName("Text7", i));
  return page;
}

}  // namespace

void installTransfers(Form1& form) {
  form.setPage(kTabMessageIcon, linePage(0, -1, true));
  form.setPage(kTabHeaderFooter, linePage(0, 8, false));
}

}  // namespace tmx::ui
