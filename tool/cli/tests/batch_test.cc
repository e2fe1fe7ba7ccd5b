// Batch mode of TallymateSrv: the real program in a child process on a fresh data folder and a
// throw-away settings folder.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "app/testing/temp_dir.h"
#include "cli/command.h"
#include "data/testing/table_rows.h"
#include "tables/table_store.h"

namespace tmx::cli {
namespace {

using testing::ReadAll;
using testing::TempDir;
using testing::WriteAll;

struct Result {
  int status = -1;  // exit status; 1000 + signal when killed
  std::string out;
  std::string err;
};

// One run of TallymateSrv. The child's standard input is a pipe the caller may keep open.
class Child {
 public:
  Child(const std::vector<std::string>& args, const std::vector<std::string>& env) {
    int in[2], out[2], err[2];
    if (pipe2(in, O_CLOEXEC) || pipe2(out, O_CLOEXEC) || pipe2(err, O_CLOEXEC)) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      dup2(err[1], 2);
      for (const char* name : {"TALLYMATE_HOME", "TALLYMATE_PASSWORD", "XDG_DATA_HOME"})
        unsetenv(name);
      for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
      std::string program = std::string(std::getenv("TM_BIN_DIR")) + "/TallymateSrv";
      std::vector<char*> argv{program.data()};
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(program.c_str(), argv.data());
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    close(err[1]);
    stdin_ = in[1];
    stdout_ = out[0];
    stderr_ = err[0];
  }
  ~Child() {
    for (int fd : {stdin_, stdout_, stderr_})
      if (fd >= 0) close(fd);
  }

  void write(const std::string& text) { (void)!::write(stdin_, text.data(), text.size()); }
  void closeInput() {
    close(stdin_);
    stdin_ = -1;
  }
  void interrupt() { kill(pid_, SIGINT); }

  // Reads standard error until it holds `text` (true) or the child closes it.
  bool waitForErr(const std::string& text) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (result_.err.find(text) == std::string::npos) {
      if (std::chrono::steady_clock::now() > deadline || !pump(stderr_, &result_.err, 1000))
        return result_.err.find(text) != std::string::npos;
    }
    return true;
  }

  Result finish() {
    if (stdin_ >= 0) closeInput();
    while (pump(stdout_, &result_.out, -1)) {
    }
    while (pump(stderr_, &result_.err, -1)) {
    }
    int st = 0;
    waitpid(pid_, &st, 0);
    result_.status = WIFEXITED(st) ? WEXITSTATUS(st) : 1000 + WTERMSIG(st);
    return result_;
  }

 private:
  // Appends what fd has; false at its end.
  static bool pump(int fd, std::string* to, int timeoutMs) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) <= 0) return timeoutMs >= 0;
    char buf[4096];
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) return false;
    to->append(buf, static_cast<size_t>(n));
    return true;
  }

  pid_t pid_ = -1;
  int stdin_ = -1, stdout_ = -1, stderr_ = -1;
  Result result_;
};

class Batch : public ::testing::Test {
 protected:
  std::string data() const { return dir_.path() + "data/"; }
  std::string config() const { return dir_.path() + "config/"; }

  Child start(std::vector<std::string> args, std::vector<std::string> env = {}) {
    args.insert(args.begin(), {"--folder", data()});
    env.push_back("XDG_CONFIG_HOME=" + config());
    return Child(args, env);
  }
  Result run(std::vector<std::string> args, std::vector<std::string> env = {}) {
    return start(std::move(args), std::move(env)).finish();
  }

  TempDir dir_;
};

TEST_F(Batch, HelpForTheProgramAndEverySubcommand) {
  Result top = run({"--help"});
  EXPECT_EQ(top.status, 0) << top.err;
  EXPECT_NE(top.out.find("Usage: TallymateSrv"), std::string::npos) << top.out;
  ASSERT_FALSE(Subcommands().empty());
  for (const Subcommand& c : Subcommands()) {
    EXPECT_NE(top.out.find(c.name), std::string::npos) << c.name;
    std::vector<std::string> args;
    std::istringstream words(c.name);
    for (std::string w; words >> w;) args.push_back(w);
    args.push_back("--help");
    Result one = run(args);
    EXPECT_EQ(one.status, 0) << c.name << one.err;
    EXPECT_NE(one.out.find("Usage: TallymateSrv " + c.name), std::string::npos) << one.out;
  }
  Result group = run({"client", "--help"});
  EXPECT_EQ(group.status, 0);
  EXPECT_NE(group.out.find("client save NAME"), std::string::npos) << group.out;
  // Help needs no data folder.
  EXPECT_FALSE(std::filesystem::exists(data()));
}

