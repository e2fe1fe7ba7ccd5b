// Batch subcommands of the register transfers: download and upload of items, departments and
// clerks, the register information, and the downloads of header, footer, message and logo.
//
// Batch mode has no table editors, so the change state of every record starts unchanged, except
// that records carrying the table's deletion mark count as deleted (the window marks them the
// same way as the operator sees them): a download sends every live record, and
// --modified-only sends nothing, since nothing was edited in this run.
#include <cstdlib>
#include <string>
#include <vector>

#include "app/catalogue.h"
#include "app/codepage.h"
#include "app/tool_settings.h"
#include "cli/command.h"
#include "cli/multi_port.h"
#include "data/table_kind.h"
#include "ecr/commands.h"
#include "ecr/port_diagnosis.h"
#include "ecr/serial_devices.h"
#include "ecr/texts.h"
#include "ecr/transfer.h"

namespace tmx::cli {
namespace {

using ecr::EcrSession;

// The port of this run when --port names one; 0: the settings' port.
int g_port = 0;

// The session of one batch run, set up like the window's: port, baud and device from the
// settings (the port from --port when given), texts from the catalogue.
struct BatchSession {
  explicit BatchSession(Context& ctx)
      : session(ctx.ui(), &ctx.engine(), ctx.programFolder(), PortLogName()) {
    ecr::ConfigureSession(session, ctx.settings(), g_port);
  }
  EcrSession session;
};

// The exit status of a finished operation, with a line for the operator: a failure the core
// left for the face to say (a header the register refused), and where the error log is when the
// operation wrote entries to it (the terminal already showed what else the core told).
int Finish(Context& ctx, EcrSession& s, const Result& result) {
  if (result.ok()) return kExitOk;
  if (result.cancelled()) {
    ctx.error("Stopped by the operator.");
    return kExitCancelled;
  }
  if (!result.told()) ctx.error(result.message());
  if (s.errorLogged()) ctx.error("Errors were logged in " + Utf8ToCp1250(s.log().path()));
  return kExitFailed;
}

int RunDownloadTable(Context& ctx, const Args& args, TableKind kind) {
  BatchSession b(ctx);
  EcrSession& s = b.session;
  bool modifiedOnly = args.has("--modified-only");
  s.modifiedItemsOnly = [modifiedOnly] { return modifiedOnly; };
  s.modifiedDepartmentsOnly = [modifiedOnly] { return modifiedOnly; };
  if (modifiedOnly)
    ctx.print("Only records edited in this run count as modified: none are, nothing is sent.");
  if (!ecr::MarkDeletedRecords(s, kind)) return kExitFailed;  // told
  return Finish(ctx, s, ecr::Download(s, kind));
}

int RunUploadTable(Context& ctx, TableKind kind) {
  BatchSession b(ctx);
  return Finish(ctx, b.session, ecr::Upload(b.session, kind));
}

// The port's device as the library will open it, with its driver and latency, and every serial
// device of this computer.
void PrintDevices(Context& ctx, const ecr::EcrSession& s) {
  const std::string device = ecr::PortDevice(s.port, s.device);
  ctx.print("port COM" + std::to_string(s.port) + ": " + Utf8ToCp1250(device) + " (" +
            Utf8ToCp1250(ecr::DeviceDetails(ecr::DescribeDevice(device))) + ")");
  const std::vector<ecr::SerialDevice> all = ecr::ListSerialDevices();
  ctx.print("serial devices:" + std::string(all.empty() ? " none found" : ""));
  for (const ecr::SerialDevice& d : all)
    ctx.print("  " + Utf8ToCp1250(d.path) +
              (d.stableName.empty() ? "" : " = " + Utf8ToCp1250(d.stableName)) + " (" +
              Utf8ToCp1250(ecr::DeviceDetails(d)) + ")");
}

int RunInfo(Context& ctx, const Args&) {
  BatchSession b(ctx);
  PrintDevices(ctx, b.session);
  ecr::EcrInfo info;
  int16_t result = 0;
  const Result read = ecr::ReadRegisterInfo(b.session, &info, &result);
  if (!read) return Finish(ctx, b.session, read);
  auto line = [&](int field, const std::string& name, const std::string& value) {
    ctx.print("field " + std::to_string(field) + " " + name + ": " + value);
  };
  line(1, "first text", info.text1);
  line(2, "second text", info.text2);
  line(3, "number 3", std::to_string(info.number3));
  line(4, "item count", std::to_string(info.itemCount));
  line(5, "department count", std::to_string(info.departmentCount));
  line(6, "number 6", std::to_string(info.number6));
  line(7, "clerk count", std::to_string(info.clerkCount));
  line(8, "number 8", std::to_string(info.number8));
  line(9, "number 9", std::to_string(info.number9));
  line(10, "number 10", std::to_string(info.number10));
  return kExitOk;
}

// "--lines 1,3,5": the lines (1-based within their group) to send; absent: every line.
bool ParseLineSelection(const std::string& text, int count, std::vector<bool>* selected,
                        std::string* error) {
  selected->assign(count, text.empty());
  if (text.empty()) return true;
  size_t start = 0;
  while (start <= text.size()) {
    size_t comma = text.find(',', start);
    std::string item = ecr::Trim(text.substr(start, comma - start));
    char* end = nullptr;
    long n = std::strtol(item.c_str(), &end, 10);
    if (item.empty() || *end != '\0' || n < 1 || n > count) {
      *error = "--lines takes line numbers from 1 to " + std::to_string(count) + ", got \"" + item +
               "\"";
      return false;
    }
    (*selected)[n - 1] = true;
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return true;
}

// A text given on the command line, in the terminal's encoding, as the register's Windows-1250:
// false, with a message naming the character or the length, when the register cannot take it.
bool RegisterText(Context& ctx, const std::string& what, const std::string& typed, size_t limit,
                  std::string* text) {
  const Converted c = FromTerminal(typed);
  if (!c.ok()) {
    ctx.errorUtf8(what + ": " + CharacterName(c.missing) +
                  " has no Windows-1250 form; the register cannot print it. Nothing was sent.");
    return false;
  }
  if (c.text.size() > limit) {
    ctx.error(what + " has " + std::to_string(c.text.size()) + " characters; the register takes " +
              std::to_string(limit) + ". Nothing was sent.");
    return false;
  }
  *text = c.text;
  return true;
}

bool ParseStyle(const Args& args, int16_t* style, std::string* error) {
  if (!args.has("--style")) return true;
  std::string v = ecr::Trim(args.value("--style"));
  if (v.size() != 1 || v[0] < '1' || v[0] > '4') {
    *error = "--style takes 1 (normal), 2 (double height), 3 (double width) or 4 (both)";
    return false;
  }
  *style = static_cast<int16_t>(v[0] - '0');
  return true;
}

// The header or footer lines of this run: the stored texts (HEAD1-HEAD6, FOOT1-FOOT3), replaced
// in order by the texts given on the command line, every line selected unless --lines says
// otherwise, style "Normal" unless --style says otherwise.
int RunReceipt(Context& ctx, const Args& args, bool header) {
  BatchSession b(ctx);
  EcrSession& s = b.session;
  const ToolSettings& st = ctx.settings();
  const int first = header ? ecr::kHeaderFirst : ecr::kFooterFirst;
  const int count = header ? ecr::kHeaderCount : ecr::kFooterCount;
  std::string error;
  int16_t style = ecr::kStyleNormal;
  std::vector<bool> selected;
  if (!ParseStyle(args, &style, &error) ||
      !ParseLineSelection(args.value("--lines"), count, &selected, &error)) {
    ctx.error(error);
    return kExitUsage;
  }
  if (header)
    s.receipt.SetHeaderStyle(style);
  else
    s.receipt.SetFooterStyle(style);
  for (int k = 0; k < count; ++k) {
    std::string text = header ? st.header[k] : st.footer[k];
    if (k < static_cast<int>(args.positionals.size()) &&
        !RegisterText(ctx, (header ? "Header line " : "Footer line ") + std::to_string(k + 1),
                      args.positionals[k], ecr::kLineLimit, &text))
      return kExitUsage;
    s.receipt.SetText(first + k, text);
    s.receipt.SetSelected(first + k, selected[k]);
  }
  if (!header && !s.receipt.anyFooterSelected()) {
    ctx.print("Nothing to send: no line is selected.");
    return kExitOk;
  }
  return Finish(ctx, s, header ? ecr::DownloadHeader(s) : ecr::DownloadFooter(s));
}

int RunMessage(Context& ctx, const Args& args) {
  BatchSession b(ctx);
  std::string text = ctx.settings().scrollMessage;
  if (!args.positionals.empty() &&
      !RegisterText(ctx, "The message", args.positionals[0], ecr::kMessageLimit, &text))
    return kExitUsage;
  return Finish(ctx, b.session, ecr::DownloadMessage(b.session, text));
}

int RunIcon(Context& ctx, const Args& args) {
  BatchSession b(ctx);
  return Finish(ctx, b.session,
                ecr::DownloadIcon(b.session, args.positionals[0], args.value("--position", "1")));
}

const char kTableHelp[] =
    "Batch mode has no table editors: records carrying the table's deletion mark are never\n"
    "sent, every other record is. With --modified-only only records edited in this run would\n"
    "be sent, so nothing is.";

const OptionSpec kModifiedOnly{"--modified-only", "",
                               "send only the records edited in this run (none in batch mode)"};

const OptionSpec kPorts{"--port", "LIST",
                        "the register's port, or several (1,3,5 or --port once each): the same\n"
                        "                        transfer on each at once, a summary at the end",
                        true};
const OptionSpec kOnePort{"--port", "N", "the register's port (default: the settings' port)"};

// How a transfer subcommand takes --port: one register only (uploads write the tables), or any
// number of registers at once.
enum class Ports { One, Many };

template <typename F>
bool Register(std::string name, std::string synopsis, std::string summary, std::string help,
              std::vector<OptionSpec> options, int minArgs, int maxArgs, F run,
              Ports ports = Ports::Many) {
  options.push_back(ports == Ports::Many ? kPorts : kOnePort);
  Subcommand c;
  c.name = std::move(name);
  c.synopsis = std::move(synopsis);
  c.summary = std::move(summary);
  c.help = std::move(help);
  c.options = std::move(options);
  c.minArgs = minArgs;
  c.maxArgs = maxArgs;
  c.run = [run, ports, name = c.name](Context& ctx, const Args& args) {
    std::vector<int> list;
    std::string error;
    if (!ParsePorts(args.value("--port"), &list, &error)) {
      ctx.error(error);
      return kExitUsage;
    }
    if (list.size() > 1 && ports == Ports::One) {
      ctx.error("'" + name + "' writes the tables from one register: give one --port");
      return kExitUsage;
    }
    if (list.size() > 1) return RunOnEachPort(ctx, name, args, list);
    g_port = list.empty() ? 0 : list.front();
    TransferState = 1;  // the window sets it before every transfer
    const int status = run(ctx, args);
    LeavePortSummary(ctx.ui().progressValue());
    return status;
  };
  c.tableTab = true;
  return RegisterSubcommand(std::move(c));
}

// Each kind's download and upload, under the kind's batch word.
bool RegisterTableTransfers() {
  bool ok = true;
  for (TableKind kind : kAllTables) {
    const TableLayout& l = Layout(kind);
    const std::string word = l.word, table = std::string("db/") + l.name;
    const bool clerks = kind == TableKind::Clerks;
    ok =
        ok &&
        Register("download " + word, "", "program the register's " + word + " from " + table,
                 clerks ? "Records carrying the table's deletion mark are never sent." : kTableHelp,
                 clerks ? std::vector<OptionSpec>{} : std::vector<OptionSpec>{kModifiedOnly}, 0, 0,
                 [kind](Context& c, const Args& a) { return RunDownloadTable(c, a, kind); }) &&
        Register(
            "upload " + word, "", "read the register's " + word + " into " + table,
            "Record i of the table receives the register's " + word.substr(0, word.size() - 1) +
                " i; records beyond the\nregister's count are removed when every index was "
                "read. A copy of the table is\ntaken first (TallymateSrv restore " +
                word + " --list).",
            {}, 0, 0, [kind](Context& c, const Args&) { return RunUploadTable(c, kind); },
            Ports::One);
  }
  return ok;
}

[[maybe_unused]] const bool registered =
    RegisterTableTransfers() &&
    Register("info", "", "show the register's information reply, field by field",
             "Sends the information request \"v/\" and prints the ten fields of the reply.", {}, 0,
             0, RunInfo) &&
    Register("download header", "[LINE...]", "send the six receipt header lines",
             "The lines are the stored header texts (HEAD1-HEAD6), replaced in order by the\n"
             "LINE arguments given; each is centred for its print style.",
             {{"--style", "N", "1 normal (default), 2 double height, 3 double width, 4 both"},
              {"--lines", "LIST", "the lines to send, e.g. 1,3 (default: all six)"}},
             0, 6, [](Context& c, const Args& a) { return RunReceipt(c, a, true); }) &&
    Register("download footer", "[LINE...]", "send the three receipt footer lines",
             "The lines are the stored footer texts (FOOT1-FOOT3), replaced in order by the\n"
             "LINE arguments given; each is centred for its print style.",
             {{"--style", "N", "1 normal (default), 2 double height, 3 double width, 4 both"},
              {"--lines", "LIST", "the lines to send, e.g. 1,3 (default: all three)"}},
             0, 3, [](Context& c, const Args& a) { return RunReceipt(c, a, false); }) &&
    Register("download message", "[TEXT]", "send the scrolling display message",
             "TEXT defaults to the stored message (ScrollM).", {}, 0, 1, RunMessage) &&
    Register("download icon", "FILE", "send a black-and-white BMP as the register's logo",
             "FILE is a one-bit-per-pixel BMP of at most 256 x 256 pixels, its width a\n"
             "multiple of 8.",
             {{"--position", "N", "the register's logo slot, 0-7 (default 1)"}}, 1, 1, RunIcon);

}  // namespace
}  // namespace tmx::cli
