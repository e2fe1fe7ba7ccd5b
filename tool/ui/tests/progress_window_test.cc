// The progress window as the core drives it through the Qt UiPort.
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include "app/uiport.h"
#include "ui/progress_dialog.h"
#include "ui/qt_uiport.h"
#include "ui/xp_progressbar.h"

using namespace tmx;
using namespace tmx::ui;

class ProgressWindowTest : public QObject {
  Q_OBJECT
 private slots:
  void init() { TransferState = 0; }

  // The window as the core drives it through the UiPort.
  void windowFollowsTheOperations() {
    QtUiPort ui;
    ui.progressBegin("Downloading Items", 200);
    Dialog* d = ui.progressWindow();
    QVERIFY(d);
    QVERIFY(d->isVisible());
    QCOMPARE(d->titleLabel()->text(), QStringLiteral("Downloading Items"));
    QCOMPARE(d->bar()->Max(), 200);
    QCOMPARE(d->bar()->Scrolling(), 6);
    QCOMPARE(d->bar()->Color(), 0x0000FFFFu);
    ui.progressStep(50, "record \xb9");  // Windows-1250 a-ogonek
    QCOMPARE(d->bar()->percentage(), 25);
    QCOMPARE(d->statusLabel()->text(), QString::fromUtf8("record ą"));
    // A second begin while shown reuses the window with the new caption and maximum.
    ui.progressBegin("Downloading icon ....", 10);
    QCOMPARE(ui.progressWindow(), d);
    QCOMPARE(d->bar()->Max(), 10);
    ui.progressEnd();
    QVERIFY(!ui.progressWindow());
    ui.progressEnd();  // a second end is harmless
    ui.progressStep(3, "");  // and so is a step without a window
  }

  // The button only asks the running operation to stop; the operation sees it at its next step.
  void cancelBetweenRecords() {
    QtUiPort ui;
    TransferState = 1;
    ui.progressBegin("Downloading Items", 10);
    QPushButton* cancel = ui.progressWindow()->cancelButton();
    QCOMPARE(cancel->text(), QStringLiteral("Cancel"));
    int stoppedAfter = 0;
    for (int i = 1; i <= 10; ++i) {
      if (i == 4) QMetaObject::invokeMethod(cancel, "click", Qt::QueuedConnection);
      ui.progressStep(i, "");
      if (TransferState == 2) {
        stoppedAfter = i;
        break;
      }
    }
    QCOMPARE(stoppedAfter, 4);
    QVERIFY(ui.progressWindow()->isVisible());  // the button does nothing else
    ui.progressEnd();
  }

  // The close box and Escape act like the button; only the operation closes the window.
  void closeBoxAsksToStop() {
    QtUiPort ui;
    TransferState = 1;
    ui.progressBegin("Downloading Items", 10);
    Dialog* d = ui.progressWindow();
    QVERIFY(!d->close());
    QCOMPARE(int(TransferState), 2);
    QVERIFY(d->isVisible());
    TransferState = 1;
    QTest::keyClick(d, Qt::Key_Escape);
    QCOMPARE(int(TransferState), 2);
    QVERIFY(d->isVisible());
    ui.progressEnd();
  }
};

QTEST_MAIN(ProgressWindowTest)
#include "progress_window_test.moc"
