// TallymateSrv: with a subcommand or --help it runs batch mode; without arguments (or with
// only --folder DIR) it opens the window when the build has one, else prints the help.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cli/command.h"
#ifdef TM_HAVE_GUI
#include "ui/run_window.h"
#endif

int main(int argc, char** argv) {
  bool onlyFolder = argc == 3 && std::strcmp(argv[1], "--folder") == 0;
  if (argc > 1 && !onlyFolder) return tmx::cli::RunBatch(argc, argv);
#ifdef TM_HAVE_GUI
  auto set = [](const char* name) {
    const char* v = std::getenv(name);
    return v && *v;
  };
  if (set("DISPLAY") || set("WAYLAND_DISPLAY") || set("QT_QPA_PLATFORM")) {
    if (onlyFolder) setenv("TALLYMATE_HOME", argv[2], 1);
    return tmx::ui::runWindow(onlyFolder ? 1 : argc, argv);
  }
  std::fprintf(stderr, "TallymateSrv: no display for the window; give a subcommand.\n\n");
  std::fputs(tmx::cli::HelpText().c_str(), stderr);
  return tmx::cli::kExitUsage;
#else
  if (onlyFolder) {
    std::fprintf(stderr, "TallymateSrv: this build has no window; give a subcommand.\n\n");
    std::fputs(tmx::cli::HelpText().c_str(), stderr);
    return tmx::cli::kExitUsage;
  }
  std::fputs(tmx::cli::HelpText().c_str(), stdout);
  return 0;
#endif
}
