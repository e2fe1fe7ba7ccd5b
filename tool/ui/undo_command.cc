#include "ui/undo_command.h"

#include <QStatusBar>

#include "app/uiport.h"
#include "ui/ansi.h"
#include "ui/ecr_includes.h"
#include "ui/form1.h"
#include "ui/table_editor_page.h"
#include "ui/zeldb_button.h"
#include "ui/zeldb_master.h"

namespace tmx::ui {

namespace {

constexpr char kCaption[] = "Undo last import/upload";
constexpr int kStatusMs = 20000;

}  // namespace

UndoCommand::UndoCommand(Form1& form, QWidget* buttonParent)
    : QObject(&form),
      form_(form),
      button_(new ZelDBButton(QStringLiteral("UndoReplace"), buttonParent)) {
  button_->setText(QString::fromLatin1(kCaption));
  button_->setEnabled(false);
  connect(button_, &QPushButton::clicked, this, [this] { run(); });
}

void UndoCommand::begin(const std::string& operation, std::vector<tmx::TableKind> kinds) {
  tmx::ecr::EcrSession* session = form_.session();
  undo_.Prepare(operation, std::move(kinds), session ? &session->records : nullptr);
}

void UndoCommand::end(bool replaced) {
  undo_.Complete(replaced);
  refresh();
  if (replaced && !undo_.empty())
    form_.statusBar()->showMessage(
        QStringLiteral("\"Undo last import/upload\" puts back the tables as they were "
                       "before this %1.")
            .arg(QString::fromStdString(undo_.operation())),
        kStatusMs);
}

void UndoCommand::tableSent(tmx::TableKind kind) {
  undo_.Withdraw(kind);
  refresh();
}

void UndoCommand::refresh() {
  const std::optional<tmx::TableKind> kind = Form1::kindOfTab(form_.currentTab());
  button_->setEnabled(!form_.transferRunning() && kind && undo_.Offers(*kind));
}

void UndoCommand::run() {
  const std::optional<tmx::TableKind> kind = Form1::kindOfTab(form_.currentTab());
  if (!form_.engine() || !kind || !undo_.Offers(*kind) || !form_.settlePendingEdits()) return;
  // Both texts now: the undo is spent once it ran.
  const std::string question = undo_.Question();
  const QString done = QString::fromStdString(undo_.DoneText());
  tmx::UiPort& ui = form_.uiPort();
  if (!ui.ask(toAnsi(QString::fromStdString(question)), kCaption)) return;
  const tmx::Result undone = undo_.Undo([this](tmx::TableKind k) {
    if (TableEditorPage* page = form_.editorPage(k)) page->park();
  });
  // A table put back was read again through the window's tableReplaced; one that stayed closed
  // opens again.
  for (tmx::TableKind k : tmx::kAllTables)
    if (TableEditorPage* page = form_.editorPage(k); page && !page->master()->isOpen())
      form_.tableReplaced(k);
  refresh();
  if (!undone) {
    ui.message(undone.message(), kCaption);  // Windows-1250, as the UiPort takes it
    return;
  }
  form_.statusBar()->showMessage(done, kStatusMs);
}

}  // namespace tmx::ui