TEST_F(Batch, BadCommandLinesSayWhatIsWrong) {
  struct Case {
    std::vector<std::string> args;
    const char* says;
  } cases[] = {
      {{"--yes"}, "no subcommand"},
      {{"frobnicate"}, "unknown subcommand 'frobnicate'"},
      {{"client"}, "'client' needs a subcommand"},
      {{"client", "save"}, "usage: TallymateSrv client save NAME"},
      {{"client", "save", "a", "b"}, "usage: TallymateSrv client save NAME"},
      {{"client", "list", "--port", "2"}, "'client list' has no option --port"},
      {{"settings", "--baud"}, "--baud needs a value"},
      {{"settings", "--baud", "fast"}, "--baud takes a positive whole number"},
      {{"settings", "--port", "3"}, "--port takes 1 (COM1) or 2 (COM2)"},
  };
  for (const Case& k : cases) {
    Result r = run(k.args);
    EXPECT_EQ(r.status, kExitUsage) << k.says;
    EXPECT_NE(r.err.find(k.says), std::string::npos) << r.err;
  }
}

TEST_F(Batch, ClientSaveAndLoadOnAFreshFolder) {
  Result save = run({"client", "save", "shop one"});
  ASSERT_EQ(save.status, 0) << save.err;
  EXPECT_TRUE(std::filesystem::exists(data() + "db/shop one/plus.dbf"));
  EXPECT_TRUE(std::filesystem::exists(data() + "db/ref/plus.cdx"));
  EXPECT_TRUE(std::filesystem::exists(data() + "lang.cf"));
  EXPECT_NE(ReadAll(config() + "ZELTRONA/Tallymate.ini").find("Baud=115200"), std::string::npos);
  // The progress of each table appears on standard error.
  EXPECT_NE(save.err.find("Save Items Data...."), std::string::npos) << save.err;

  Result list = run({"client", "list"});
  EXPECT_EQ(list.status, 0);
  EXPECT_EQ(list.out, "shop one\n");

  Result load = run({"client", "load", "shop one"});
  EXPECT_EQ(load.status, 0) << load.err;
  EXPECT_NE(load.err.find("Read Clerks Data..."), std::string::npos) << load.err;

  Result escape = run({"client", "save", "../outside"});
  EXPECT_EQ(escape.status, kExitFailed);
  EXPECT_NE(escape.err.find("may not contain /"), std::string::npos) << escape.err;
  EXPECT_FALSE(std::filesystem::exists(data() + "outside"));

  Result blank = run({"client", "save", "   "});
  EXPECT_EQ(blank.status, kExitUsage);

  std::filesystem::create_directories(data() + "db/empty");
  Result missing = run({"client", "load", "empty"});
  EXPECT_EQ(missing.status, kExitFailed);
  EXPECT_NE(missing.err.find("empty\\'  Path Not found"), std::string::npos) << missing.err;
}

// "pack" removes the records marked deleted after a copy that "restore" brings back; when no
// copy can be taken nothing is removed.
TEST_F(Batch, PackKeepsACopyFirstAndRefusesWithoutOne) {
  Result empty = run({"pack", "items"});  // makes the folder; nothing marked, nothing copied
  ASSERT_EQ(empty.status, 0) << empty.err;
  EXPECT_FALSE(std::filesystem::exists(data() + "db/backup") &&
               !std::filesystem::is_empty(data() + "db/backup"));
  const std::vector<std::string> rows = {"1|A|1|0|1.00|0|1||0|", "*2|B|1|0|2.00|0|1||0|",
                                         "3|C|1|0|3.00|0|1||0|"};
  CODE4 c4{};
  ASSERT_EQ(code4init(&c4), 0);
  ASSERT_TRUE(testing::FillRows(c4, data() + "db/plus", rows));

  // No copy can be taken: db/backup is a file. The table keeps its marked record.
  std::filesystem::remove_all(data() + "db/backup");
  WriteAll(data() + "db/backup", "not a folder");
  Result refused = run({"pack", "items"});
  EXPECT_EQ(refused.status, kExitFailed);
  EXPECT_NE(refused.err.find("was not changed"), std::string::npos) << refused.err;
  EXPECT_EQ(testing::ReadRows(c4, data() + "db/plus"), rows);

  std::filesystem::remove(data() + "db/backup");
  Result packed = run({"pack", "items"});
  ASSERT_EQ(packed.status, 0) << packed.err;
  EXPECT_EQ(testing::ReadRows(c4, data() + "db/plus"),
            (std::vector<std::string>{rows[0], rows[2]}));
  Result restored = run({"restore", "items"});
  ASSERT_EQ(restored.status, 0) << restored.err;
  EXPECT_NE(restored.out.find("before the pack"), std::string::npos) << restored.out;
  EXPECT_EQ(testing::ReadRows(c4, data() + "db/plus").size(), 3u);
  code4initUndo(&c4);
}

