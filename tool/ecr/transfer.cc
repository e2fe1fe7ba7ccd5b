#include "ecr/transfer.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <span>
#include <vector>

#include "app/codepage.h"
#include "app/tool_settings.h"
#include "data/table_rewrite.h"
#include "ecr/commands.h"
#include "ecr/link_loader.h"
#include "ecr/port_diagnosis.h"
#include "tables/table_store.h"

namespace tmx::ecr {

namespace {

constexpr int32_t kParityNone = 110;  // the character "n"
constexpr TwWindow kRowWindow = 4;    // Text4: the logo row being sent
constexpr TwWindow kTotalWindow = 5;  // Text5: the number of logo rows

// The library's own messages are Windows-1253 texts; the tool's person-facing texts are
// Windows-1250. ASCII is common to both; Greek capitals that look like Latin letters (the
// library writes "Error" with a capital Epsilon) become those letters, anything else "?".
std::string LinkTextToTool(const char* text) {
  static const char kLookalike[] =
      "A"
      "B"
      "?"
      "?"
      "E"
      "Z"
      "H"
      "?"
      "I"
      "K"
      "?"
      "M"
      "N"
      "?"
      "O"
      "?"
      "P"
      "?"
      "?"
      "T"
      "Y"
      "?"
      "X";  // 0xC1 .. 0xD7
  std::string out;
  for (const char* p = text ? text : ""; *p; ++p) {
    unsigned char c = static_cast<unsigned char>(*p);
    if (c < 0x80)
      out += static_cast<char>(c);
    else if (c >= 0xC1 && c <= 0xD7)
      out += kLookalike[c - 0xC1];
    else
      out += '?';
  }
  return out;
}

class Line;
void MessageBoxToUi(const char* text, const char* title, void* user);

// The port of one operation: loads the library, opens and configures the line, and closes it
// again. The library's message boxes reach the person through the session's UiPort meanwhile.
class Line {
 public:
  explicit Line(EcrSession& s) : s_(s) {}
  ~Line() {
    if (link_) link_->TwSetMessageBoxHandler(nullptr, nullptr);
  }

  // Loads the library; on failure shows the port message with the reason and returns false.
  bool Load() {
    std::string why;
    link_ = s_.link(&why);
    if (!link_) {
      Tell(s_.texts.cannotOpenPort + std::to_string(s_.port) + "\n" + Utf8ToCp1250(why));
      return false;
    }
    link_->TwSetMessageBoxHandler(&MessageBoxToUi, this);
    return true;
  }

  // Shows one of the library's own message boxes; the library shows them when it refuses what
  // it was given (a logo file it cannot use), so the operation counts them.
  void LinkMessage(const char* text, const char* title) {
    ++linkMessages_;
    s_.ui.message(LinkTextToTool(text), LinkTextToTool(title));
  }
  int linkMessages() const { return linkMessages_; }

  // OpenPort(port, baud, "n", 8, 1) and SetTimeout(port, 1); a failure shows the port message.
  bool Open() {
    if (!s_.device.empty()) link_->TwSetPortDevice(s_.port, s_.device.c_str());
    if (link_->OpenPort(s_.port, static_cast<uint32_t>(s_.baud), kParityNone, 8, 1) != 1) {
      char reason[512] = {};
      link_->TwPortError(s_.port, reason, sizeof reason);
      Tell(s_.texts.cannotOpenPort + std::to_string(s_.port) + "\n" +
           Utf8ToCp1250(DescribePortFailure(s_.port, s_.device, reason)));
      return false;
    }
    link_->SetTimeout(s_.port, 1);
    return true;
  }

  void Close() { link_->ClosePort(s_.port); }

  int16_t Send(const std::string& command) {
    return link_->VezoZudUdodIru(s_.port, command.c_str());
  }
  // A display command on the register; its own result is never examined.
  void Display(const std::string& text) { Send(DisplayCommand(text)); }

  int16_t Request(const std::string& command, std::string* reply) {
    TwString text = nullptr;
    int32_t r = link_->GetPacket(s_.port, command.c_str(), &text);
    reply->assign(text ? text : "", text ? link_->TwStringLength(text) : 0);
    link_->TwFreeString(text);
    return static_cast<int16_t>(r);
  }

  const LinkApi* link() const { return link_; }
  // The port's failure, as Load or Open told it.
  Result Failure() const { return Result::Told(told_); }

