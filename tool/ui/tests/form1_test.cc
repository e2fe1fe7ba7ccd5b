// The main window driven by object name, offscreen, on real tables: start-up and login, the tab
// guard and availability, the table editors and their change states, the clerk rights, packing,
// the Settings tab and the shutdown.
#include <QAbstractItemModel>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include "app/catalogue.h"
#include "app/tool_settings.h"
#include "ui/form1.h"
#include "ui/frm_login.h"
#include "ui/receipt_pages.h"
#include "ui/record_list_model.h"
#include "ui/table_editor.h"
#include "ui/tests/window_driving.h"
#include "ui/tests/window_fixture.h"
#include "ui/zeldb_button.h"
#include "ui/zeldb_editbox.h"
#include "ui/zeldb_master.h"

using tmx::ui::Command;
using tmx::ui::elementName;
using tmx::ui::Form1;
using tmx::ui::frmLogin;
using tmx::ui::HeaderFooterPage;
using tmx::ui::MessageIconPage;
using tmx::ui::RightsBox;
using tmx::ui::ZelDBButton;
using tmx::ui::ZelDBEditBox;
using tmx::ui::ZelDBMaster;
using tmx::ui::testing::Row;
using tmx::ui::testing::WindowFixture;

namespace {

using namespace tmx::ui::testing;

ZelDBEditBox* box(Form1& form, const char* base, int element) {
  return child<ZelDBEditBox>(form, elementName(base, element));
}

std::string text(int entry) { return tmx::Catalogue().text(entry); }

}  // namespace

class Form1Test : public QObject {
  Q_OBJECT
 private slots:
  void firstStartLeadsToSettings();
  void wrongThenRightPassword();
  void cancelledLoginEndsTheStartUp_data();
  void cancelledLoginEndsTheStartUp();
  void availabilityPerTab_data();
  void availabilityPerTab();
  void runningTransferKeepsButtonsOff();
  void savedEditMarksRecordAndRewritesRow();
  void deletedRecordKeepsItsMark();
  void savedRecordBeyondTheList();
  void recordNumberLabel_data();
  void recordNumberLabel();
  void searchSeeksTheCode_data();
  void searchSeeksTheCode();
  void windows1250AtTheEdge();
  void rightsBoxesFollowMouseAndFlag();
  void rightsBoxesReadOddFlags();
  void removeDeletedRecordsRefillsLists();
  void saveSettingsUnlocksTabs();
  void saveSettingsChecksTheDevice_data();
  void saveSettingsChecksTheDevice();
  void shutdownStoresTexts_data();
  void shutdownStoresTexts();
};

void Form1Test::firstStartLeadsToSettings() {
  WindowFixture f;
  QVERIFY(f.start(""));  // nothing stored: the empty password logs in
  Form1& form = f.form();
  QCOMPARE(form.windowTitle(), QStringLiteral("tally - mater 2.00"));
  QCOMPARE(form.currentTab(), int(tmx::ui::kTabSettings));
  QCOMPARE(f.ui().messages.size(), size_t(1));
  QCOMPARE(f.ui().messages[0].text, text(88));
  // Captions come from the new lang.cf.
  QCOMPARE(child<QGroupBox>(form, "Frame1")->title(), QStringLiteral("Item details"));
  QCOMPARE(child<QPushButton>(form, "ZelDBMaster1_Save")->text(), QStringLiteral("Save"));
  QCOMPARE(box(form, "ZelDBEditBox2", 3)->caption(), QStringLiteral("Vat Code"));
  QCOMPARE(child<QCheckBox>(form, elementName("Check11", 8))->text(),
           QStringLiteral("has global access (Manager)"));
  // Every other tab sends the operator back with entry 89.
  for (int tab : {0, 2, 4}) {
    form.setCurrentTab(tab);
    QCOMPARE(form.currentTab(), int(tmx::ui::kTabSettings));
    QCOMPARE(f.ui().messages.back().text, text(89));
  }
  QCOMPARE(f.ui().messages.size(), size_t(4));
  QCOMPARE(f.stored("ZELTRONA", "Tallymate", "Baud"), std::string("115200"));
}

