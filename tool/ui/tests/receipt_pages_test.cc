// The Header/Footer and Message - Icon pages: what the operator's edits make of the receipt
// lines and the commands the downloads send.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QtTest>

#include "ecr/receipt_lines.h"
#include "ui/receipt_pages.h"

using namespace tmx;
using namespace tmx::ui;

namespace {

std::string spaces(int n) { return std::string(size_t(n), ' '); }
std::string slashes(int n) { return std::string(size_t(n), '/'); }

void type(QLineEdit* box, const QString& text) {
  box->clear();
  QTest::keyClicks(box, text);
}

}  // namespace

class ReceiptPagesTest : public QObject {
  Q_OBJECT
 private slots:
  void startsWithNormalHeaderAndEveryLineSent() {
    ecr::ReceiptLines lines;
    HeaderFooterPage page(lines);
    QVERIFY(page.Option3[0]->isChecked());
    QCOMPARE(lines.headerStyle(), int16_t(1));
    QCOMPARE(lines.footerStyle(), int16_t(0));  // no footer option chosen yet
    QVERIFY(page.Check88->isChecked() && page.Check99->isChecked());
    for (int k = 0; k < 9; ++k) QVERIFY(lines.selected(k));
    QCOMPARE(page.findChild<QLineEdit*>("Text7_8"), page.Text7[8]);
    QCOMPARE(page.findChild<QLabel*>("Label8_6")->text(), QStringLiteral("Line1"));
  }

  // The commands of the operator's edits, as the header and footer downloads send them.
  void commands() {
    ecr::ReceiptLines lines;
    HeaderFooterPage page(lines);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));

    // Only header line 0, "Normal", SHOP centred: 14 spaces either side, then ten slashes.
    QTest::mouseClick(page.Check88, Qt::LeftButton);  // "All" off: no header line is sent
    QCOMPARE(lines.HeaderCommand(), "H/" + slashes(12));
    QVERIFY(page.Check8[6]->isChecked());  // the footer's boxes are not the header's
    page.Check8[0]->setChecked(true);
    type(page.Text7[0], "SHOP");
    QCOMPARE(lines.HeaderCommand(), "H/1/" + spaces(14) + "SHOP" + spaces(14) + "/" + slashes(10));

    // Only line 3, "Double height", SALE: six slashes, 2/, the line, one slash, four slashes.
    page.Check8[0]->setChecked(false);
    QTest::mouseClick(page.Option3[1], Qt::LeftButton);
    QCOMPARE(lines.headerStyle(), int16_t(2));
    page.Check8[3]->setChecked(true);
    type(page.Text7[3], "SALE");
    QCOMPARE(lines.HeaderCommand(),
             "H/" + slashes(6) + "2/" + spaces(14) + "SALE" + spaces(14) + "/" + slashes(4));

    // A footer option changes only the footer's style; a "/" travels as ".".
    QTest::mouseClick(page.Option3[6], Qt::LeftButton);
    QCOMPARE(lines.footerStyle(), int16_t(3));
    QCOMPARE(lines.headerStyle(), int16_t(2));
    QVERIFY(page.Option3[1]->isChecked());
    type(page.Text7[6], "A/B");
    page.Check8[7]->setChecked(false);
    page.Check8[8]->setChecked(false);
    QCOMPARE(lines.FooterCommand(), "F/3/" + spaces(6) + "A.B" + spaces(7) + "/" + slashes(4));
  }

  // A footer line typed before any footer option was chosen goes with style 0; a later style
  // change does not re-prepare it.
  void styleAppliesToLinesEditedAfterwards() {
    ecr::ReceiptLines lines;
    HeaderFooterPage page(lines);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    type(page.Text7[6], "THANK YOU");
    const std::string before = lines.prepared(6);
    QCOMPARE(before.size(), size_t(32));
    QTest::mouseClick(page.Option3[7], Qt::LeftButton);  // "Double height/Width"
    QCOMPARE(lines.prepared(6), before);
    QTest::mouseClick(page.Check99, Qt::LeftButton);  // all footer lines off ...
    page.Check8[6]->setChecked(true);                 // ... but the first
    QCOMPARE(lines.FooterCommand().substr(0, 4), std::string("F/4/"));
    type(page.Text7[6], "THANK YOU");
    QCOMPARE(lines.prepared(6).size(), size_t(16));  // double width: 16 characters
  }

  // The boxes hold what the register takes: 32 characters a line, 96 in the message, one in
  // the icon position; text reaches the model as Windows-1250.
  void entryLimits() {
    ecr::ReceiptLines lines;
    HeaderFooterPage page(lines);
    MessageIconPage icon;
    page.show();
    icon.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    type(page.Text7[2], QString(40, 'X'));
    QCOMPARE(page.Text7[2]->text().size(), 32);
    QCOMPARE(lines.text(2), std::string(32, 'X'));
    type(icon.Text1, QString(120, 'M'));
    QCOMPARE(icon.Text1->text().size(), 96);
    QCOMPARE(icon.Text6->text(), QStringLiteral("1"));
    type(icon.Text6, "93");
    QCOMPARE(icon.Text6->text(), QStringLiteral("9"));
    page.Text7[4]->insert(QString::fromUtf8("ŁĄKA"));  // as pasted: keyClicks takes Latin-1 only
    QCOMPARE(lines.text(4), std::string("\xa3\xa5KA"));
  }

  void picturePreview() {
    QTemporaryDir dir;
    QImage logo(400, 100, QImage::Format_Mono);
    logo.fill(0);
    const QString path = dir.filePath("logo.bmp");
    QVERIFY(logo.save(path));
    MessageIconPage page;
    QVERIFY(page.showPicture(path));
    QVERIFY(!page.Picture2->pixmap().isNull());
    QVERIFY(page.Picture2->pixmap().width() <= page.Picture2->width());  // scaled to fit
    QVERIFY(!page.showPicture(dir.filePath("missing.bmp")));
    QVERIFY(page.Picture2->pixmap().isNull());
  }
};

QTEST_MAIN(ReceiptPagesTest)
#include "receipt_pages_test.moc"