TEST_F(Batch, SettingsAreShownAndChanged) {
  Result shown = run({"settings"});
  ASSERT_EQ(shown.status, 0) << shown.err;
  EXPECT_NE(shown.out.find("Port:            COM1"), std::string::npos) << shown.out;
  EXPECT_NE(shown.out.find("Baud:            115200"), std::string::npos);
  EXPECT_NE(shown.out.find("Delimiter:       space"), std::string::npos);

  Result changed = run({"settings", "--port", "2", "--baud=9600", "--delimiter", "comma",
                        "--com2-device", "/dev/ttyUSB0", "--admin-name", "Jiří"});
  ASSERT_EQ(changed.status, 0) << changed.err;
  EXPECT_NE(changed.out.find("Port:            COM2"), std::string::npos) << changed.out;
  EXPECT_NE(changed.out.find("COM2 device:     /dev/ttyUSB0"), std::string::npos);
  EXPECT_NE(changed.out.find("Administrator:   Jiří"), std::string::npos);
  std::string ini = ReadAll(config() + "ZELTRONA/Tallymate.ini");
  for (const char* line : {"Port=2", "Baud=9600", "Delimeter=2", "Device2=/dev/ttyUSB0"})
    EXPECT_NE(ini.find(line), std::string::npos) << line << "\n" << ini;

  // Registers on the network are devices too; a device that names nothing is refused and
  // nothing is stored.
  Result network = run({"settings", "--com1-device", "rfc2217://10.0.0.7:3001", "--com2-device",
                        "tcp://shop-ecr:4001"});
  ASSERT_EQ(network.status, 0) << network.err;
  EXPECT_NE(network.out.find("COM1 device:     rfc2217://10.0.0.7:3001"), std::string::npos)
      << network.out;
  EXPECT_NE(network.out.find("COM2 device:     tcp://shop-ecr:4001"), std::string::npos)
      << network.out;
  for (const char* bad :
       {"tcp://10.0.0.7", "rfc2217://10.0.0.7:70000", "ttyUSB0", "telnet://x:1"}) {
    Result refused = run({"settings", "--com1-device", "/dev/ttyUSB1", "--com2-device", bad});
    EXPECT_EQ(refused.status, 64) << bad;
    EXPECT_NE(refused.err.find(bad), std::string::npos) << refused.err;
  }
  ini = ReadAll(config() + "ZELTRONA/Tallymate.ini");
  EXPECT_NE(ini.find("Device1=rfc2217://10.0.0.7:3001"), std::string::npos) << ini;
}

// Failure messages are Windows-1250, converted once for the terminal: a folder named with
// accents ("\u00fa\u010det") reads as it is, not as the bytes of another encoding.
TEST_F(Batch, FailuresNameAccentedFoldersReadably) {
  const std::string accented = dir_.path() +
                               "\xc3\xba\xc4\x8d"
                               "et/";
  std::filesystem::create_directories(accented + "config");
  WriteAll(accented + "config/ZELTRONA", "a file where the settings folder belongs");
  Result stored = Child({"--folder", accented + "data/", "settings", "--port", "2"},
                        {"XDG_CONFIG_HOME=" + accented + "config/"})
                      .finish();
  EXPECT_EQ(stored.status, 1) << stored.err;
  EXPECT_NE(stored.err.find(accented + "config/ZELTRONA: exists and is not a folder"),
            std::string::npos)
      << stored.err;

  std::filesystem::create_directories(accented + "data/db/backup/plus-20260101-101010-import.dbf");
  Result restored =
      Child({"--folder", accented + "data/", "restore", "items"}, {"XDG_CONFIG_HOME=" + config()})
          .finish();
  EXPECT_EQ(restored.status, 1) << restored.err;
  EXPECT_NE(restored.err.find("The copy " + accented +
                              "data/db/backup/plus-20260101-101010-import.dbf cannot be read. The "
                              "item table was not changed."),
            std::string::npos)
      << restored.err;
}

TEST_F(Batch, AStoredPasswordIsRequired) {
  WriteAll(dir_.path() + "pw", "s3cr\xC4\x9bt\n");  // UTF-8 ě
  WriteAll(dir_.path() + "wrong", "secret\n");
  ASSERT_EQ(run({"settings", "--new-password-file", dir_.path() + "pw"}).status, 0);

  Result none = run({"client", "list"});
  EXPECT_EQ(none.status, kExitLogin);
  EXPECT_NE(none.err.find("--password-file"), std::string::npos) << none.err;

  Result wrong = run({"--password-file", dir_.path() + "wrong", "client", "list"});
  EXPECT_EQ(wrong.status, kExitLogin);
  EXPECT_NE(wrong.err.find("Login: Invalid Password, try again!"), std::string::npos) << wrong.err;
  EXPECT_EQ(run({"client", "list"}, {"TALLYMATE_PASSWORD=s3cret"}).status, kExitLogin);

  EXPECT_EQ(run({"client", "list", "--password-file", dir_.path() + "pw"}).status, 0);
  EXPECT_EQ(run({"client", "list"}, {"TALLYMATE_PASSWORD=s3cr\xC4\x9bt"}).status, 0);
}

TEST_F(Batch, CtrlCAtAPromptStopsWithoutStoring) {
  ASSERT_EQ(run({"settings"}).status, 0);
  const std::string before = ReadAll(config() + "PbIn/graph.ini");
  Child child = start({"settings", "--new-password-file", "-"});
  ASSERT_TRUE(child.waitForErr("New administrator password: "));
  child.write("half typ");
  child.interrupt();
  Result r = child.finish();
  EXPECT_EQ(r.status, kExitCancelled) << r.err;
  EXPECT_EQ(ReadAll(config() + "PbIn/graph.ini"), before);
}

}  // namespace
}  // namespace tmx::cli
