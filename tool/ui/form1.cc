#include "ui/form1.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QScrollArea>
#include <QStatusBar>
#include <QTabWidget>
#include <QVBoxLayout>
#include <array>

#include "app/catalogue.h"
#include "app/program_folder.h"
#include "app/settings_store.h"
#include "app/startup.h"
#include "app/tool_settings.h"
#include "app/uiport.h"
#include "data/table_files.h"
#include "data/table_rewrite.h"
#include "tables/table_store.h"
#include "ui/ansi.h"
#include "ui/captions.h"
#include "ui/dialog4.h"
#include "ui/ecr_includes.h"
#include "ui/forwarding_port.h"
#include "ui/frm_login.h"
#include "ui/qt_uiport.h"
#include "ui/receipt_pages.h"
#include "ui/settings_page.h"
#include "ui/table_commands.h"
#include "ui/table_editor.h"
#include "ui/table_editor_page.h"
#include "ui/transfer_commands.h"
#include "ui/undo_command.h"
#include "ui/widget_names.h"
#include "ui/zeldb_button.h"
#include "ui/zeldb_master.h"

namespace tmx::ui {

namespace {

constexpr char kWindowTitle[] = "tally - mater 2.00";

// A tab's page inside a scroll area: when the window is smaller than the page's layouts can
// shrink to (1024 x 768 with large fonts), the page scrolls instead of cutting off the window's
// right column and its buttons.
QScrollArea* scrollable(QWidget* page) {
  auto* area = new QScrollArea;
  area->setObjectName(page->objectName().isEmpty()
                          ? QStringLiteral("TabScroll")
                          : page->objectName() + QStringLiteral("_scroll"));
  area->setWidgetResizable(true);
  area->setFrameShape(QFrame::NoFrame);
  area->setWidget(page);
  return area;
}

// Unsaved edits are about to be left: Save, Discard or Cancel. The box and its buttons carry
// object names ("PendingEdit", "PendingEdit_Save", ...) for whoever drives the window.
PendingAnswer askAboutPendingEdits(QWidget* parent) {
  QMessageBox box(QMessageBox::Question, QString::fromLatin1(kWindowTitle),
                  QStringLiteral("The record on screen has changes that are not saved."),
                  QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, parent);
  box.setObjectName(QStringLiteral("PendingEdit"));
  box.setInformativeText(
      QStringLiteral("Save them to the table, discard them, or cancel and stay on this record."));
  box.button(QMessageBox::Save)->setObjectName(QStringLiteral("PendingEdit_Save"));
  box.button(QMessageBox::Discard)->setObjectName(QStringLiteral("PendingEdit_Discard"));
  box.button(QMessageBox::Cancel)->setObjectName(QStringLiteral("PendingEdit_Cancel"));
  box.setDefaultButton(QMessageBox::Save);
  box.setEscapeButton(QMessageBox::Cancel);
  box.exec();
  const auto* clicked = box.clickedButton();
  if (clicked == box.button(QMessageBox::Save)) return PendingAnswer::Save;
  if (clicked == box.button(QMessageBox::Discard)) return PendingAnswer::Discard;
  return PendingAnswer::Cancel;
}

// Availability per tab: Export, Import, Download, Upload.
constexpr bool kAvailable[6][4] = {{true, true, true, true},     {true, true, true, true},
                                   {false, false, true, true},   {false, false, true, false},
                                   {false, false, false, false}, {false, false, false, false}};

}  // namespace

// The window's UiPort as others hold it: forwards to the port installed last, so a session or a
// dialog made before setUiPort() never holds a stale reference.
class RelayPort : public ForwardingPort {
 public:
  std::unique_ptr<tmx::UiPort> port;
  tmx::UiPort* target() const override { return port.get(); }
};

struct Form1::Impl {
  Form1* q = nullptr;
  QTabWidget* tabs = nullptr;
  RelayPort relay;
  std::unique_ptr<tmx::SettingsStore> store;
  CODE4 c4{};
  bool engineReady = false;
  std::unique_ptr<tmx::ecr::EcrSession> session;
  bool transferRunning = false;
  bool shutDown = false;
  int lastTab = 0;  // the tab shown before the current one, for a refused tab change
  std::array<TableEditorPage*, 3> editors{};
  MessageIconPage* messageIcon = nullptr;
  HeaderFooterPage* headerFooter = nullptr;
  SettingsPage* settings = nullptr;
  std::array<ZelDBButton*, 5> buttons{};  // by Command
  UndoCommand* undo = nullptr;
  TransferCommands* transfers = nullptr;