void Form1Test::wrongThenRightPassword() {
  WindowFixture f;
  f.storePassword(kPassword);
  bool stayedOpen = false, wholeTextSelected = false;
  const bool started = f.start("", [&](frmLogin& dialog) {
    dialog.show();
    auto* password = dialog.findChild<QLineEdit*>(QStringLiteral("txtPassword"));
    auto* ok = dialog.findChild<ZelDBButton*>(QStringLiteral("cmdOK"));
    QCOMPARE(password->echoMode(), QLineEdit::Password);
    password->setText(QStringLiteral("tally7"));  // case matters
    click(ok);
    stayedOpen = dialog.isVisible() && !dialog.loginAccepted();
    wholeTextSelected = password->selectedText() == QStringLiteral("tally7");
    password->setText(QString::fromStdString(kPassword));
    click(ok);
  });
  QVERIFY(started);
  QVERIFY(stayedOpen);
  QVERIFY(wholeTextSelected);
  QCOMPARE(f.ui().messages.size(), size_t(1));
  QCOMPARE(f.ui().messages[0].text, std::string("Invalid Password, try again!"));
  QCOMPARE(f.ui().messages[0].title, std::string("Login"));
  QCOMPARE(f.form().currentTab(), int(tmx::ui::kTabItems));  // a password exists: no guard
}

void Form1Test::cancelledLoginEndsTheStartUp_data() {
  QTest::addColumn<bool>("closeBox");
  QTest::newRow("Cancel") << false;
  QTest::newRow("close box") << true;
}

void Form1Test::cancelledLoginEndsTheStartUp() {
  QFETCH(bool, closeBox);
  WindowFixture f;
  const bool started = f.start("", [&](frmLogin& dialog) {
    dialog.show();
    if (closeBox)
      dialog.close();
    else
      click(dialog.findChild<ZelDBButton*>(QStringLiteral("cmdCancel")));
  });
  QVERIFY(!started);
  QVERIFY(!tmx::Settings().loginAccepted);
  QVERIFY(f.form().engine() == nullptr);  // nothing after the login ran
}

void Form1Test::availabilityPerTab_data() {
  QTest::addColumn<int>("tab");
  QTest::addColumn<bool>("exportOn");
  QTest::addColumn<bool>("importOn");
  QTest::addColumn<bool>("downloadOn");
  QTest::addColumn<bool>("uploadOn");
  QTest::addColumn<QString>("focus");
  QTest::newRow("Items") << 0 << true << true << true << true << "ZelDBEditBox1_1";
  QTest::newRow("Departments") << 1 << true << true << true << true << "ZelDBEditBox2_2";
  QTest::newRow("Clerks") << 2 << false << false << true << true << "ZelDBEditBox3_1";
  QTest::newRow("Message - Icon") << 3 << false << false << true << false << "";
  QTest::newRow("Header/Footer") << 4 << false << false << false << false << "";
  QTest::newRow("Settings") << 5 << false << false << false << false << "";
}

void Form1Test::availabilityPerTab() {
  QFETCH(int, tab);
  QFETCH(bool, exportOn);
  QFETCH(bool, importOn);
  QFETCH(bool, downloadOn);
  QFETCH(bool, uploadOn);
  QFETCH(QString, focus);
  WindowFixture f;
  f.storePassword(kPassword);
  QVERIFY(f.start(kPassword));
  Form1& form = f.form();
  form.show();
  QVERIFY(QTest::qWaitForWindowActive(&form));
  // Arrive from a tab whose row differs in every button.
  form.setCurrentTab(tab == 4 ? 0 : 4);
  form.setCurrentTab(tab);
  QCOMPARE(form.currentTab(), tab);
  QCOMPARE(form.button(Command::Export)->isEnabled(), exportOn);
  QCOMPARE(form.button(Command::Import)->isEnabled(), importOn);
  QCOMPARE(form.button(Command::Download)->isEnabled(), downloadOn);
  QCOMPARE(form.button(Command::Upload)->isEnabled(), uploadOn);
  if (!focus.isEmpty()) QTRY_VERIFY(child<ZelDBEditBox>(form, focus)->edit()->hasFocus());
}