  // After a failed exchange: true, with the reason, when the register cannot be reached at all
  // (a network register whose connection ended and cannot be made again), so that the records
  // after this one need not each wait for it and fill the log. A serial register that does not
  // answer gives 101 too, but so does a register's own result code 101, so that alone stops
  // nothing.
  bool Unreachable(int16_t result, std::string* why) const {
    if (result != 101) return false;
    char reason[512] = {};
    if (link_->TwPortError(s_.port, reason, sizeof reason) <= 0) return false;
    *why = reason;
    return true;
  }

 private:
  void Tell(std::string text) {
    told_ = std::move(text);
    s_.ui.message(told_, s_.texts.portTitle);
  }

  EcrSession& s_;
  const LinkApi* link_ = nullptr;
  int linkMessages_ = 0;
  std::string told_;
};

void MessageBoxToUi(const char* text, const char* title, void* user) {
  static_cast<Line*>(user)->LinkMessage(text, title);
}

// The progress window of one operation; ended on every path that began it.
class Progress {
 public:
  explicit Progress(UiPort& ui) : ui_(ui) {}
  ~Progress() { End(); }
  void Begin(const std::string& caption, long maximum) {
    End();  // a new total restarts the window
    ui_.progressBegin(caption, static_cast<int32_t>(maximum));
    open_ = true;
  }
  void Step(long value) { ui_.progressStep(static_cast<int32_t>(value), ""); }
  void End() {
    if (open_) ui_.progressEnd();
    open_ = false;
  }

 private:
  UiPort& ui_;
  bool open_ = false;
};

// One working table opened for an operation, with the fields it needs.
class Table {
 public:
  Table(EcrSession& s, TableKind kind, std::span<const char* const> fields) : s_(s) {
    std::string path = s.programFolder + "db/" + Layout(kind).name;
    d_ = d4open(s.engine, path.c_str());
    if (!d_) {
      Tell("The table " + Utf8ToCp1250(path) + " cannot be opened.");
      return;
    }
    for (const char* f : fields) {
      FIELD4* h = d4field(d_, f);
      if (!h) {
        Tell("The table " + Utf8ToCp1250(path) + " has no field " + f + ".");
        d4close(d_);
        d_ = nullptr;
        return;
      }
      fields_.push_back(h);
    }
  }
  ~Table() { Close(); }
  void Close() {
    if (d_) d4close(d_);
    d_ = nullptr;
  }
  explicit operator bool() const { return d_ != nullptr; }
  DATA4* d() const { return d_; }
  FIELD4* f(size_t k) const { return fields_[k]; }
  std::string text(size_t k) const { return Trim(f4str(fields_[k])); }
  // Why the table could not be opened, as it was told.
  Result Failure() const { return Result::Told(told_); }

 private:
  void Tell(std::string text) {
    told_ = std::move(text);
    s_.ui.message(told_, s_.texts.portTitle);
  }