  void buildEditorTab(int tab);
  void buildReceiptTabs();
  void buildSettingsTab();
  void buildButtonRow(QWidget* central, QVBoxLayout* column);
  void applyAvailability(int tab);
  void onTabChanged(int tab);
  void saveSettings();
  void openNavigators();
  void shutdown();
  void configureSession();
  ZelDBButton* button(Command c) const { return buttons[static_cast<size_t>(c)]; }
  tmx::MessageCatalogue& texts() const { return tmx::Catalogue(); }
};

void Form1::Impl::buildEditorTab(int tab) {
  auto* page = new TableEditorPage(tab, [this, tab]() -> tmx::ecr::RecordState* {
    return session ? &session->records.of(*Form1::kindOfTab(tab)) : nullptr;
  });
  page->editor()->setPendingQuestion([this] { return askAboutPendingEdits(q); });
  connect(page->editor(), &TableEditor::status, q,
          [this](const QString& text) { q->statusBar()->showMessage(text, 20000); });
  editors[static_cast<size_t>(tab)] = page;
  tabs->addTab(scrollable(page), QString());
}

void Form1::Impl::buildReceiptTabs() {
  // The texts are the session's receipt lines; the pages keep them in step with their boxes.
  messageIcon = new MessageIconPage(session->receipt);
  headerFooter = new HeaderFooterPage(session->receipt);
  // The logo transfer reports its rows and total through the two boxes of the icon page.
  session->iconText = [page = messageIcon](int which, const std::string& text) {
    page->showIconRows(which, fromAnsi(text));
  };
  tabs->addTab(scrollable(messageIcon), QString());
  tabs->addTab(scrollable(headerFooter), QString());
}

void Form1::Impl::buildSettingsTab() {
  settings = new SettingsPage;
  connect(settings->saveButton(), &QPushButton::clicked, q, [this] { saveSettings(); });
  tabs->addTab(scrollable(settings), QString());
}

void Form1::Impl::buildButtonRow(QWidget* central, QVBoxLayout* column) {
  auto* row = new QHBoxLayout;
  auto make = [&](Command c, const char* name) {
    buttons[static_cast<size_t>(c)] = new ZelDBButton(QString::fromLatin1(name), central);
    return buttons[static_cast<size_t>(c)];
  };
  row->addWidget(make(Command::Download, "ZelDBButton1"));
  row->addWidget(make(Command::Upload, "ZelDBButton2"));
  row->addWidget(make(Command::Import, "ZelDBButton5"));
  row->addWidget(make(Command::Export, "ZelDBButton4"));
  undo = new UndoCommand(*q, central);
  row->addWidget(undo->button());
  row->addStretch(1);
  auto* logo =
      named(new QLabel(QStringLiteral("tally - mater"), central), QStringLiteral("Picture4"));
  QFont logoFont = logo->font();
  logoFont.setItalic(true);
  logoFont.setBold(true);
  logo->setFont(logoFont);
  logo->setEnabled(false);
  row->addWidget(logo);
  row->addSpacing(16);
  row->addWidget(make(Command::Exit, "ZelDBButton3"));
  column->addLayout(row);
}

Form1::Form1(QWidget* parent) : QMainWindow(parent), d(std::make_unique<Impl>()) {
  d->q = this;
  d->store = std::make_unique<tmx::SettingsStore>();
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QString::fromLatin1(kWindowTitle));
  // The register session lives as long as the window, its change states all 0 at first; its
  // engine context is made ready by the start-up.
  d->session = std::make_unique<tmx::ecr::EcrSession>(d->relay, &d->c4, tmx::ProgramFolder);
  auto* central = new QWidget(this);
  auto* column = new QVBoxLayout(central);
  d->tabs = named(new QTabWidget(central), QStringLiteral("XTab1"));
  for (int tab : {kTabItems, kTabDepartments, kTabClerks}) d->buildEditorTab(tab);
  d->buildReceiptTabs();
  d->buildSettingsTab();
  const char* captions[] = {"Items",          "Departments",   "Clerks",
                            "Message - Icon", "Header/Footer", "Settings"};
  for (int i = 0; i < 6; ++i) d->tabs->setTabText(i, QString::fromLatin1(captions[i]));
  column->addWidget(d->tabs, 1);
  d->buildButtonRow(central, column);
  setCentralWidget(central);
  resize(960, 620);

  connect(d->button(Command::Exit), &QPushButton::clicked, this, &QWidget::close);
  connect(d->tabs, &QTabWidget::currentChanged, this, [this](int tab) { d->onTabChanged(tab); });
  new TableCommands(*this, *d->settings);
  d->transfers = new TransferCommands(*this);
}

Form1::~Form1() { d->shutdown(); }

