// The window's transfer commands against the simulated register on a pseudo-terminal: the real
// window, its progress window, question box and log viewer, driven by object name.
#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QApplication>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include "app/uiport.h"
#include "sim_harness.h"
#include "ui/ansi.h"
#include "ui/ecr_includes.h"
#include "ui/form1.h"
#include "ui/log_dialog.h"
#include "ui/progress_dialog.h"
#include "ui/qt_uiport.h"
#include "ui/receipt_pages.h"
#include "ui/tests/window_fixture.h"
#include "ui/transfer_commands.h"
#include "ui/xp_progressbar.h"
#include "ui/zeldb_button.h"
#include "ui/zeldb_editbox.h"
#include "ui/zeldb_master.h"

using namespace tmx;
using namespace tmx::ui;
using tmx::ui::testing::Row;
using tmx::ui::testing::WindowFixture;

namespace {

// Watches for the window's modal boxes while a command runs and answers them as an operator
// would: a question box gets `answer`, the log viewer is read and closed.
class Operator : public QObject {
 public:
  explicit Operator(QMessageBox::StandardButton answer = QMessageBox::No) : answer_(answer) {
    connect(&timer_, &QTimer::timeout, this, [this] { look(); });
    timer_.start(0);  // runs at every pass of the event loop: every progress step looks once
  }
  std::vector<QString> questions;
  std::vector<QString> logs;
  // Called at every look while the progress window is up.
  std::function<void(Dialog&)> onProgress;

 private:
  void look() {
    QWidget* modal = QApplication::activeModalWidget();
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
      questions.push_back(box->text());
      if (QAbstractButton* b = box->button(answer_))
        b->click();
      else
        box->close();
    } else if (auto* viewer = qobject_cast<Dialog3*>(modal)) {
      logs.push_back(viewer->text()->toPlainText());
      viewer->accept();
    } else if (auto* progress = qobject_cast<Dialog*>(modal)) {
      if (onProgress) onProgress(*progress);
    }
  }
  QTimer timer_;
  QMessageBox::StandardButton answer_;
};

std::vector<Row> items(int n) {
  std::vector<Row> rows;
  for (int i = 1; i <= n; ++i)
    rows.push_back({{{"PLUCODE", std::to_string(1000 + i)},
                     {"DESCR", "ITEM " + std::to_string(i)},
                     {"DPT", "1"},
                     {"PRICE", std::to_string(i) + ".50"},
                     {"PRICE2", "0"},
                     {"STOCK", "10"}}});
  return rows;
}

// Types text into box key by key, as a keyboard with these letters would (QTest's keyClicks
// takes Latin-1 only).
void typeText(QWidget* box, const QString& text) {
  for (QChar c : text) {
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
    QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(box, &press);
    QApplication::sendEvent(box, &release);
  }
}

ZelDBButton* button(Form1& form, const char* name) {
  return form.findChild<ZelDBButton*>(QString::fromLatin1(name));
}

}  // namespace

class WindowTransfersTest : public QObject {
  Q_OBJECT

  std::unique_ptr<tmtest::SimHarness> sim;
  std::unique_ptr<WindowFixture> fx;
  TransferCommands* commands = nullptr;

  // A started window on the simulated register, with the Qt UiPort the tool runs with.
  void open(int tab, const std::vector<Row>& plus = {}) {
    sim = std::make_unique<tmtest::SimHarness>(1);
    QVERIFY2(sim->ok(), sim->error().c_str());
    fx = std::make_unique<WindowFixture>();
    if (!plus.empty()) fx->addRecords("plus", plus);
    fx->storePassword("pw");
    QVERIFY(fx->start("pw"));
    Form1& form = fx->form();
    form.setUiPort(std::make_unique<QtUiPort>(&form));
    commands = &form.transfers();
    commands->clerkPauseMs = 0;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.setCurrentTab(tab);
    QCOMPARE(form.currentTab(), tab);
  }

 private slots:
  void init() { TransferState = 0; }
  void cleanup() {
    fx.reset();
    sim.reset();
  }

