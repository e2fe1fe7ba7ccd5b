#include "cli/multi_port.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "app/catalogue.h"
#include "app/codepage.h"
#include "app/tool_settings.h"
#include "ecr/port_diagnosis.h"

extern "C" char** environ;

namespace tmx::cli {
namespace {

namespace fs = std::filesystem;

constexpr char kLogVar[] = "TALLYMATE_PORT_LOG";          // the child's log name
constexpr char kSummaryVar[] = "TALLYMATE_PORT_SUMMARY";  // where the child leaves its summary

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Entries of an error log: each ends with CR LF CR LF.
long CountEntries(const std::string& log) {
  long n = 0;
  for (size_t at = log.find("\r\n\r\n"); at != std::string::npos; at = log.find("\r\n\r\n", at + 4))
    ++n;
  return n;
}

std::string Pad(std::string s, size_t width, bool right = false) {
  if (s.size() >= width) return s;
  return right ? std::string(width - s.size(), ' ') + s : s + std::string(width - s.size(), ' ');
}

struct Run {
  int port = 0;
  pid_t pid = -1;
  std::string device, log, summary, output;
  std::chrono::steady_clock::time_point start;
  double seconds = 0;
  int status = -1;
  long records = 0, errors = 0;
};

std::string Outcome(int status) {
  switch (status) {
    case kExitOk:
      return "done";
    case kExitCancelled:
      return "cancelled";
    case kExitLogin:
      return "login refused";
    case kExitUsage:
      return "bad command line";
    case kExitFailed:
      return "failed";
    default:
      return status >= 1000 ? "ended by signal " + std::to_string(status - 1000)
                            : "exit " + std::to_string(status);
  }
}

}  // namespace

bool ParsePorts(const std::string& text, std::vector<int>* ports, std::string* error) {
  ports->clear();
  if (text.empty()) return true;
  std::set<int> seen;
  std::stringstream in(text);
  for (std::string item; std::getline(in, item, ',');) {
    char* end = nullptr;
    long n = std::strtol(item.c_str(), &end, 10);
    if (item.empty() || *end != '\0' || n < 1 || n > 20) {
      *error = "--port takes port numbers from 1 to 20, e.g. --port 1,3,5; got \"" + item + "\"";
      return false;
    }
    if (!seen.insert(static_cast<int>(n)).second) {
      *error = "--port names COM" + std::to_string(n) + " twice";
      return false;
    }
    ports->push_back(static_cast<int>(n));
  }
  if (text.back() == ',') {
    *error = "--port takes port numbers from 1 to 20, e.g. --port 1,3,5; got \"\"";
    return false;
  }
  return true;
}

std::string PortLogName() {
  const char* v = std::getenv(kLogVar);
  return v && *v && std::string(v).find('/') == std::string::npos ? v : "err.log";
}

void LeavePortSummary(long records) {
  const char* path = std::getenv(kSummaryVar);
  if (!path || !*path) return;
  std::ofstream(path) << "records " << records << "\n";
}

int RunOnEachPort(Context& ctx, const std::string& subcommand, const Args& args,
                  const std::vector<int>& ports) {
  const std::string folder = ctx.programFolder();
  char tmpl[] = "/tmp/tallymate-ports-XXXXXX";
  if (!mkdtemp(tmpl)) {
    ctx.error("cannot make a folder for the registers' summaries in /tmp");
    return kExitFailed;
  }
  const std::string work = tmpl;
  const std::string exe = fs::read_symlink("/proc/self/exe").string();

  // The same subcommand for one port: global options, its words, its arguments and options.
  std::vector<std::string> common{exe, "--folder", folder, "--no"};
  if (!ctx.options().passwordFile.empty())
    common.insert(common.end(), {"--password-file", ctx.options().passwordFile});
  std::stringstream words(subcommand);
  for (std::string w; words >> w;) common.push_back(w);
  for (const std::string& p : args.positionals) common.push_back(p);
  for (const auto& [name, value] : args.options) {
    if (name == "--port") continue;
    common.push_back(name);
    if (!value.empty()) common.push_back(value);
  }

  const ToolSettings& st = ctx.settings();
  std::vector<Run> runs;
  for (int port : ports) {
    Run r;
    r.port = port;
    const std::string stored =
        port >= 1 && port <= static_cast<int>(st.devices.size()) ? st.devices[port - 1] : "";
    r.device = ecr::PortDevice(static_cast<int16_t>(port), stored);
    const std::string name = "COM" + std::to_string(port);
    r.log = folder + "err-" + name + ".log";
    r.summary = work + "/" + name + ".summary";
    r.output = work + "/" + name + ".out";
    std::vector<std::string> argv = common;
    argv.insert(argv.end(), {"--port", std::to_string(port)});
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
      std::string v = *e;
      if (v.rfind(std::string(kLogVar) + "=", 0) != 0 &&
          v.rfind(std::string(kSummaryVar) + "=", 0) != 0 && v.rfind("TALLYMATE_PASSWORD=", 0) != 0)
        env.push_back(v);
    }
    env.push_back(std::string(kLogVar) + "=err-" + name + ".log");
    env.push_back(std::string(kSummaryVar) + "=" + r.summary);
    if (!ctx.loginPassword().empty())
      env.push_back("TALLYMATE_PASSWORD=" + ctx.loginPassword());
    else if (const char* pw = std::getenv("TALLYMATE_PASSWORD"))
      env.push_back(std::string("TALLYMATE_PASSWORD=") + pw);
    std::vector<char*> cargv, cenv;
    for (auto& a : argv) cargv.push_back(a.data());
    cargv.push_back(nullptr);
    for (auto& e : env) cenv.push_back(e.data());
    cenv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, r.output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&fa, 1, 2);
    fs::remove(r.log);
    r.start = std::chrono::steady_clock::now();
    if (posix_spawn(&r.pid, exe.c_str(), &fa, nullptr, cargv.data(), cenv.data()) != 0) r.pid = -1;
    posix_spawn_file_actions_destroy(&fa);
    runs.push_back(std::move(r));
  }
  ctx.print("Running " + subcommand + " on " + std::to_string(runs.size()) +
            " registers at once ...");

  // Each as it ends: its time, status, summary and log.
  for (size_t left = runs.size(); left > 0;) {
    int st = 0;
    pid_t pid = waitpid(-1, &st, 0);
    if (pid < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (Run& r : runs) {
      if (r.pid != pid) continue;
      r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - r.start).count();
      r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 1000 + WTERMSIG(st);
      --left;
    }
  }

  // err.log: one section per register that logged errors.
  std::string joined;
  bool failed = false;
  for (Run& r : runs) {
    if (r.pid < 0) r.status = kExitFailed;
    const std::string summary = ReadFile(r.summary);
    if (summary.rfind("records ", 0) == 0) r.records = std::atol(summary.c_str() + 8);
    const std::string log = ReadFile(r.log);
    r.errors = CountEntries(log);
    if (!log.empty())
      joined += "---- COM" + std::to_string(r.port) + " " + r.device + " ----\r\n\r\n" + log;
    fs::remove(r.log);
    failed = failed || r.status != kExitOk;
    // What the register's run said (its port message, say), without its progress lines and
    // the path of its own log, which is now a section of err.log.
    static const std::regex progress(R"(.*( \(\d+\)|: \d+ of \d+))");
    std::stringstream out(ReadFile(r.output));
    for (std::string line; std::getline(out, line);)
      if (!line.empty() && !std::regex_match(line, progress) &&
          line.find("err-COM") == std::string::npos &&
          line.rfind(ToTerminal(ctx.catalogue().text(entry::NoAdminPasswordAtStart)), 0) != 0)
        ctx.error("COM" + std::to_string(r.port) + ": " + line);
  }
  const std::string errLog = folder + "err.log";
  fs::remove(errLog);
  if (!joined.empty()) {
    std::ofstream(errLog + ".tmp", std::ios::binary) << joined;
    fs::rename(errLog + ".tmp", errLog);
  }

  ctx.print(Pad("Register", 9) + Pad("Device", 28) + Pad("Records", 8, true) +
            Pad("Errors", 8, true) + Pad("Time", 10, true) + "  Outcome");
  for (const Run& r : runs) {
    char time[32];
    std::snprintf(time, sizeof time, "%.1f s", r.seconds);
    ctx.print(Pad("COM" + std::to_string(r.port), 9) + Pad(Utf8ToCp1250(r.device), 28) +
              Pad(std::to_string(r.records), 8, true) + Pad(std::to_string(r.errors), 8, true) +
              Pad(time, 10, true) + "  " + Outcome(r.status));
  }
  if (!joined.empty()) ctx.error("Errors were logged in " + Utf8ToCp1250(errLog));
  fs::remove_all(work);
  bool cancelled = false;
  for (const Run& r : runs) cancelled = cancelled || r.status == kExitCancelled;
  return cancelled ? kExitCancelled : failed ? kExitFailed : kExitOk;
}

}  // namespace tmx::cli