void Form1Test::runningTransferKeepsButtonsOff() {
  WindowFixture f;
  f.storePassword(kPassword);
  QVERIFY(f.start(kPassword));
  Form1& form = f.form();
  form.setTransferButtonsEnabled(false);
  form.setCurrentTab(1);
  QVERIFY(!form.button(Command::Download)->isEnabled());
  QVERIFY(!form.button(Command::Upload)->isEnabled());
  QVERIFY(form.button(Command::Export)->isEnabled());
  form.setTransferButtonsEnabled(true);
  QVERIFY(form.button(Command::Download)->isEnabled());
  QVERIFY(form.button(Command::Upload)->isEnabled());
}

void Form1Test::savedEditMarksRecordAndRewritesRow() {
  WindowFixture f;
  f.storePassword(kPassword);
  f.addRecords("plus", items(3));
  QVERIFY(f.start(kPassword));
  Form1& form = f.form();
  form.show();
  QCOMPARE(rows(form, "ListView1"), 3);
  QCOMPARE(cell(form, "ListView1", 1, 1), QStringLiteral("1002"));
  clickRow(form, "ListView1", 1);
  QCOMPARE(child<QLabel>(form, "Label1")->text(), QStringLiteral("00002"));
  QCOMPARE(box(form, "ZelDBEditBox1", 2)->text(), QStringLiteral("Item 2"));
  box(form, "ZelDBEditBox1", 2)->setText(QStringLiteral("Espresso"));
  box(form, "ZelDBEditBox1", 4)->setText(QStringLiteral("2.75"));
  clickButton(form, "ZelDBMaster1_Save");
  QCOMPARE(form.recordState(0, 2), uint8_t(1));
  QCOMPARE(form.recordState(0, 1), uint8_t(0));
  QCOMPARE(cell(form, "ListView1", 1, 2), QStringLiteral("Espresso"));
  QCOMPARE(f.field("plus", 2, "DESCR"), std::string("Espresso"));
  QCOMPARE(rows(form, "ListView1"), 3);
  // "Insert new record" adds row 4 for the record the boxes now stand for; the table gets it
  // only on Save.
  clickButton(form, "ZelDBButton10");
  QCOMPARE(rows(form, "ListView1"), 4);
  QCOMPARE(cell(form, "ListView1", 3, 0), QStringLiteral("4"));
  QCOMPARE(form.navigator(0)->shownRecord(), 4);
  QCOMPARE(f.recordCount("plus"), 3L);
}

void Form1Test::deletedRecordKeepsItsMark() {
  WindowFixture f;
  f.storePassword(kPassword);
  f.addRecords("plus", items(3));
  QVERIFY(f.start(kPassword));
  Form1& form = f.form();
  form.show();
  clickRow(form, "ListView1", 2);
  auto* deleted = child<QCheckBox>(form, "Check1");
  QSignalSpy clicks(deleted, &QCheckBox::clicked);
  QVERIFY(!deleted->isChecked());
  click(deleted);  // the operator cannot change it
  QCOMPARE(clicks.count(), 1);
  QVERIFY(!deleted->isChecked());
  clickButton(form, "ZelDBMaster1_Delete");
  QVERIFY(deleted->isChecked());
  QVERIFY(f.deleted("plus", 3));
  QCOMPARE(form.recordState(0, 3), uint8_t(2));
  click(deleted);
  QVERIFY(deleted->isChecked());
  clickButton(form, "ZelDBMaster1_Save");
  QCOMPARE(form.recordState(0, 3), uint8_t(2));
  clickButton(form, "ZelDBMaster1_Delete");  // recalled: it goes to the register again
  QVERIFY(!deleted->isChecked());
  QVERIFY(!f.deleted("plus", 3));
  QCOMPARE(form.recordState(0, 3), uint8_t(1));
}