  // Download on the Items tab programs every item; Download and Upload are off while it runs and
  // on again afterwards.
  void downloadItems() {
    open(kTabItems, items(3));
    Form1& form = fx->form();
    Operator op;
    bool offDuringRun = true;
    int steps = 0;
    op.onProgress = [&](Dialog& d) {
      ++steps;
      offDuringRun &=
          !button(form, "ZelDBButton1")->isEnabled() && !button(form, "ZelDBButton2")->isEnabled();
      QCOMPARE(d.titleLabel()->text(), QStringLiteral("Downloading Items"));
    };
    QTest::mouseClick(button(form, "ZelDBButton1"), Qt::LeftButton);
    QVERIFY(steps > 0);
    QVERIFY(offDuringRun);
    QVERIFY(button(form, "ZelDBButton1")->isEnabled());
    QVERIFY(button(form, "ZelDBButton2")->isEnabled());
    QCOMPARE(int(TransferState), 1);
    QVERIFY(op.questions.empty());
    const auto state = sim->snapshot();
    QCOMPARE(state.reg.items.size(), size_t(3));
    QCOMPARE(state.reg.items.at(2).descr, std::string("ITEM 2"));
    QCOMPARE(state.reg.items.at(3).code, std::string("1003"));
    // The progress window stays to say it is done, full, and holds the window no longer.
    auto* progress = form.findChild<Dialog*>();
    QVERIFY(progress);
    QTRY_COMPARE(progress->resultLabel()->text(), QStringLiteral("Done."));
    QCOMPARE(progress->countLabel()->text(), QStringLiteral("3 of 3"));
    QCOMPARE(progress->bar()->percentage(), 100);
    QVERIFY(!QApplication::activeModalWidget());
  }

  // An operator whose locale writes a decimal comma types prices and stock with it; the table
  // and the register get points, never a comma.
  void decimalCommaNeverReachesTheRegister() {
    QLocale::setDefault(QLocale(QLocale::Polish, QLocale::Poland));
    open(kTabItems, items(2));
    Form1& form = fx->form();
    auto type = [&](const char* name, const char* text) {
      auto* edit = form.findChild<QLineEdit*>(QString::fromLatin1(name));
      QVERIFY(edit);
      edit->selectAll();
      QTest::keyClick(edit, Qt::Key_Backspace);
      QTest::keyClicks(edit, QString::fromLatin1(text));
    };
    type("ZelDBEditBox1_3_edit", "2a");     // department: the letter is refused
    type("ZelDBEditBox1_4_edit", "12,50");  // sales price #1
    type("ZelDBEditBox1_5_edit", "3,25");   // sales price #2
    type("ZelDBEditBox1_6_edit", "1,5");    // in stock
    QTest::mouseClick(form.findChild<QPushButton*>(QStringLiteral("ZelDBMaster1_Save")),
                      Qt::LeftButton);
    QCOMPARE(fx->field("plus", 1, "PRICE"), std::string("       12.50"));
    Operator op;
    QTest::mouseClick(button(form, "ZelDBButton1"), Qt::LeftButton);
    QLocale::setDefault(QLocale::c());
    const auto state = sim->snapshot();
    QVERIFY(!state.journal.empty());
    QCOMPARE(state.journal[0].command, std::string("P/0001/1001/ITEM 1/002//12.50//1.5//3.25//"));
    for (const auto& entry : state.journal)
      QVERIFY2(entry.command.find(',') == std::string::npos, entry.command.c_str());
  }

