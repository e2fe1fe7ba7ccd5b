// "settings": shows the serial port, its device, the baud rate and the delimiter, and changes
// them (and the administrator name and password) the way the Settings tab's "Save settings" does.
#include <cstdlib>
#include <fstream>

#include "app/codepage.h"
#include "app/tool_settings.h"
#include "cli/command.h"
#include "ecr/port_diagnosis.h"

namespace tmx::cli {
namespace {

// The device the link library opens for COMn when none is stored: $TILLWIRE_COM<n>, else
// /dev/ttyS<n-1>.
std::string EffectiveDevice(const ToolSettings& s, int port) {
  if (port >= 1 && port <= 2 && !s.devices[port - 1].empty()) return s.devices[port - 1];
  std::string env = "TILLWIRE_COM" + std::to_string(port);
  if (const char* v = std::getenv(env.c_str()); v && *v) return std::string(v) + " (" + env + ")";
  return "/dev/ttyS" + std::to_string(port - 1) + " (default)";
}

void Show(Context& ctx) {
  const ToolSettings& s = ctx.settings();
  ctx.print("Port:            COM" + std::to_string(s.port));
  for (int port = 1; port <= 2; ++port)
    ctx.print("COM" + std::to_string(port) +
              " device:     " + Utf8ToCp1250(EffectiveDevice(s, port)));
  ctx.print("Baud:            " + std::to_string(s.baud));
  ctx.print(std::string("Delimiter:       ") + (s.delimiter == 1 ? "space" : "comma"));
  ctx.print("Item columns:    " + s.pluAsc);
  ctx.print("Dept columns:    " + s.dptAsc);
  ctx.print(std::string("Mapping prompt:  ") + (s.mappingPrompt == 1 ? "on" : "off"));
  ctx.print("Administrator:   " + s.adminName);
  ctx.print(std::string("Password:        ") + (HasAdminPassword(s) ? "set" : "not set"));
  ctx.print("Program folder:  " + Utf8ToCp1250(ctx.programFolder()));
  ctx.print("Settings file:   " + Utf8ToCp1250(ctx.store().filePath("ZELTRONA", "Tallymate")));
}

bool ReadPassword(Context& ctx, const std::string& path, std::string* password) {
  std::string line;
  if (path == "-") {
    if (!ctx.ui().readLine("New administrator password: ", &line, true)) {
      ctx.error("No password was read: nothing is changed.");
      return false;
    }
  } else {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
      ctx.error(Utf8ToCp1250(path) + ": cannot be read");
      return false;
    }
    std::getline(in, line);
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  bool lossy = false;
  *password = Utf8ToCp1250(line, &lossy);
  if (lossy) {
    ctx.error("The password holds characters the register's code page cannot keep.");
    return false;
  }
  return true;
}

int Run(Context& ctx, const Args& args) {
  ToolSettings& s = ctx.settings();
  SettingsForm form;
  ShowSettings(s, form);
  // What "Save settings" stores besides the three shown values stays as it is.
  form.mappingPrompt = s.mappingPrompt == 1;
  form.adminName = s.adminName;
  form.password = s.adminPassword;  // as typed at the login
  form.masked = s.passwordMask == "*";
  bool change = false;

  if (args.has("--port")) {
    std::string p = args.value("--port");
    if (p == "1" || p == "COM1" || p == "com1")
      form.portOption = 0;
    else if (p == "2" || p == "COM2" || p == "com2")
      form.portOption = 1;
    else {
      ctx.error("--port takes 1 (COM1) or 2 (COM2), not '" + Utf8ToCp1250(p) + "'");
      return kExitUsage;
    }
    change = true;
  }
  if (args.has("--baud")) {
    std::string b = args.value("--baud");
    bool digits = !b.empty() && b.find_first_not_of("0123456789") == std::string::npos;
    auto v = ToInt32(b);
    if (!digits || !v || *v <= 0) {
      ctx.error("--baud takes a positive whole number such as 9600 or 115200, not '" +
                Utf8ToCp1250(b) + "'");
      return kExitUsage;
    }
    form.baudText = b;
    change = true;
  }
  if (args.has("--delimiter")) {
    std::string d = args.value("--delimiter");
    if (d == "space")
      form.delimiterOption = 0;
    else if (d == "comma")
      form.delimiterOption = 1;
    else {
      ctx.error("--delimiter takes space or comma, not '" + Utf8ToCp1250(d) + "'");
      return kExitUsage;
    }
    change = true;
  }
  if (args.has("--mapping-prompt")) {
    std::string m = args.value("--mapping-prompt");
    if (m != "on" && m != "off") {
      ctx.error("--mapping-prompt takes on or off");
      return kExitUsage;
    }
    form.mappingPrompt = m == "on";
    change = true;
  }
  if (args.has("--admin-name")) {
    form.adminName = Utf8ToCp1250(args.value("--admin-name"));
    change = true;
  }
  if (args.has("--new-password-file")) {
    if (!ReadPassword(ctx, args.value("--new-password-file"), &form.password)) return kExitFailed;
    change = true;
  }
  for (int port = 1; port <= 2; ++port) {  // both devices are checked before either is stored
    const std::string option = "--com" + std::to_string(port) + "-device",
                      device = args.value(option);
    if (const std::string bad = device.empty() ? "" : ecr::CheckDeviceText(device); !bad.empty()) {
      ctx.error(option + " " + Utf8ToCp1250(device) + ": " + bad);
      return kExitUsage;
    }
  }
  for (int port = 1; port <= 2; ++port) {
    std::string option = "--com" + std::to_string(port) + "-device";
    if (!args.has(option)) continue;
    std::string device = args.value(option);
    SettingKey key = port == 1 ? SettingKey::Device1 : SettingKey::Device2;
    if (const Result stored = ctx.store().set(key, device); !stored) {
      ctx.error(stored.message());
      return kExitFailed;
    }
    s.devices[port - 1] = device;
  }
  if (const Result stored = change ? SaveSettings(ctx.store(), s, form) : Result::Ok(); !stored) {
    ctx.error(stored.message());
    return kExitFailed;
  }
  s.adminName = form.adminName;  // the window takes it at its next start; show what is stored
  Show(ctx);
  return kExitOk;
}

const bool registered = RegisterSubcommand({
    .name = "settings",
    .synopsis = "",
    .summary = "show or change the port, its device, the baud rate and the delimiter",
    .help = "Without options prints the settings in use. With options stores the changes as the\n"
            "Settings tab's \"Save settings\" does, then prints them.",
    .options =
        {
            {"--port", "1|2", "the register's port: COM1 or COM2"},
            {"--com1-device", "PATH",
             "the device behind COM1: a path, tcp://HOST:PORT or\n"
             "                        rfc2217://HOST:PORT (\"\" clears it)"},
            {"--com2-device", "PATH", "the device behind COM2, as for COM1"},
            {"--baud", "N", "baud rate, e.g. 9600, 19200, 38400, 57600, 115200"},
            {"--delimiter", "space|comma", "field delimiter of text import and export"},
            {"--mapping-prompt", "on|off", "ask for the column order at the next import"},
            {"--admin-name", "NAME", "the administrator name"},
            {"--new-password-file", "FILE",
             "the new administrator password, first line of FILE (- reads standard input)"},
        },
    .minArgs = 0,
    .maxArgs = 0,
    .run = Run,
});

}  // namespace
}  // namespace tmx::cli