  EcrSession& s_;
  DATA4* d_ = nullptr;
  std::vector<FIELD4*> fields_;
  std::string told_;
};

// The register could not be reached: said once, with the reason and what was not done.
void TellUnreachable(EcrSession& s, const std::string& why, long record, long of) {
  s.ui.message("The register cannot be reached: " + Utf8ToCp1250(why) + "\nStopped at record " +
                   std::to_string(record) + " of " + std::to_string(of) +
                   "; the records after it were not transferred.",
               s.texts.portTitle);
}

// A Cancel pressed in the progress window is honoured between records.
bool CancelRequested() {
  if (TransferState != 2) return false;
  TransferState = 0;
  return true;
}

void AskToShowLog(EcrSession& s) {
  if (s.ui.ask(s.texts.endQuestion, s.texts.appTitle)) s.ui.showLog(s.log().path());
}

// The text of a result code as the log gives it, without a subject ("" for codes without one).
std::string ResultText(const EcrSession& s, int16_t code) {
  std::string text = ErrorLogLine(code, "", s.texts.log).substr(2);
  if (text.rfind("->", 0) == 0) text.erase(0, 2);
  return text;
}

// The end of a transfer of many records: some went through, the register refused others (the
// error log names them; `record` is the first) and the person was told (the question about the
// log, or the message that the register cannot be reached).
Result RefusedInPart(EcrSession& s, long record) {
  return Result::ToldPartlyDone("Errors were logged in " + Utf8ToCp1250(s.log().path()), record);
}

// ---- downloads of the three tables ----

struct TableDownload {
  TableKind kind;
  const std::string* caption;
  bool resetState;                            // items and departments: sent records become 0
  const std::function<bool()>* modifiedOnly;  // null: no such option (clerks)
  std::function<std::string(const Table&, long i)> command;
  std::function<std::string(const Table&, long i)> display;
  std::function<std::string(const Table&)> subject;
};

Result RunDownload(EcrSession& s, const TableDownload& op) {
  Line line(s);
  if (!line.Load()) return line.Failure();
  s.log().ClearLogged();
  Table t(s, op.kind, Layout(op.kind).downloadFields);
  if (!t) return t.Failure();
  RecordState* state = &s.records.of(op.kind);
  long n = d4recCount(t.d());
  Progress progress(s.ui);
  progress.Begin(*op.caption, n);
  if (!line.Open()) {
    line.Close();
    return line.Failure();
  }
  s.log().Delete();
  d4top(t.d());
  bool cancelled = false, unreachable = false;
  long firstRefused = 0;
  for (long i = 1; i <= n; ++i) {
    // A record that cannot be read is not sent: its fields would be the previous record's.
    bool readable = d4go(t.d(), i) == 0;
    uint8_t st = state->get(i);
    bool onlyModified = op.modifiedOnly && (*op.modifiedOnly)();
    bool skip =
        !readable || st == kDeleted || (onlyModified && st == kUnchanged && state->tracked(i));
    if (!skip) {
      std::string command = op.command(t, i);
      if (op.resetState) state->set(i, kUnchanged);
      int16_t r = line.Send(command);
      if (r == 0) {
        line.Display(op.display(t, i));
      } else {
        s.log().Write(r, op.subject(t));
        if (firstRefused == 0) firstRefused = i;
      }
      if (std::string why; line.Unreachable(r, &why)) {
        TellUnreachable(s, why, i, n);
        unreachable = true;
        break;
      }
    }
    progress.Step(i);
    if (CancelRequested()) {
      cancelled = true;
      break;
    }
  }
  if (!cancelled && !unreachable && s.errorLogged()) AskToShowLog(s);
  line.Close();
  t.Close();
  progress.End();
  if (cancelled) return Result::Cancelled();
  return s.errorLogged() ? RefusedInPart(s, firstRefused) : Result::Ok();
}

// ---- uploads of the three tables ----

struct TableUpload {
  TableKind kind;
  const std::string* caption;
  int16_t EcrInfo::*count;
  const char* displayText;
  const char* subjectText;
};

Result RunUpload(EcrSession& s, const TableUpload& op) {
  const TableLayout& layout = Layout(op.kind);
  Line line(s);
  if (!line.Load()) return line.Failure();
  s.log().ClearLogged();
  if (!line.Open()) {
    line.Close();
    return line.Failure();
  }
  int16_t infoResult = 0;
  bool infoRead = ReadEcrInfo(s, s.port, &infoResult);
  long n = s.info(s.port).*op.count;
  if (!infoRead || n < 0) {
    // Without the register's counts the upload would read nothing and then remove every
    // record as surplus: stop here and leave the table as it is.
    if (infoResult == 0) infoResult = 102;  // a reply the tool cannot use: a bad packet
    s.log().Delete();
    s.log().Write(infoResult, "Information request");
    const std::string reason = ResultText(s, infoResult);
    const std::string told = "The register did not report how many records it holds" +
                             (reason.empty() ? std::string(".") : ": " + reason) +
                             "\nThe table was left unchanged.";
    s.ui.message(told, s.texts.portTitle);
    line.Close();
    return Result::Told(told);
  }
  TableRewrite table(*s.engine, s.ui, op.kind, "upload", &s.records.of(op.kind));
  if (!table.Begin()) {
    line.Close();
    return Result::Told("The " + std::string(layout.noun) + " was not changed.");
  }
  std::vector<FIELD4*> fields;
  for (const UploadField& f : layout.uploadFields) fields.push_back(table.field(f.name));
  Progress progress(s.ui);
  progress.Begin(*op.caption, n);
  s.log().Delete();
  ReplyFields reply(kRecordLastField);
  std::string text;
  bool cancelled = false, readFailed = false, engineFailed = false, unreachable = false;
  long last = 0, firstRefused = 0;
  for (long i = 1; i <= n; ++i) {
    int16_t r = line.Request(ReadRequest(layout.readRequest, i), &text);
    if (r == 0) {
      reply.Split(text);
      const bool append = table.count() < i;
      if (!table.Start(i)) {
        engineFailed = true;
        break;
      }
      for (size_t k = 0; k < fields.size(); ++k) {
        const UploadField& f = layout.uploadFields[k];
        if (f.appendOnly && (!append || f.reply > reply.reached())) continue;
        f4assign(fields[k], f.reply == 0 ? std::to_string(i).c_str() : reply[f.reply].c_str());
      }
      if (!table.Put()) {
        engineFailed = true;
        break;
      }
      line.Display(op.displayText + std::to_string(i));
    } else {
      s.log().Write(r, op.subjectText + std::to_string(i));
      if (!readFailed) firstRefused = i;
      readFailed = true;
      if (std::string why; line.Unreachable(r, &why)) {
        // The records from here on keep what they hold; the surplus stays.
        TellUnreachable(s, why, i, n);
        unreachable = true;
        break;
      }
      // The record keeps what it held; a shorter table gets a blank record marked deleted, so
      // later records keep their register index as their record number.
      if (!table.Skip(i)) {
        engineFailed = true;
        break;
      }
    }
    last = i;
    progress.Step(i);
    if (CancelRequested()) {
      cancelled = true;
      break;
    }
  }
  if (!engineFailed && !cancelled && !unreachable && s.errorLogged()) AskToShowLog(s);
  // Records after the register's last one go only when every index was read: a cancelled upload
  // or one with failed reads does not know what the register holds beyond them.
  if (engineFailed || !table.Finish(last, !cancelled && !readFailed)) {
    const std::string what = "The upload into the " + std::string(layout.noun) +
                             " stopped at index " + std::to_string(last + 1) + ".";
    table.Fail(what);
    line.Close();
    return Result::Told(what, last + 1);
  }
  line.Close();
  progress.End();
  if (cancelled) return Result::Cancelled();
  return readFailed ? RefusedInPart(s, firstRefused) : Result::Ok();
}

}  // namespace

EcrSession::EcrSession(UiPort& ui, CODE4* engine, std::string programFolder,
                       const std::string& logName)
    : ui(ui),
      engine(engine),
      programFolder(std::move(programFolder)),
      log_(this->programFolder + logName, texts.log) {}

const EcrInfo& EcrSession::info(int16_t port) { return info_[port]; }

const LinkApi* EcrSession::link(std::string* why) { return LoadLink(why); }

bool ReadEcrInfo(EcrSession& s, int16_t port, int16_t* result) {
  EcrInfo& info = s.info_[port];
  info = EcrInfo{};
  std::string why;
  const LinkApi* link = s.link(&why);
  if (!link) {
    if (result) *result = 101;
    return false;
  }
  TwString text = nullptr;
  int16_t r = static_cast<int16_t>(link->GetPacket(port, kInfoRequest, &text));
  std::string reply(text ? text : "", text ? link->TwStringLength(text) : 0);
  link->TwFreeString(text);
  if (result) *result = r;
  if (r != 0) return false;
  if (ParseEcrInfo(reply, info)) return true;
  if (result) *result = 102;  // numbers too big for their fields: rejected as a bad reply
  return false;
}

Result ReadRegisterInfo(EcrSession& s, EcrInfo* info, int16_t* result) {
  Line line(s);
  if (!line.Load()) return line.Failure();
  if (!line.Open()) {
    line.Close();
    return line.Failure();
  }
  int16_t code = 0;
  bool ok = ReadEcrInfo(s, s.port, &code);
  if (result) *result = code;
  *info = s.info(s.port);
  line.Close();
  if (ok) return Result::Ok();
  return Result::Failure("The register did not answer the information request: " +
                         ErrorLogLine(code, kInfoRequest, s.texts.log));
}

Result MarkDeletedRecords(EcrSession& s, TableKind kind) {
  RecordState& state = s.records.of(kind);
  Table t(s, kind, {});
  if (!t) return t.Failure();
  for (long rec = 1, n = d4recCount(t.d()); rec <= n; ++rec) {
    if (d4go(t.d(), rec) == 0 && d4deleted(t.d())) state.MarkDeleted(rec);
  }
  return Result::Ok();
}

namespace {

// What each kind's transfers send, show and log.
struct KindTransfer {
  std::string EcrTexts::*downloading;
  std::string EcrTexts::*reading;
  bool resetState;                                  // items, departments: sent records become 0
  std::function<bool()> EcrSession::*modifiedOnly;  // null: no such option (clerks)
  std::string (*command)(const Table& t, long i);
  std::string (*display)(const Table& t, long i);  // the display text after a sent record
  size_t subjectField;                             // the download field named in err.log
  int16_t EcrInfo::*count;
  const char* uploadDisplay;  // + the index after a read record
  const char* uploadSubject;  // + the index in err.log
};

const KindTransfer& TransferOf(TableKind kind) {
  // The download fields of each kind, in the order of its layout's downloadFields.
  static const KindTransfer kTransfers[3] = {
      {&EcrTexts::downloadingItems, &EcrTexts::readingItems, true, &EcrSession::modifiedItemsOnly,
       [](const Table& t, long i) {
         return ItemCommand(
             i, {t.text(0), t.text(1), t.text(3), t.text(4), t.text(5), f4long(t.f(2))});
       },
       [](const Table&, long i) { return "ITEM #" + std::to_string(i); }, 1, &EcrInfo::itemCount,
       "ITEM #", "Item Index"},
      {&EcrTexts::downloadingDepartments, &EcrTexts::readingDepartments, true,
       &EcrSession::modifiedDepartmentsOnly,
       [](const Table& t, long i) {
         return DepartmentCommand(i, {t.text(0), t.text(1), t.text(2)});
       },
       [](const Table&, long i) { return "DEPARTMENT #" + std::to_string(i); }, 0,
       &EcrInfo::departmentCount, "DEPARTMENT #", "Department Index"},
      {&EcrTexts::downloadingClerks, &EcrTexts::readingClerks, false, nullptr,
       [](const Table& t, long) {
         return ClerkCommand({t.text(0), t.text(1), t.text(2), t.text(3)});
       },
       [](const Table& t, long) { return "CLERK #" + t.text(0); }, 1, &EcrInfo::clerkCount,
       "CLERK #", "DEPARTMENT INDEX"},
  };
  return kTransfers[static_cast<int>(kind)];
}

}  // namespace

Result Download(EcrSession& s, TableKind kind) {
  const KindTransfer& k = TransferOf(kind);
  const size_t subject = k.subjectField;
  return RunDownload(s, {kind, &(s.texts.*k.downloading), k.resetState,
                         k.modifiedOnly ? &(s.*k.modifiedOnly) : nullptr, k.command, k.display,
                         [subject](const Table& t) { return t.text(subject); }});
}

Result Upload(EcrSession& s, TableKind kind) {
  const KindTransfer& k = TransferOf(kind);
  return RunUpload(s, {kind, &(s.texts.*k.reading), k.count, k.uploadDisplay, k.uploadSubject});
}

Result DownloadItems(EcrSession& s) { return Download(s, TableKind::Items); }
Result DownloadDepartments(EcrSession& s) { return Download(s, TableKind::Departments); }
Result DownloadClerks(EcrSession& s) { return Download(s, TableKind::Clerks); }
Result UploadItems(EcrSession& s) { return Upload(s, TableKind::Items); }
Result UploadDepartments(EcrSession& s) { return Upload(s, TableKind::Departments); }
Result UploadClerks(EcrSession& s) { return Upload(s, TableKind::Clerks); }

// ---- header, footer, message and logo ----

namespace {

// The header and footer downloads: no deleted log, no question, no Cancel. The register's
// refusal is only in the log: the face tells it.
Result ReceiptDownload(EcrSession& s, const std::string& caption, const std::string& command,
                       const char* display, const char* subject) {
  Line line(s);
  if (!line.Load()) return line.Failure();
  if (!line.Open()) return line.Failure();
  ReadEcrInfo(s, s.port);
  Progress progress(s.ui);
  progress.Begin(caption, 1);
  int16_t r = line.Send(command);
  if (r == 0)
    line.Display(display);
  else
    s.log().Write(r, subject);
  progress.End();
  line.Close();
  if (r == 0) return Result::Ok();
  const std::string reason = ResultText(s, r);
  return Result::Failure(std::string(subject) + " refused by the register" +
                         (reason.empty() ? std::string(".") : ": " + reason));
}

struct IconProgress {
  EcrSession* s;
  Progress* progress;
};

void IconTextToUi(TwWindow window, const char* text, void* user) {
  auto* p = static_cast<IconProgress*>(user);
  std::string t = text ? text : "";
  double number = LeadingNumber(t);
  long value = number >= 0 && number <= INT32_MAX ? static_cast<long>(number) : 0;
  if (window == kTotalWindow) {
    p->progress->Begin(p->s->texts.downloadingIcon, value);
    if (p->s->iconText) p->s->iconText(5, t);
  } else if (window == kRowWindow) {
    p->progress->Step(value);
    if (p->s->iconText) p->s->iconText(4, t);
  }
}

}  // namespace

Result DownloadHeader(EcrSession& s) {
  return ReceiptDownload(s, s.texts.downloadingHeader, s.receipt.HeaderCommand(), "Header OK.",
                         "Header");
}

Result DownloadFooter(EcrSession& s) {
  if (!s.receipt.anyFooterSelected()) return Result::Ok();  // nothing to send
  return ReceiptDownload(s, s.texts.downloadingFooter, s.receipt.FooterCommand(), "Footer OK.",
                         "Footer");
}

// One command whose refusal is logged and asked about, like a table's records.
Result EndOfOneCommand(EcrSession& s, bool cancelled) {
  if (cancelled) return Result::Cancelled();
  return s.errorLogged() ? Result::Told("Errors were logged in " + Utf8ToCp1250(s.log().path()))
                         : Result::Ok();
}

Result DownloadMessage(EcrSession& s, const std::string& text) {
  Line line(s);
  if (!line.Load()) return line.Failure();
  s.log().ClearLogged();
  Progress progress(s.ui);
  progress.Begin(s.texts.downloadingMessage, 1);
  if (!line.Open()) {
    line.Close();
    return line.Failure();
  }
  s.log().Delete();
  int16_t r = line.Send(MessageCommand(text));
  if (r == 0)
    line.Display("MESSAGE OK.");
  else
    s.log().Write(r, "Message");
  progress.Step(1);
  bool cancelled = CancelRequested();
  if (!cancelled && s.errorLogged()) AskToShowLog(s);
  line.Close();
  progress.End();
  return EndOfOneCommand(s, cancelled);
}

Result DownloadIcon(EcrSession& s, const std::string& path, const std::string& position) {
  // A file that cannot be read is refused before anything goes to the register.
  if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
    std::fclose(f);
  } else {
    const std::string told = "The logo file " + Utf8ToCp1250(path) +
                             " cannot be read: " + Utf8ToCp1250(std::strerror(errno)) + ".";
    s.ui.message(told, s.texts.portTitle);
    return Result::Told(told);
  }
  Line line(s);
  if (!line.Load()) return line.Failure();
  Progress progress(s.ui);
  progress.Begin(s.texts.downloadingIcon, 1);
  s.log().ClearLogged();
  auto emptyBoxes = [&] {
    if (s.iconText) {
      s.iconText(4, "");
      s.iconText(5, "");
    }
  };
  if (!line.Open()) {
    emptyBoxes();
    line.Close();
    return line.Failure();
  }
  s.log().Delete();
  // A position outside the 16-bit range would wrap into a valid slot: make it one the library
  // refuses with its own message instead.
  double p = RoundHalfEven(LeadingNumber(Trim(position)));
  int32_t slot = p >= INT16_MIN && p <= INT16_MAX ? static_cast<int32_t>(p) : -1;
  IconProgress iconProgress{&s, &progress};
  line.link()->TwSetTextHandler(&IconTextToUi, &iconProgress);
  const int messagesBefore = line.linkMessages();
  int32_t r = line.link()->PutBmp(s.port, slot, path.c_str(), kRowWindow, kTotalWindow, 0);
  line.link()->TwSetTextHandler(nullptr, nullptr);
  // The library answers 0 also when it refused the file, slot or size with its own message:
  // then nothing was sent and nothing is reported as done.
  const bool refused = r == 0 && line.linkMessages() != messagesBefore;
  if (refused) {
    emptyBoxes();
    line.Close();
    progress.End();
    return Result::Told("The logo was refused; nothing was sent.");
  }
  if (r == 0)
    line.Display("ICON OK.");
  else
    s.log().Write(static_cast<int16_t>(r), "icon");
  bool cancelled = CancelRequested();
  if (!cancelled && s.errorLogged()) AskToShowLog(s);
  emptyBoxes();
  line.Close();
  progress.End();
  return EndOfOneCommand(s, cancelled);
}

}  // namespace tmx::ecr
