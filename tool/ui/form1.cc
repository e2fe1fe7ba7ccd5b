#include "ui/form1.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTextEdit>
#include <QVBoxLayout>

#include "ui/transfer_seam.h"
#include "ui/zeldb_button.h"

namespace tmx::ui {

QString elementName(const char* base, int element) {
  return QString::fromLatin1(base) + QLatin1Char('_') + QString::number(element);
}

struct Form1::Impl {
  QTabWidget* tabs = nullptr;
};

Form1::Form1(QWidget* parent) : QMainWindow(parent), d(std::make_unique<Impl>()) {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QStringLiteral("tally - mater 2.00"));
  auto* central = new QWidget(this);
  auto* column = new QVBoxLayout(central);
  d->tabs = new QTabWidget(central);
  d->tabs->setObjectName(QStringLiteral("XTab1"));
  const char* captions[] = {"Items", "Departments", "Clerks", "Message - Icon", "Header/Footer",
                            "Settings"};
  for (const char* caption : captions) d->tabs->addTab(new QWidget, QString::fromLatin1(caption));
  column->addWidget(d->tabs, 1);
  auto* row = new QHBoxLayout;
  for (const char* name : {"ZelDBButton1", "ZelDBButton2", "ZelDBButton5", "ZelDBButton4"})
    row->addWidget(new ZelDBButton(QString::fromLatin1(name), central));
  row->addStretch(1);
  auto* exitButton = new ZelDBButton(QStringLiteral("ZelDBButton3"), central);
  row->addWidget(exitButton);
  column->addLayout(row);
  setCentralWidget(central);
  connect(exitButton, &QPushButton::clicked, this, &QWidget::close);
  connect(d->tabs, &QTabWidget::currentChanged, this, [this](int tab) { emit tabChanged(tab); });
  installTransfers(*this);
}

Form1::~Form1() = default;

bool Form1::startUp(const StartOptions&) { return true; }
void Form1::closeEvent(QCloseEvent* event) { event->accept(); }

int Form1::currentTab() const { return d->tabs->currentIndex(); }
void Form1::setCurrentTab(int tab) { d->tabs->setCurrentIndex(tab); }
QTabWidget* Form1::tabs() const { return d->tabs; }

ZelDBButton* Form1::button(const QString& objectName) const {
  return findChild<ZelDBButton*>(objectName);
}

void Form1::setTransferButtonsEnabled(bool enabled) {
  for (const char* name : {"ZelDBButton1", "ZelDBButton2"})
    if (auto* b = button(QString::fromLatin1(name))) b->setEnabled(enabled);
}

void Form1::refillList(int) {}

void Form1::setPage(int tab, QWidget* page) {
  if (tab != kTabMessageIcon && tab != kTabHeaderFooter) return;
  const QString caption = d->tabs->tabText(tab);
  const int current = d->tabs->currentIndex();
  const bool blocked = d->tabs->blockSignals(true);
  QWidget* old = d->tabs->widget(tab);
  d->tabs->removeTab(tab);
  delete old;
  d->tabs->insertTab(tab, page, caption);
  d->tabs->setCurrentIndex(current);
  d->tabs->blockSignals(blocked);
}

QWidget* Form1::page(int tab) const { return d->tabs->widget(tab); }

QString Form1::controlText(const QString& objectName) const {
  QWidget* w = findChild<QWidget*>(objectName);
  if (auto* line = qobject_cast<QLineEdit*>(w)) return line->text();
  if (auto* plain = qobject_cast<QPlainTextEdit*>(w)) return plain->toPlainText();
  if (auto* rich = qobject_cast<QTextEdit*>(w)) return rich->toPlainText();
  return {};
}

void Form1::setControlText(const QString& objectName, const QString& text) {
  QWidget* w = findChild<QWidget*>(objectName);
  if (auto* line = qobject_cast<QLineEdit*>(w)) line->setText(text);
  else if (auto* plain = qobject_cast<QPlainTextEdit*>(w)) plain->setPlainText(text);
  else if (auto* rich = qobject_cast<QTextEdit*>(w)) rich->setPlainText(text);
}

}  // namespace tmx::ui
