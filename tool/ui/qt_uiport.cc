#include "ui/qt_uiport.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QMessageBox>
#include <QTimer>

#include "app/program_folder.h"
#include "exchange/column_map.h"
#include "ui/ansi.h"
#include "ui/log_dialog.h"
#include "ui/mapping_dialog.h"
#include "ui/progress_dialog.h"

namespace tmx::ui {

namespace {
QString utf8(const std::string& s) { return QString::fromStdString(s); }
}  // namespace

QtUiPort::QtUiPort(QWidget* parent) : parent_(parent) {}

QtUiPort::~QtUiPort() { delete progress_; }

Dialog* QtUiPort::progressWindow() const { return progress_; }

namespace {
QString errorLogPath() {
  return QString::fromStdString(tmx::ProgramFolder) + QStringLiteral("err.log");
}
}  // namespace

void QtUiPort::progressBegin(const std::string& caption, int32_t maximum) {
  if (!running_) {
    const QFileInfo log(errorLogPath());
    logExisted_ = log.exists();
    logSize_ = log.size();
    logTime_ = log.lastModified();
  }
  const bool fresh = !progress_ || !progress_->isVisible() ||
                     (progress_->ended() && progress_->windowModality() != Qt::ApplicationModal);
  if (!progress_) progress_ = new Dialog(parent_);
  running_ = true;
  progress_->begin(fromAnsi(caption), maximum);
  if (fresh) {
    // A window left showing how the last operation ended takes no input away; a running one
    // does. A window still up from this operation stays as it is: no flicker.
    progress_->hide();
    progress_->setWindowModality(Qt::ApplicationModal);
    progress_->show();
  }
  progress_->raise();
  QCoreApplication::processEvents();
}

void QtUiPort::progressStep(int32_t value, const std::string& status) {
  if (progress_ && running_) progress_->step(value, fromAnsi(status));
  QCoreApplication::processEvents();
}

void QtUiPort::progressEnd() {
  if (!progress_ || !running_) return;
  running_ = false;
  // The word is given once the operation has really ended: a progressBegin that follows at once
  // (a second total within one operation) finds the window still running.
  QTimer::singleShot(0, progress_, [this, p = QPointer<Dialog>(progress_)] {
    if (p && p == progress_ && !running_) settleProgress();
  });
}

void QtUiPort::settleProgress() {
  Dialog* d = progress_;
  const QFileInfo log(errorLogPath());
  const bool logged = log.exists() && log.size() > 0 &&
                      (!logExisted_ || log.size() != logSize_ || log.lastModified() != logTime_);
  // A transfer that honours Cancel stops and clears the request (0); one that ignores it runs to
  // its end and leaves it standing.
  const bool cancelled = d->cancelRequested() && TransferState == 0;
  const Result::Status how = logged      ? Result::Status::Failed
                             : cancelled ? Result::Status::Cancelled
                                         : Result::Status::Ok;
  d->end(how, QDir::toNativeSeparators(log.absoluteFilePath()));
  d->hide();
  d->setWindowModality(Qt::NonModal);
  d->show();
  if (how == Result::Status::Ok)
    QTimer::singleShot(2500, d, [this, p = QPointer<Dialog>(d)] {
      if (p && p->ended() && !running_) p->finish();
    });
}

void QtUiPort::message(const std::string& text, const std::string& title) {
  QMessageBox::information(parent_, fromAnsi(title), fromAnsi(text));
}

bool QtUiPort::ask(const std::string& text, const std::string& title) {
  return QMessageBox::question(parent_, fromAnsi(title), fromAnsi(text),
                               QMessageBox::Yes | QMessageBox::No,
                               QMessageBox::Yes) == QMessageBox::Yes;
}

std::string QtUiPort::inputText(const std::string& prompt, const std::string& title) {
  bool ok = false;
  QString s = QInputDialog::getText(parent_, fromAnsi(title), fromAnsi(prompt), QLineEdit::Normal,
                                    QString(), &ok);
  return ok ? toAnsi(s) : std::string();
}

std::string QtUiPort::chooseClientFolder(const std::string& start) {
  if (folderChooser) return folderChooser(start);
  return QFileDialog::getExistingDirectory(parent_, QStringLiteral("Select Client Folder"),
                                           utf8(start))
      .toStdString();
}

std::string QtUiPort::chooseFile(FileMode mode, const std::string& title, const std::string& filter,
                                 const std::string& folder) {
  // Filters come Qt-style; an empty filter offers every file.
  const QString qfilter = filter.empty() ? QString() : utf8(filter);
  QString path =
      mode == FileMode::Open
          ? QFileDialog::getOpenFileName(parent_, fromAnsi(title), utf8(folder), qfilter)
          : QFileDialog::getSaveFileName(parent_, fromAnsi(title), utf8(folder), qfilter);
  return path.toStdString();
}

void QtUiPort::mapColumns(tmx::TableKind kind, const std::vector<std::string>& values) {
  if (!columnMapModel) return;
  std::unique_ptr<ColumnMapModel> model = columnMapModel(kind, values);
  if (!model) return;
  Dialog1 dialog(*model, parent_);
  dialog.exec();
}

void QtUiPort::showLog(const std::string& path) {
  Dialog3 viewer(utf8(path), parent_);
  viewer.exec();
}

}  // namespace tmx::ui