void Form1Test::savedRecordBeyondTheList() {
  WindowFixture f;
  f.storePassword(kPassword);
  f.addRecords("plus", items(10));
  QVERIFY(f.start(kPassword));
  Form1& form = f.form();
  QCOMPARE(rows(form, "ListView1"), 10);
  ZelDBMaster* nav = form.navigator(0);
  // Record 11 appended behind the list's back: saving it appends row 11.
  nav->AppendRecord();
  box(form, "ZelDBEditBox1", 1)->setText(QStringLiteral("2011"));
  clickButton(form, "ZelDBMaster1_Save");
  QCOMPARE(rows(form, "ListView1"), 11);
  QCOMPARE(cell(form, "ListView1", 10, 0), QStringLiteral("11"));
  QCOMPARE(cell(form, "ListView1", 10, 1), QStringLiteral("2011"));
  // Record 5 is rewritten in place.
  nav->GoToRecord(5);
  box(form, "ZelDBEditBox1", 2)->setText(QStringLiteral("Fifth"));
  clickButton(form, "ZelDBMaster1_Save");
  QCOMPARE(rows(form, "ListView1"), 11);
  QCOMPARE(cell(form, "ListView1", 4, 0), QStringLiteral("5"));
  QCOMPARE(cell(form, "ListView1", 4, 2), QStringLiteral("Fifth"));
  // A record saved while the list holds none: the list is filled, so row 12 is record 12.
  form.editor(0)->model()->clear();
  nav->AppendRecord();
  box(form, "ZelDBEditBox1", 1)->setText(QStringLiteral("2012"));
  clickButton(form, "ZelDBMaster1_Save");
  QCOMPARE(rows(form, "ListView1"), 12);
  QCOMPARE(cell(form, "ListView1", 11, 0), QStringLiteral("12"));
  QCOMPARE(cell(form, "ListView1", 11, 1), QStringLiteral("2012"));
  auto* view = child<QTreeView>(form, "ListView1");
  QCOMPARE(view->currentIndex().row(), 11);
}

void Form1Test::recordNumberLabel_data() {
  QTest::addColumn<int>("record");
  QTest::addColumn<QString>("shown");
  QTest::newRow("short") << 7 << "00007";
  QTest::newRow("five digits") << 99999 << "99999";
  QTest::newRow("beyond the change states") << 123456 << "123456";
}

void Form1Test::recordNumberLabel() {
  QFETCH(int, record);
  QFETCH(QString, shown);
  WindowFixture f;
  f.storePassword(kPassword);
  QVERIFY(f.start(kPassword));
  Form1& form = f.form();
  emit form.navigator(0)->Positioned(record);
  QCOMPARE(child<QLabel>(form, "Label1")->text(), shown);
  // A record number without a change state slot is simply not tracked.
  emit form.navigator(0)->DeletedState(1, record);
  emit form.navigator(0)->RecordSaved(record);
  QCOMPARE(form.recordState(0, record), uint8_t(record < 100000 ? 2 : 0));
}

void Form1Test::searchSeeksTheCode_data() {
  QTest::addColumn<int>("tab");
  QTest::addColumn<QString>("key");
  QTest::addColumn<int>("found");  // record number, 0: not found
  QTest::newRow("item code") << 0 << "1003" << 3;
  QTest::newRow("item code not there") << 0 << "999" << 0;
  QTest::newRow("numeric department code") << 1 << "12" << 2;
  QTest::newRow("department code prefix of none") << 1 << "5" << 0;
}

