// ecr-sim: a simulated cash register on a pseudo-terminal.
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/simulator.h"
#include "tallymate_version.h"

namespace {

const char kHelp[] =
    "usage: ecr-sim [options]\n"
    "A simulated cash register on a pseudo-terminal. Prints the device path on the first line of\n"
    "standard output, then plays the register's side of the link until SIGINT or SIGTERM.\n"
    "Point the link library at it with TILLWIRE_COM1=<device> (or --link and a fixed path).\n"
    "\n"
    "options:\n"
    "  --link PATH        also make PATH a symlink to the device (removed on exit)\n"
    "  --load FILE        initial contents: one register command per line, e.g.\n"
    "                     P/0001/777/ESPRESSO/002//1.50//10//1.80//  ('#' lines are comments)\n"
    "  --settings FILE    fault settings, re-read before every exchange (a changed file starts\n"
    "                     its counts afresh)\n"
    "  --set 'SETTING'    one fault setting, as in the file (repeatable)\n"
    "  --dump FILE        write the state and journal as JSON to FILE at start, on SIGUSR1 and on\n"
    "                     exit (without --dump, SIGUSR1 prints it to stdout)\n"
    "  --journal FILE     append one JSON line per exchange to FILE as it happens\n"
    "  --tcp HOST:PORT    serve one TCP connection at a time instead of a pseudo-terminal (like a\n"
    "                     register's network port); port 0 picks a free one. The first line of\n"
    "                     output is then tcp://HOST:PORT\n"
    "  --baud N           model the line: every byte takes 10 bit times at N baud, both ways\n"
    "  --latency-ms N     model a USB adapter's latency timer: bytes to the host are held until\n"
    "                     N ms after the first of a batch (or until 62 are waiting)\n"
    "  -h, --help         this text\n"
    "  -V, --version      the program's version\n"
    "\n"
    "settings (one per line, '#' comments; N is a count of occurrences or 'always'):\n"
    "  result PREFIX CODE   answer commands starting with PREFIX ('*' = all) with CODE 0-255\n"
    "  status HEX           status flags of every reply        third HEX   third reply field\n"
    "  enq-silent N         leave the next N ENQs unanswered   enq-wrong N  answer them with NAK\n"
    "  frame-nak N          NAK the next N command frames      silent N     send no reply\n"
    "  bad-checksum N       next N replies with a wrong checksum\n"
    "  short-reply N        next N replies ten bytes long\n"
    "  raw-reply N BODY     next N replies carry BODY between STX and the checksum\n"
    "  garbage HEX...       bytes sent before every reply's STX\n"
    "  delay MS             wait before every reply\n"
    "  enq-delay MS         wait before answering every ENQ   ack-delay MS  before every frame "
    "ACK\n"
    "  reply-gap MS         pause half way through every reply\n"
    "  drop N               end the TCP connection instead of answering the next N ENQs\n"
    "\n"
    "commands understood: P D C (items, departments, clerks), H F M (header, footer, message),\n"
    "7 (display), v (information), p/n/ d/n/ c/n/ (reads), ?/ (status), $ B E (logo rows).\n";

}  // namespace

int main(int argc, char** argv) {
  ecrsim::Options opt;
  std::string dumpFile;
  auto number = [](const std::string& name, const std::string& text, long lo, long hi) {
    char* end = nullptr;
    long v = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end || v < lo || v > hi) {
      std::fprintf(stderr, "ecr-sim: %s expects a number from %ld to %ld, not '%s'\n", name.c_str(),
                   lo, hi, text.c_str());
      std::exit(2);
    }
    return v;
  };
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&](std::string* out) {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "ecr-sim: %s needs a value (try --help)\n", a.c_str());
        std::exit(2);
      }
      *out = argv[++i];
    };
    if (a == "-h" || a == "--help") {
      std::fputs(kHelp, stdout);
      return 0;
    } else if (a == "-V" || a == "--version") {
      std::printf("ecr-sim %s\n", TALLYMATE_VERSION);
      return 0;
    } else if (a == "--link") {
      value(&opt.linkPath);
    } else if (a == "--load") {
      value(&opt.loadFile);
    } else if (a == "--settings") {
      value(&opt.settingsFile);
    } else if (a == "--dump") {
      value(&dumpFile);
    } else if (a == "--journal") {
      value(&opt.journalFile);
    } else if (a == "--tcp") {
      value(&opt.tcpAddress);
    } else if (a == "--baud" || a == "--latency-ms") {
      std::string v;
      value(&v);
      if (a == "--baud")
        opt.baud = number(a, v, 50, 4000000);
      else
        opt.latencyMs = static_cast<int>(number(a, v, 0, 255));
    } else if (a == "--set") {
      std::string s;
      value(&s);
      opt.settingLines.push_back(s);
    } else {
      std::fprintf(stderr, "ecr-sim: unknown option %s (try --help)\n", a.c_str());
      return 2;
    }
  }

  sigset_t sigs;
  sigemptyset(&sigs);
  sigaddset(&sigs, SIGINT);
  sigaddset(&sigs, SIGTERM);
  sigaddset(&sigs, SIGUSR1);
  sigaddset(&sigs, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &sigs, nullptr);  // before the register's thread starts

  ecrsim::Simulator sim(opt);
  if (!sim.ok()) {
    std::fprintf(stderr, "ecr-sim: %s\n", sim.error().c_str());
    return 1;
  }
  // The state at start is on disk before the device is named: a host that reads the name and
  // talks at once must not find its first exchanges in the start's dump.
  if (!dumpFile.empty()) sim.dump(dumpFile);
  std::printf("%s\n", sim.device().c_str());
  std::fflush(stdout);

  for (;;) {
    int sig = 0;
    if (sigwait(&sigs, &sig) != 0) continue;
    if (sig == SIGUSR1) {
      if (dumpFile.empty()) {
        std::fputs(sim.json().c_str(), stdout);
        std::fflush(stdout);
      } else {
        sim.dump(dumpFile);
      }
      continue;
    }
    break;
  }
  sim.stop();
  if (!dumpFile.empty()) sim.dump(dumpFile);
  return 0;
}
