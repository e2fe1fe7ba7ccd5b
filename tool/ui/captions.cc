#include "ui/captions.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <cstring>

#include "app/catalogue.h"
#include "ui/ansi.h"
#include "ui/widget_names.h"
#include "ui/zeldb_editbox.h"
#include "ui/zeldb_master.h"

namespace tmx::ui {
namespace {

bool setCaption(QWidget* control, const char* member, const QString& text) {
  if (std::strcmp(member, "Label") == 0) {
    auto* box = qobject_cast<ZelDBEditBox*>(control);
    if (box) box->setCaption(text);
    return box != nullptr;
  }
  if (auto* master = qobject_cast<ZelDBMaster*>(control)) {
    QAbstractButton* target = std::strcmp(member, "DeleteCaption") == 0   ? master->deleteButton()
                              : std::strcmp(member, "SaveCaption") == 0   ? master->saveButton()
                              : std::strcmp(member, "SearchCaption") == 0 ? master->searchButton()
                              : std::strcmp(member, "ListCaption") == 0   ? master->listButton()
                                                                          : nullptr;
    if (target) target->setText(text);
    return target != nullptr;
  }
  if (auto* button = qobject_cast<QAbstractButton*>(control)) {
    button->setText(text);
    return true;
  }
  if (auto* frame = qobject_cast<QGroupBox*>(control)) {
    frame->setTitle(text);
    return true;
  }
  if (auto* label = qobject_cast<QLabel*>(control)) {
    label->setText(text);
    return true;
  }
  return false;
}

}  // namespace

int applyCaptions(QWidget& form, const char* formName) {
  const tmx::MessageCatalogue& catalogue = tmx::Catalogue();
  int applied = 0;
  for (const tmx::CaptionTarget& t : tmx::kCaptionTargets) {
    if (std::strcmp(t.form, formName) != 0) continue;
    const QString text = fromAnsi(catalogue.text(t.entry));
    if (t.control[0] == '\0') {
      form.setWindowTitle(text);
      ++applied;
      continue;
    }
    const QString name =
        t.element < 0 ? QString::fromLatin1(t.control) : elementName(t.control, t.element);
    QWidget* control = form.objectName() == name ? &form : form.findChild<QWidget*>(name);
    if (control && setCaption(control, t.member, text)) ++applied;
  }
  return applied;
}

}  // namespace tmx::ui