void Form1Test::searchSeeksTheCode() {
  QFETCH(int, tab);
  QFETCH(QString, key);
  QFETCH(int, found);
  WindowFixture f;
  f.storePassword(kPassword);
  f.addRecords("plus", items(4));
  f.addRecords("dpts", {{{{"CODE", "7"}, {"DESCR", "Seven"}}},
                        {{{"CODE", "12"}, {"DESCR", "Twelve"}}},
                        {{{"CODE", "120"}, {"DESCR", "Big"}}}});
  QVERIFY(f.start(kPassword));
  Form1& form = f.form();
  form.setCurrentTab(tab);
  ZelDBMaster* nav = form.navigator(tab);
  nav->GoToRecord(1);
  box(form, tab == 0 ? "ZelDBEditBox1" : "ZelDBEditBox2", 1)->setText(key);
  QCOMPARE(nav->keyValue(), key.toStdString());
  clickButton(form, tab == 0 ? "ZelDBMaster1_Search" : "ZelDBMaster2_Search");
  const int at = found == 0 ? 1 : found;
  QCOMPARE(nav->recordNumber(), at);
  // Saving after the search writes back the record it stands on, never the searched key.
  const char* table = tab == 0 ? "plus" : "dpts";
  const char* codeField = tab == 0 ? "PLUCODE" : "CODE";
  const std::string code = f.field(table, at, codeField);
  QCOMPARE(box(form, tab == 0 ? "ZelDBEditBox1" : "ZelDBEditBox2", 1)->text(),
           QString::fromStdString(code).trimmed());
  clickButton(form, tab == 0 ? "ZelDBMaster1_Save" : "ZelDBMaster2_Save");
  QCOMPARE(f.field(table, at, codeField), code);
  QCOMPARE(f.recordCount(table), long(tab == 0 ? 4 : 3));
}

void Form1Test::windows1250AtTheEdge() {
  WindowFixture f;
  f.storePassword(kPassword);
  f.addRecords("dpts", {{{{"CODE", "1"}, {"DESCR", "Pe\xe8iv\xb9"}, {"VATCODE", "1"}}}});
  QVERIFY(f.start(kPassword));
  Form1& form = f.form();
  form.setCurrentTab(1);
  QCOMPARE(box(form, "ZelDBEditBox2", 2)->text(), QStringLiteral(u"Pečivą"));
  QCOMPARE(cell(form, "ListView2", 0, 2), QStringLiteral(u"Pečivą"));
  box(form, "ZelDBEditBox2", 2)->setText(QStringLiteral(u"Žemľa ą €"));
  clickButton(form, "ZelDBMaster2_Save");
  QCOMPARE(f.field("dpts", 1, "DESCR"), std::string("\x8e"
                                                    "em\xbe"
                                                    "a \xb9 \x80"));
  // Typed letters the table cannot hold are refused, not stored as '?' behind the operator's back.
  QLineEdit* descr = box(form, "ZelDBEditBox2", 2)->edit();
  descr->clear();
  for (const QString& key : {QStringLiteral("A"), QStringLiteral(u"ñ"), QStringLiteral("o")})
    descr->insert(key);
  QCOMPARE(descr->text(), QStringLiteral("Ao"));
}