  // A picture the register cannot print is named for what it is, in the message's body, and
  // nothing is sent.
  void pictureProblemsAreNamed_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("says");
    QTest::newRow("colour PNG") << "png"
                                << "is a PNG file";
    QTest::newRow("24-bit BMP") << "bmp24"
                                << "24 bits per pixel";
    QTest::newRow("too wide") << "wide"
                              << "is 264 x 8 pixels";
    QTest::newRow("width not a multiple of 8") << "odd"
                                               << "must be a multiple of 8";
    QTest::newRow("no picture selected") << "none"
                                         << "No picture is selected";
  }
  void pictureProblemsAreNamed() {
    QFETCH(QString, kind);
    QFETCH(QString, says);
    open(kTabMessageIcon);
    Form1& form = fx->form();
    auto* page = form.messageIconPage();
    QTemporaryDir dir;
    QString path;
    if (kind == "png") {
      QImage colour(32, 8, QImage::Format_RGB32);
      colour.fill(Qt::red);
      path = dir.filePath("logo.png");
      QVERIFY(colour.save(path, "PNG"));
    } else if (kind != "none") {
      const QSize size = kind == "wide"  ? QSize(264, 8)
                         : kind == "odd" ? QSize(30, 8)
                                         : QSize(32, 8);
      QImage image(size, kind == "bmp24" ? QImage::Format_RGB888 : QImage::Format_Mono);
      image.fill(0);
      path = dir.filePath("logo.bmp");
      QVERIFY(image.save(path, "BMP"));
    }
    commands->iconFile = path;
    Operator op;
    QTest::mouseClick(page->ZelDBButton7, Qt::LeftButton);
    QCOMPARE(op.questions.size(), size_t(1));
    QVERIFY2(op.questions[0].contains(says), qPrintable(op.questions[0]));
    QVERIFY(!op.questions[0].contains(QStringLiteral("Packet error")));
    QVERIFY(sim->snapshot().journal.empty());
  }

  // A header the register refuses is said in a message, with what to do and where the log is.
  void failedHeaderIsShown() {
    open(kTabHeaderFooter);
    Form1& form = fx->form();
    auto* page = form.headerFooterPage();
    QVERIFY(sim->configure("result H/ 5"));
    Operator op;
    QTest::mouseClick(page->ZelDBButton15, Qt::LeftButton);
    QCOMPARE(op.questions.size(), size_t(1));
    // The register's answer is the log's last entry, quoted.
    QVERIFY2(op.questions[0].startsWith(QStringLiteral("The header was not downloaded: the "
                                                       "register answered \"'")) &&
                 op.questions[0].contains(QString::fromStdString(fx->folder() + "err.log")),
             qPrintable(op.questions[0]));
  }

  // Cancel in the progress window after record 2 of 5: the register has two items, no question.
  void cancelAfterRecordTwo() {
    open(kTabItems, items(5));
    Form1& form = fx->form();
    Operator op(QMessageBox::Yes);
    sim->configure("result P/0001/ 7");  // an error logged before the cancel
    op.onProgress = [&](Dialog& d) {
      if (d.bar()->Value() >= 2 && TransferState == 1) d.cancelButton()->click();
    };
    QTest::mouseClick(button(form, "ZelDBButton1"), Qt::LeftButton);
    QCOMPARE(int(TransferState), 0);
    QVERIFY(op.questions.empty());  // a cancel skips the question
    const auto state = sim->snapshot();
    QVERIFY(!state.reg.items.count(3));
    QVERIFY(state.reg.items.count(2));
    QVERIFY(button(form, "ZelDBButton1")->isEnabled());
  }

  // A failed record: the end-of-transfer question, and Yes shows err.log in the viewer.
  void endQuestionShowsTheLog() {
    open(kTabItems, items(3));
    Form1& form = fx->form();
    QVERIFY(sim->configure("result P/0002/ 7"));
    Operator op(QMessageBox::Yes);
    QTest::mouseClick(button(form, "ZelDBButton1"), Qt::LeftButton);
    QCOMPARE(op.questions.size(), size_t(1));
    QVERIFY(op.questions[0].startsWith("Tallymate detects some errors"));
    QCOMPARE(op.logs.size(), size_t(1));
    QCOMPARE(
        op.logs[0],
        QStringLiteral("'ITEM 2'->PLU index range error: Correct command's PLU index number\n\n"));
    QVERIFY(QFile::exists(QString::fromStdString(fx->folder() + "err.log")));
  }

  // Upload reads the register into the table and the list shows it at once.
  void uploadRefillsTheList() {
    open(kTabItems, items(1));
    Form1& form = fx->form();
    sim->apply("P/0001/777/ESPRESSO/002//1.50//10//1.80//");
    sim->apply("P/0002/778/LATTE/002//2.50//10//2.80//");
    sim->apply("P/0003/779/MOCHA/002//3.50//10//3.80//");
    Operator op;
    QTest::mouseClick(button(form, "ZelDBButton2"), Qt::LeftButton);
    QCOMPARE(fx->recordCount("plus"), 3L);
    QCOMPARE(fx->field("plus", 3, "DESCR"), std::string("MOCHA"));
    auto* list = form.findChild<QAbstractItemView*>(QStringLiteral("ListView1"));
    QVERIFY(list);
    QTRY_COMPARE(list->model()->rowCount(), 3);
    QCOMPARE(list->model()->index(1, 2).data().toString(), QStringLiteral("LATTE"));
  }

  // After an upload the edit boxes show the table, not what they showed before: standing on
  // record 5 of 5, an upload of 3 items leaves the navigator on record 3 with its new content,
  // so Save can only write what the boxes show. Records read are unchanged in the change states.
  void uploadReloadsTheEditBoxes() {
    open(kTabItems, items(5));
    Form1& form = fx->form();
    auto* master = form.findChild<ZelDBMaster*>(QStringLiteral("ZelDBMaster1"));
    QVERIFY(master);
    master->GoToRecord(5);
    auto* code = form.findChild<ZelDBEditBox*>(QStringLiteral("ZelDBEditBox1_1"));
    auto* descr = form.findChild<ZelDBEditBox*>(QStringLiteral("ZelDBEditBox1_2"));
    QVERIFY(code && descr);
    QCOMPARE(code->text(), QStringLiteral("1005"));
    form.session()->records.items.set(1, tmx::kModified);
    sim->apply("P/0001/777/ESPRESSO/002//1.50//10//1.80//");
    sim->apply("P/0002/778/LATTE/002//2.50//10//2.80//");
    sim->apply("P/0003/779/MOCHA/002//3.50//10//3.80//");
    Operator op;
    QTest::mouseClick(button(form, "ZelDBButton2"), Qt::LeftButton);
    QCOMPARE(fx->recordCount("plus"), 3L);
    QCOMPARE(master->recordNumber(), 3);
    QCOMPARE(code->text(), QStringLiteral("779"));
    QCOMPARE(descr->text(), QStringLiteral("MOCHA"));
    QCOMPARE(int(form.recordState(kTabItems, 1)), int(tmx::kUnchanged));
    // Standing on record 2, a second upload rewrites it: the boxes follow.
    master->GoToRecord(2);
    sim->apply("P/0002/999/CHANGED/002//2.50//10//2.80//");
    QTest::mouseClick(button(form, "ZelDBButton2"), Qt::LeftButton);
    QCOMPARE(master->recordNumber(), 2);
    QCOMPARE(descr->text(), QStringLiteral("CHANGED"));
  }

  // An upload can be undone: the old items and their change states come back. A download of
  // the table since the upload withdraws the undo (the register holds the uploaded items).
  void uploadUndoneUntilADownload() {
    open(kTabItems, items(2));
    Form1& form = fx->form();
    form.session()->records.items.set(2, tmx::kModified);
    sim->apply("P/0001/777/ESPRESSO/002//1.50//10//1.80//");
    sim->apply("P/0002/778/LATTE/002//2.50//10//2.80//");
    sim->apply("P/0003/779/MOCHA/002//3.50//10//3.80//");
    auto* undo = button(form, "UndoReplace");
    QVERIFY(!undo->isEnabled());
    {
      Operator op;
      QTest::mouseClick(button(form, "ZelDBButton2"), Qt::LeftButton);
    }
    QCOMPARE(fx->recordCount("plus"), 3L);
    QVERIFY(undo->isEnabled());
    {
      Operator op(QMessageBox::Yes);
      QTest::mouseClick(undo, Qt::LeftButton);
      QCOMPARE(op.questions.size(), size_t(1));
      QVERIFY(op.questions[0].startsWith(
          QStringLiteral("Put back the item table as it was before the upload of ")));
    }
    QCOMPARE(fx->recordCount("plus"), 2L);
    QCOMPARE(fx->field("plus", 2, "DESCR"), std::string("ITEM 2"));
    QCOMPARE(int(form.recordState(kTabItems, 2)), int(tmx::kModified));
    QVERIFY(!undo->isEnabled());
    {
      Operator op;
      QTest::mouseClick(button(form, "ZelDBButton2"), Qt::LeftButton);
    }
    QVERIFY(undo->isEnabled());
    {
      Operator op;
      QTest::mouseClick(button(form, "ZelDBButton1"), Qt::LeftButton);
    }
    QCOMPARE(sim->snapshot().reg.items.at(3).descr, std::string("MOCHA"));
    QVERIFY(!undo->isEnabled());
    QCOMPARE(fx->recordCount("plus"), 3L);
  }

  // On the Message - Icon tab Download sends the message (a "/" as "."); Upload stays off.
  void messageDownload() {
    open(kTabMessageIcon);
    Form1& form = fx->form();
    auto* page = form.messageIconPage();
    QVERIFY(page);
    page->Text1->setText(QStringLiteral("OPEN 9/18"));
    Operator op;
    QVERIFY(!button(form, "ZelDBButton2")->isEnabled());
    QTest::mouseClick(button(form, "ZelDBButton1"), Qt::LeftButton);
    QCOMPARE(sim->snapshot().reg.message, std::string("OPEN 9.18"));
    QVERIFY(button(form, "ZelDBButton1")->isEnabled());
    QVERIFY(!button(form, "ZelDBButton2")->isEnabled());  // the tab's own availability again
  }

  // Download Header sends the prepared lines of the Header/Footer tab.
  void headerDownload() {
    open(kTabHeaderFooter);
    Form1& form = fx->form();
    auto* page = form.headerFooterPage();
    QVERIFY(page);
    page->Text7[0]->setText(QStringLiteral("SHOP"));
    Operator op;
    QTest::mouseClick(page->ZelDBButton15, Qt::LeftButton);
    const auto state = sim->snapshot();
    QCOMPARE(state.reg.header[0].text, std::string(14, ' ') + "SHOP" + std::string(14, ' '));
    QCOMPARE(state.reg.header[0].style, std::string("1"));
  }

  // Letters typed into the pages reach the register as Windows-1250 bytes; a letter the register
  // cannot print is refused at the keyboard, named, and never sent as a stand-in byte.
  void typedTextsReachTheRegisterInItsCodePage() {
    open(kTabHeaderFooter);
    Form1& form = fx->form();
    auto* page = form.headerFooterPage();
    QVERIFY(page);
    page->Text7[0]->clear();
    page->Text7[0]->setFocus();
    typeText(page->Text7[0], QString::fromUtf8("ŁÓDŹ"));
    auto* validator = qobject_cast<const AnsiValidator*>(page->Text7[1]->validator());
    QVERIFY(validator);
    QSignalSpy refused(validator, &AnsiValidator::refused);
    page->Text7[1]->clear();
    typeText(page->Text7[1], QString::fromUtf8("Año"));
    QCOMPARE(page->Text7[1]->text(), QStringLiteral("Ao"));
    QCOMPARE(refused.count(), 1);
    QCOMPARE(refused.at(0).at(0).toString(), QString::fromUtf8("ñ"));
    {
      Operator op;
      QTest::mouseClick(page->ZelDBButton15, Qt::LeftButton);
    }
    auto state = sim->snapshot();
    QCOMPARE(state.reg.header[0].text,
             std::string(14, ' ') + "\xA3\xD3\x44\x8F" + std::string(14, ' '));
    QCOMPARE(state.reg.header[1].text, std::string(15, ' ') + "Ao" + std::string(15, ' '));

    form.setCurrentTab(kTabMessageIcon);
    auto* icon = form.messageIconPage();
    QVERIFY(icon);
    icon->Text1->clear();
    typeText(icon->Text1, QString::fromUtf8("Příliš žluťoučký kůň, Árvíztűrő"));
    {
      Operator op;
      QTest::mouseClick(button(form, "ZelDBButton1"), Qt::LeftButton);
    }
    QCOMPARE(sim->snapshot().reg.message,
             std::string("P\xF8\xEDli\x9A \x9Elu\x9Dou\xE8k\xFD k\xF9\xF2, \xC1rv\xEDzt\xFBr\xF5"));
  }

  // The logo transfer reports its rows through Text5 and Text4 into the progress window;
  // "Download Icon" is off while it runs and both boxes are empty afterwards.
  void iconProgress() {
    open(kTabMessageIcon);
    Form1& form = fx->form();
    auto* page = form.messageIconPage();
    QTemporaryDir dir;
    QImage logo(64, 12, QImage::Format_Mono);
    logo.fill(1);
    const QString path = dir.filePath("logo.bmp");
    QVERIFY(logo.save(path, "BMP"));
    commands->iconFile = path;
    Operator op;
    int maximum = 0, highest = 0;
    bool buttonOff = true;
    QString rows;
    op.onProgress = [&](Dialog& d) {
      maximum = std::max(maximum, d.bar()->Max());
      highest = std::max(highest, d.bar()->Value());
      buttonOff &= !page->ZelDBButton7->isEnabled();
      if (!page->Text5->text().isEmpty()) rows = page->Text5->text();
      QCOMPARE(d.titleLabel()->text(), QStringLiteral("Downloading icon ...."));
    };
    QTest::mouseClick(page->ZelDBButton7, Qt::LeftButton);
    QVERIFY(op.questions.empty());
    QCOMPARE(rows, QStringLiteral("12"));
    QCOMPARE(maximum, 12);
    QVERIFY(highest >= 1);
    QVERIFY(buttonOff);
    QVERIFY(page->ZelDBButton7->isEnabled());
    QVERIFY(page->Text4->text().isEmpty() && page->Text5->text().isEmpty());
    QCOMPARE(sim->snapshot().reg.display, std::string("ICON OK."));
  }
};

QTEST_MAIN(WindowTransfersTest)
#include "window_transfers_test.moc"