bool Form1::startUp(const StartOptions& options) {
  tmx::MessageCatalogue& texts = tmx::Catalogue();
  if (!options.settingsRoot.empty())
    d->store = std::make_unique<tmx::SettingsStore>(options.settingsRoot);
  // 2: the header and footer options: the page starts with "Normal" and every send box checked.
  // 5-9: the start-up both faces share: catalogue and captions, the working tables, the
  // settings and the login, the defaults and the engine context.
  const tmx::Result startUpResult =
      tmx::RunStartUp({.ui = uiPort(),
                       .store = *d->store,
                       .engine = d->c4,
                       .showCaptions =
                           [this] {
                             applyCaptions(*this, "Form1");
                             for (TableEditorPage* e : d->editors) e->alignLabels();
                           },
                       .checkTables = tmx::CheckWorkingTables,
                       .login =
                           [&](tmx::ToolSettings& s) {
                             d->settings->setPasswordMasked(s.passwordMask == "*");
                             frmLogin login(s, uiPort(), this);
                             applyCaptions(login, "frmLogin");
                             if (options.runLogin)
                               options.runLogin(login);
                             else
                               login.exec();
                             return s.loginAccepted;
                           }});
  if (!startUpResult) {
    if (!startUpResult.message().empty())
      uiPort().message(startUpResult.message(), tmx::kTallyMaterTitle);
    return false;
  }
  d->engineReady = true;
  tmx::ToolSettings& s = tmx::Settings();
  // 8: the column orders and the Settings tab.
  // The receipt texts go to their owner, the session's receipt lines; the pages show them.
  d->session->receipt.Load(s);
  d->headerFooter->showLines();
  d->messageIcon->showLines();
  d->settings->show(s, true);
  // The register session the transfers run in: its texts and settings.
  d->session->programFolder = tmx::ProgramFolder;
  d->configureSession();
  // 10: the navigators on their tables, reloaded whenever the core changed a table behind them.
  d->openNavigators();
  tmx::SetTableChangedListener([this](tmx::TableKind kind) { tableReplaced(kind); });
  // 11: no password yet: the Settings tab, until one is saved.
  if (currentTab() < kTabSettings && s.adminPassword.empty()) {
    uiPort().message(texts.text(tmx::entry::NoAdminPasswordAtStart), tmx::kTallyMaterTitle);
    setCurrentTab(kTabSettings);
  }
  // 12: the password starts masked.
  d->settings->setPasswordMasked(true);
  // The items list is filled once, when the window first appears.
  d->editors[0]->editor()->refill();
  d->applyAvailability(currentTab());
  emit started();
  return true;
}

void Form1::Impl::configureSession() {
  if (!session) return;
  tmx::ecr::ConfigureSession(*session, tmx::Settings());
  // "Download only the modified ..." of the items and departments pages.
  QCheckBox* items = editors[kTabItems]->modifiedOnly();
  QCheckBox* departments = editors[kTabDepartments]->modifiedOnly();
  session->modifiedItemsOnly = [items] { return items->isChecked(); };
  session->modifiedDepartmentsOnly = [departments] { return departments->isChecked(); };
}

void Form1::Impl::openNavigators() {
  for (TableEditorPage* e : editors) e->open(engineReady ? &c4 : nullptr, tmx::ProgramFolder);
}

void Form1::Impl::onTabChanged(int tab) {
  // Edits on the tab being left are saved, discarded, or keep the operator there.
  if (lastTab >= kTabItems && lastTab <= kTabClerks && lastTab != tab &&
      !editors[static_cast<size_t>(lastTab)]->editor()->settle()) {
    const bool blocked = tabs->blockSignals(true);
    tabs->setCurrentIndex(lastTab);
    tabs->blockSignals(blocked);
    return;
  }
  lastTab = tab;
  if (tab < kTabSettings && tmx::Settings().adminPassword.empty()) {
    relay.message(texts().text(tmx::entry::NoAdminPasswordOnTab), tmx::kTallyMaterTitle);
    lastTab = kTabSettings;
    tabs->setCurrentIndex(kTabSettings);
    return;
  }
  applyAvailability(tab);
  emit q->tabChanged(tab);
}

void Form1::Impl::applyAvailability(int tab) {
  if (tab < 0 || tab > 5) return;
  undo->refresh();
  button(Command::Export)->setEnabled(kAvailable[tab][0]);
  button(Command::Import)->setEnabled(kAvailable[tab][1]);
  // A running transfer keeps Download and Upload disabled until it ends.
  if (!transferRunning) {
    button(Command::Download)->setEnabled(kAvailable[tab][2]);
    button(Command::Upload)->setEnabled(kAvailable[tab][3]);
  }
  switch (tab) {
    case kTabItems:
      editors[0]->takeFocus();
      break;
    case kTabDepartments:
      editors[1]->editor()->refill();
      editors[1]->takeFocus();
      break;
    case kTabClerks:
      editors[2]->editor()->refill();
      editors[2]->takeFocus();
      break;
    case kTabSettings:
      settings->show(tmx::Settings(), false);
      break;
    default:
      break;
  }
}