void Form1Test::rightsBoxesFollowMouseAndFlag() {
  WindowFixture f;
  f.storePassword(kPassword);
  f.addRecords("clerks", {{{{"CODE", "1"}, {"DESCR", "Anna"}, {"FLAG", "10000000"}}},
                          {{{"CODE", "2"}, {"DESCR", "Boris"}, {"FLAG", "0101"}}}});
  QVERIFY(f.start(kPassword));
  Form1& form = f.form();
  form.show();
  form.setCurrentTab(2);
  auto right = [&](int i) { return child<RightsBox>(form, elementName("Check11", i)); };
  ZelDBEditBox* flag = child<ZelDBEditBox>(form, "ZelDBEditBox4");
  QCOMPARE(flag->text(), QStringLiteral("10000000"));
  click(right(2));
  click(right(8));
  QCOMPARE(flag->text(), QStringLiteral("11000001"));
  for (int i : {1, 2, 8}) QVERIFY(right(i)->isChecked());  // not reset from the text
  clickButton(form, "ZelDBMaster3_Save");
  QCOMPARE(f.field("clerks", 1, "FLAG"), std::string("11000001"));
  // A keyboard toggle leaves FLAG alone.
  right(3)->setFocus();
  QTest::keyClick(right(3), Qt::Key_Space);
  QVERIFY(right(3)->isChecked());
  QCOMPARE(flag->text(), QStringLiteral("11000001"));
  // Clicking it back gives the text FLAG already holds; the next clerk still shows its rights.
  click(right(3));
  QCOMPARE(flag->text(), QStringLiteral("11000001"));
  clickRow(form, "ListView3", 1);
  QCOMPARE(flag->text(), QStringLiteral("0101"));
  const bool expected[9] = {false, false, true, false, true, false, false, false, true};
  for (int i = 1; i <= 8; ++i) QCOMPARE(right(i)->isChecked(), expected[i]);
}

void Form1Test::rightsBoxesReadOddFlags() {
  WindowFixture f;
  f.storePassword(kPassword);
  f.addRecords("clerks", {{{{"CODE", "1"}, {"DESCR", "Odd"}, {"FLAG", "12x1"}}}});
  QVERIFY(f.start(kPassword));
  Form1& form = f.form();
  form.setCurrentTab(2);
  auto right = [&](int i) { return child<RightsBox>(form, elementName("Check11", i)); };
  // Only "1" grants: a digit above 1 or a letter shows as not granted.
  const bool expected[5] = {false, true, false, false, true};
  for (int i = 1; i <= 4; ++i) QCOMPARE(right(i)->isChecked(), expected[i]);
  // Typed by hand, a text longer than eight characters fills the eight boxes and no more.
  child<ZelDBEditBox>(form, "ZelDBEditBox4")->setText(QStringLiteral("0000000111"));
  for (int i = 1; i <= 8; ++i) QCOMPARE(right(i)->isChecked(), i == 8);
}

void Form1Test::removeDeletedRecordsRefillsLists() {
  WindowFixture f;
  f.storePassword(kPassword);
  f.addRecords("plus", items(3));
  f.addRecords("clerks",
               {{{{"CODE", "1"}, {"DESCR", "Anna"}}}, {{{"CODE", "2"}, {"DESCR", "Boris"}}}});
  QVERIFY(f.start(kPassword));
  Form1& form = f.form();
  form.show();
  clickRow(form, "ListView1", 2);
  box(form, "ZelDBEditBox1", 2)->setText(QStringLiteral("Kept"));
  clickButton(form, "ZelDBMaster1_Save");  // record 3 modified
  clickRow(form, "ListView1", 1);
  clickButton(form, "ZelDBMaster1_Delete");  // record 2 marked deleted
  form.setCurrentTab(2);
  clickRow(form, "ListView3", 0);
  clickButton(form, "ZelDBMaster3_Delete");
  form.setCurrentTab(5);
  clickButton(form, "ZelDBButton9");
  QCOMPARE(f.recordCount("plus"), 2L);
  QCOMPARE(f.recordCount("clerks"), 1L);
  QCOMPARE(rows(form, "ListView1"), 2);
  QCOMPARE(cell(form, "ListView1", 1, 0), QStringLiteral("2"));
  QCOMPARE(cell(form, "ListView1", 1, 2), QStringLiteral("Kept"));
  QCOMPARE(rows(form, "ListView3"), 1);
  QCOMPARE(cell(form, "ListView3", 0, 2), QStringLiteral("Boris"));
  // The change states moved with their records.
  QCOMPARE(form.recordState(0, 2), uint8_t(1));
  QCOMPARE(form.recordState(0, 3), uint8_t(0));
}

