// Programming the register from the tables and reading it back, record by record, and the
// downloads of the receipt header and footer, the scrolling message and the logo.
//
// Every transfer follows one frame: clear the error flag, open the table, open the port
// (failure: "Can not open serial port n", nothing changed), delete err.log, one exchange per
// record with a display command after each success and a log entry after each failure, a
// progress step after each record where a Cancel (TransferState 2) is honoured, the question
// whether to show the log when entries were written, then close port, table and progress.
//
// All operations run on the caller's thread and reach a person only through the UiPort.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "app/catalogue.h"
#include "app/result.h"
#include "app/uiport.h"
#include "data/table_kind.h"
#include "ecr/error_log.h"
#include "ecr/receipt_lines.h"
#include "ecr/record_state.h"
#include "ecr/reply.h"

struct CODE4;

namespace tmx::ecr {

struct LinkApi;

// The operator texts the transfers show, from the message catalogue (defaults: its English
// texts). `log` holds the result texts and the link texts of err.log.
struct EcrTexts {
  LogTexts log;
  std::string cannotOpenPort = "Can not open serial port ";
  std::string endQuestion =
      "Tallymate detects some errors during this procedure. Do you want the error log file to be "
      "displayed?";
  std::string downloadingHeader = "Downloading Header ....";
  std::string downloadingFooter = "Downloading Footer ....";
  std::string downloadingItems = "Downloading Items";
  std::string readingItems = "Reading Items ...";
  std::string downloadingDepartments = "Downloading departments ....";
  std::string readingDepartments = "Reading departments .....";
  std::string downloadingClerks = "Downloading clerks ....";
  std::string readingClerks = "Reading clerks .....";
  std::string downloadingMessage = "Downloading message ....";
  std::string downloadingIcon = "Downloading icon ....";
  std::string portTitle = kTallyMaterTitle;  // title of the port message
  std::string appTitle = "TallymateSrv";     // title of the end-of-transfer question
};

// How a transfer ends (app/result.h): ok when every record went through; cancelled when the
// operator stopped it between records; failed and told when nothing was done (the port or the
// link library could not be opened, the table could not be opened, an upload's information
// request failed, a logo file was refused, the table engine failed during an upload and the
// table was put back); failed, told and partly done when the register refused some records (the
// error log names them; the others went through). The header and footer downloads, which ask
// nothing, leave the register's refusal to the face (failed, not told).
// The tool's register state: one per process (the window keeps one; batch mode one per run).
class EcrSession {
 public:
  // `logName`: the error log's file in the program folder (batch runs on several registers at
  // once give each its own, then join them into err.log).
  EcrSession(UiPort& ui, CODE4* engine, std::string programFolder,
             const std::string& logName = "err.log");
  EcrSession(const EcrSession&) = delete;
  EcrSession& operator=(const EcrSession&) = delete;

  UiPort& ui;
  CODE4* engine;
  std::string programFolder;  // ends with "/"
  int16_t port = 1;           // settings "Port"
  int32_t baud = 115200;      // settings "Baud"
  std::string device;         // device stored for the port; empty: the library's own mapping
  EcrTexts texts;
  RecordStates records;
  ReceiptLines receipt;
  // The options "Download only the modified items/departments", read afresh for every record.
  std::function<bool()> modifiedItemsOnly = [] { return false; };
  std::function<bool()> modifiedDepartmentsOnly = [] { return false; };
  // The logo transfer's row and total texts (the window shows them in Text4 and Text5);
  // which = 4 row, 5 total; an empty text empties the box.
  std::function<void(int which, const std::string& text)> iconText;

  ErrorLog& log() { return log_; }
  bool errorLogged() const { return log_.logged(); }
  const EcrInfo& info(int16_t port);  // EcrInfo: one record for every port number

  // The library, loaded on first use; null with `why` when it or a function is missing.
  const LinkApi* link(std::string* why);

 private:
  ErrorLog log_;
  std::map<int16_t, EcrInfo> info_;
  friend bool ReadEcrInfo(EcrSession& s, int16_t port, int16_t* result);
};

// Fills the port's EcrInfo from the register's "v/" reply. False when the request failed or the
// reply was rejected (a number too big for its field); the record then reads all 0.
bool ReadEcrInfo(EcrSession& s, int16_t port, int16_t* result = nullptr);

// The "info" request on its own: opens the port, reads the register information into *info,
// closes the port. When the register did not answer: a failure (not told) naming its result
// code, which *result holds.
Result ReadRegisterInfo(EcrSession& s, EcrInfo* info, int16_t* result);

// Records carrying the table's deletion mark become "marked deleted" in the session's states, as
// the window's editors mark them when they show them. Batch mode starts its downloads from this.
// Fails (told) when the table cannot be opened.
Result MarkDeletedRecords(EcrSession& s, TableKind kind);

// The transfer of a kind (the window's tab and the batch word map to a kind once).
Result Download(EcrSession& s, TableKind kind);
Result Upload(EcrSession& s, TableKind kind);

Result DownloadItems(EcrSession& s);
Result UploadItems(EcrSession& s);
Result DownloadDepartments(EcrSession& s);
Result UploadDepartments(EcrSession& s);
Result DownloadClerks(EcrSession& s);
Result UploadClerks(EcrSession& s);

Result DownloadHeader(EcrSession& s);
// Ok without sending anything when no footer line is selected.
Result DownloadFooter(EcrSession& s);
Result DownloadMessage(EcrSession& s, const std::string& text);
// `position` is the text of the "Icon Position" box: its numeric value, rounded halves to even.
Result DownloadIcon(EcrSession& s, const std::string& path, const std::string& position);

}  // namespace tmx::ecr