void Form1::Impl::saveSettings() {
  settings->save(*store, tmx::Settings(), relay);
  configureSession();
}

void Form1::Impl::shutdown() {
  if (shutDown) return;
  shutDown = true;
  tmx::SetTableChangedListener(nullptr);
  for (TableEditorPage* e : editors) e->close();
  if (engineReady) code4initUndo(&c4);
  engineReady = false;
}

void Form1::closeEvent(QCloseEvent* event) {
  // Unsaved edits are saved, discarded, or keep the window open.
  if (!d->shutDown && tmx::Settings().loginAccepted && !settlePendingEdits()) {
    event->ignore();
    return;
  }
  if (!d->shutDown && tmx::Settings().loginAccepted) {
    // 1: the message, header and footer texts as they stand.
    tmx::ToolSettings& s = tmx::Settings();
    d->session->receipt.Store(s);
    if (const tmx::Result stored = tmx::StoreAtShutdown(*d->store, s); !stored)
      uiPort().message(stored.message(), tmx::kTallyMaterTitle);
  }
  // 2: the engine context goes, with the navigators' tables.
  d->shutdown();
  // 4: every other window of the tool, the most recent first.
  const QWidgetList windows = QApplication::topLevelWidgets();
  for (auto it = windows.rbegin(); it != windows.rend(); ++it)
    if (*it != this && (*it)->isVisible()) (*it)->close();
  event->accept();
}

tmx::SettingsStore& Form1::store() const { return *d->store; }
CODE4* Form1::engine() const { return d->engineReady ? &d->c4 : nullptr; }
ZelDBMaster* Form1::navigator(int tab) const {
  TableEditorPage* page = editorPage(tab);
  return page ? page->master() : nullptr;
}
TableEditor* Form1::editor(int tab) const {
  TableEditorPage* page = editorPage(tab);
  return page ? page->editor() : nullptr;
}

uint8_t Form1::recordState(int tab, long record) const {
  if (tab < 0 || tab > 2) return 0;
  return d->session ? d->session->records.of(*kindOfTab(tab)).get(record) : 0;
}

tmx::ecr::EcrSession* Form1::session() const { return d->session.get(); }

int Form1::currentTab() const { return d->tabs->currentIndex(); }
void Form1::setCurrentTab(int tab) { d->tabs->setCurrentIndex(tab); }
QTabWidget* Form1::tabs() const { return d->tabs; }

TableEditorPage* Form1::editorPage(int tab) const {
  return tab >= kTabItems && tab <= kTabClerks ? d->editors[static_cast<size_t>(tab)] : nullptr;
}
TableEditorPage* Form1::editorPage(tmx::TableKind kind) const {
  for (TableEditorPage* e : d->editors)
    if (e->kind() == kind) return e;
  return nullptr;
}
MessageIconPage* Form1::messageIconPage() const { return d->messageIcon; }
HeaderFooterPage* Form1::headerFooterPage() const { return d->headerFooter; }
SettingsPage* Form1::settingsPage() const { return d->settings; }

ZelDBButton* Form1::button(Command command) const { return d->button(command); }
TransferCommands& Form1::transfers() const { return *d->transfers; }
UndoCommand& Form1::undo() const { return *d->undo; }

void Form1::setTransferButtonsEnabled(bool enabled) {
  d->transferRunning = !enabled;
  if (enabled) {
    d->applyAvailability(currentTab());
    return;
  }
  d->button(Command::Download)->setEnabled(false);
  d->button(Command::Upload)->setEnabled(false);
  d->undo->refresh();
}

bool Form1::transferRunning() const { return d->transferRunning; }

bool Form1::settlePendingEdits() {
  for (TableEditorPage* e : d->editors)
    if (!e->editor()->settle()) return false;
  return true;
}

std::optional<tmx::TableKind> Form1::kindOfTab(int tab) { return TableEditorPage::kindOfTab(tab); }

void Form1::tableReplaced(tmx::TableKind kind) {
  // A copy put back is written in place: the page reads the table afresh.
  if (TableEditorPage* e = editorPage(kind); e && d->engineReady && !d->shutDown) e->reopen();
}

tmx::UiPort& Form1::uiPort() const { return d->relay; }
void Form1::setUiPort(std::unique_ptr<tmx::UiPort> port) {
  // The window's own chooser of client folders, Dialog4, for "Load Client Data".
  if (auto* qt = dynamic_cast<QtUiPort*>(port.get()))
    qt->folderChooser = [this](const std::string& start) {
      return Dialog4::choose(QString::fromStdString(start), this).toStdString();
    };
  d->relay.port = std::move(port);
}

}  // namespace tmx::ui