void Form1Test::saveSettingsUnlocksTabs() {
  WindowFixture f;
  QVERIFY(f.start(""));
  Form1& form = f.form();
  child<QRadioButton>(form, elementName("Option1", 1))->setChecked(true);
  child<QRadioButton>(form, elementName("Option2", 1))->setChecked(true);
  child<QComboBox>(form, "Combo3")->setEditText(QStringLiteral("38400"));
  child<QComboBox>(form, elementName("DeviceCombo", 1))->setEditText(QStringLiteral("/dev/null"));
  child<QLineEdit>(form, "Text2")->setText(QStringLiteral("Maria"));
  auto* password = child<QLineEdit>(form, "Text3");
  QCOMPARE(password->echoMode(), QLineEdit::Password);  // masked at the end of the start-up
  click(child<QCheckBox>(form, "Check5"));
  QCOMPARE(password->echoMode(), QLineEdit::Normal);
  password->setText(QString::fromStdString(kPassword));
  clickButton(form, "ZelDBButton6");
  QCOMPARE(f.stored("ZELTRONA", "Tallymate", "Port"), std::string("2"));
  QCOMPARE(f.stored("ZELTRONA", "Tallymate", "Delimeter"), std::string("2"));
  QCOMPARE(f.stored("ZELTRONA", "Tallymate", "Baud"), std::string("38400"));
  QCOMPARE(f.stored("ZELTRONA", "Tallymate", "NAME"), std::string("Maria"));
  QCOMPARE(f.stored("ZELTRONA", "Tallymate", "pwd"), std::string(""));
  QCOMPARE(tmx::DecodeStoredPassword(f.stored("PbIn", "graph", "BIN"), tmx::kMasterAccessCode),
           kPassword);
  QCOMPARE(tmx::Settings().devices[1], std::string("/dev/null"));
  const size_t shown = f.ui().messages.size();
  form.setCurrentTab(0);
  QCOMPARE(form.currentTab(), 0);
  QCOMPARE(f.ui().messages.size(), shown);
}

void Form1Test::saveSettingsChecksTheDevice_data() {
  QTest::addColumn<QString>("device");  // typed for COM2; "@file" and "@folder": temporary ones
  QTest::addColumn<bool>("answer");     // to the question about a device that does not exist
  QTest::addColumn<QString>("stored");  // Device2 afterwards; "-" nothing was saved
  QTest::addColumn<QString>("said");    // the start of the message or question, "" none
  QTest::newRow("character device") << "/dev/null" << false << "/dev/null"
                                    << "";
  QTest::newRow("blanks around it") << " /dev/null  " << false << "/dev/null"
                                    << "";
  QTest::newRow("empty: the default") << "" << false << ""
                                      << "";
  QTest::newRow("network") << "tcp://10.0.0.5:4001" << false << "tcp://10.0.0.5:4001"
                           << "";
  QTest::newRow("rfc2217") << "rfc2217://till-3:2217" << false << "rfc2217://till-3:2217"
                           << "";
  QTest::newRow("a file") << "@file" << false << "-"
                          << "COM2 device \"@file\": is a file, not a serial device.";
  QTest::newRow("a folder") << "@folder" << false << "-"
                            << "COM2 device \"@folder\": is a folder, not a serial device.";
  QTest::newRow("no port") << "tcp://10.0.0.5" << false << "-"
                           << "COM2 device \"tcp://10.0.0.5\": a network device is tcp://HOST:PORT";
  QTest::newRow("port too large")
      << "rfc2217://till-3:70000" << false << "-"
      << "COM2 device \"rfc2217://till-3:70000\": a network device is rfc2217://HOST:PORT";
  QTest::newRow("no host") << "tcp://:4001" << false << "-"
                           << "COM2 device \"tcp://:4001\": a network device";
  QTest::newRow("not a path") << "ttyUSB0" << false << "-"
                              << "COM2 device \"ttyUSB0\": a device is a path";
  QTest::newRow("missing, kept") << "/dev/ttyUSB-absent" << true << "/dev/ttyUSB-absent"
                                 << "COM2 device \"/dev/ttyUSB-absent\" does not exist now";
  QTest::newRow("missing, not kept") << "/dev/ttyUSB-absent" << false << "-"
                                     << "COM2 device \"/dev/ttyUSB-absent\" does not exist now";
}

void Form1Test::saveSettingsChecksTheDevice() {
  QFETCH(QString, device);
  QFETCH(bool, answer);
  QFETCH(QString, stored);
  QFETCH(QString, said);
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("notes.txt"));
  {
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
  }
  for (QString* text : {&device, &said}) {
    text->replace(QStringLiteral("@file"), file);
    text->replace(QStringLiteral("@folder"), dir.path());
  }
  WindowFixture f;
  QVERIFY(f.start(""));
  Form1& form = f.form();
  f.ui().messages.clear();  // the start-up's word about the missing password
  f.ui().askAnswers = {answer};
  child<QComboBox>(form, elementName("DeviceCombo", 1))->setEditText(device);
  child<QLineEdit>(form, "Text2")->setText(QStringLiteral("Maria"));
  clickButton(form, "ZelDBButton6");
  const bool asked = said.contains(QStringLiteral("does not exist"));
  const std::vector<tmx::testing::FakeUiPort::Message>& told =
      asked ? f.ui().questions : f.ui().messages;
  if (said.isEmpty()) {
    QVERIFY(f.ui().messages.empty());
    QVERIFY(f.ui().questions.empty());
  } else {
    QCOMPARE(told.size(), size_t(1));
    QVERIFY2(QString::fromStdString(told[0].text).startsWith(said), told[0].text.c_str());
    QCOMPARE(told[0].title, std::string("Save settings"));
  }
  if (stored == QStringLiteral("-")) {
    // Refused: nothing at all was stored, the name typed beside it included.
    QCOMPARE(f.stored("ZELTRONA", "Tallymate", "NAME"), std::string(""));
    QCOMPARE(f.stored("ZELTRONA", "Tallymate", "Device2"), std::string(""));
    if (!asked)
      QVERIFY(QString::fromStdString(told[0].text).endsWith(QStringLiteral("Nothing was saved.")));
  } else {
    QCOMPARE(f.stored("ZELTRONA", "Tallymate", "NAME"), std::string("Maria"));
    QCOMPARE(QString::fromStdString(f.stored("ZELTRONA", "Tallymate", "Device2")), stored);
  }
}

void Form1Test::shutdownStoresTexts_data() {
  QTest::addColumn<bool>("byExit");
  QTest::newRow("Exit") << true;
  QTest::newRow("window frame") << false;
}

void Form1Test::shutdownStoresTexts() {
  QFETCH(bool, byExit);
  WindowFixture f;
  f.storePassword(kPassword);
  QVERIFY(f.start(kPassword));
  Form1& form = f.form();
  form.show();
  MessageIconPage* message = form.messageIconPage();
  HeaderFooterPage* receipt = form.headerFooterPage();
  QCOMPARE(message->Text1->text(), QStringLiteral("Scrolling Message"));
  message->Text1->setText(QStringLiteral(u"Vítáme vás"));
  receipt->Text7[0]->setText(QStringLiteral("BAKERY NOVAK"));
  receipt->Text7[8]->setText(QStringLiteral("THANK YOU"));
  if (byExit)
    clickButton(form, "ZelDBButton3");
  else
    form.close();
  QVERIFY(!form.isVisible());
  QVERIFY(form.engine() == nullptr);
  QCOMPARE(f.stored("ZELTRONA", "Tallymate", "ScrollM"), std::string("V\xedt\xe1me v\xe1s"));
  QCOMPARE(f.stored("ZELTRONA", "Tallymate", "HEAD1"), std::string("BAKERY NOVAK"));
  QCOMPARE(f.stored("ZELTRONA", "Tallymate", "FOOT3"), std::string("THANK YOU"));
}

QTEST_MAIN(Form1Test)
#include "form1_test.moc"
