#include "data/backups.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fstream>

#include "app/catalogue.h"
#include "app/codepage.h"
#include "app/program_folder.h"
#include "data/table_files.h"
#include "data/table_rewrite.h"
#include "tables/table_store.h"

namespace tmx {
namespace {

const char* const kExtensions[] = {"dbf", "cdx"};
const char* const kTitle = kTallyMaterTitle;

std::string DbFolder() { return WithSlash(ProgramFolder) + "db/"; }
std::string BackupFolder() { return DbFolder() + "backup/"; }
std::string MarkerPath(TableKind kind) {
  return BackupFolder() + Layout(kind).name + ".interrupted";
}

std::string Reason(const std::string& what) { return what + " (" + std::strerror(errno) + ")"; }

// The working file of the table with this extension, whatever its case; the lower-case name when
// it does not exist.
std::string WorkingFile(TableKind kind, const char* ext) {
  std::string name = std::string(Layout(kind).name) + "." + ext;
  std::string found = FindNoCase(DbFolder(), name);
  return found.empty() ? DbFolder() + name : found;
}

long long FileSize(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

// "plus-20261213-040512-upload" -> time and operation; false for any other name.
bool ParseStem(TableKind kind, const std::string& base, TableBackup* out) {
  const std::string prefix = std::string(Layout(kind).name) + "-";
  if (base.rfind(prefix, 0) != 0) return false;
  std::string rest = base.substr(prefix.size());
  // YYYYMMDD-HHMMSS-operation
  if (rest.size() < 17 || rest[8] != '-' || rest[15] != '-') return false;
  for (int i : {0, 1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 12, 13, 14})
    if (rest[static_cast<size_t>(i)] < '0' || rest[static_cast<size_t>(i)] > '9') return false;
  out->time = rest.substr(0, 4) + "-" + rest.substr(4, 2) + "-" + rest.substr(6, 2) + " " +
              rest.substr(9, 2) + ":" + rest.substr(11, 2) + ":" + rest.substr(13, 2);
  out->operation = rest.substr(16);
  out->stem = BackupFolder() + base;
  return !out->operation.empty();
}

// A failure whose text was put together from UTF-8 parts (paths, the system's reasons).
Result Fail(const std::string& utf8) { return Result::Failure(Utf8ToCp1250(utf8)); }

// An engine context of its own for one step on a working table, collecting its first report.
class OwnEngine {
 public:
  explicit OwnEngine(bool readOnly) {
    ready_ = code4init(&c4_) == 0;
    code4readOnly(&c4_, readOnly ? 1 : 0);
    code4errorHandler(&c4_, [this](const std::string&, const std::string& text) {
      if (report_.empty()) report_ = OneLine(text);
    });
  }
  ~OwnEngine() { code4initUndo(&c4_); }
  OwnEngine(const OwnEngine&) = delete;
  OwnEngine& operator=(const OwnEngine&) = delete;

  CODE4* c4() { return ready_ ? &c4_ : nullptr; }
  const std::string& report() const { return report_; }

 private:
  CODE4 c4_;
  bool ready_ = false;
  std::string report_;
};

void Prune(TableKind kind) {
  std::vector<TableBackup> all = ListBackups(kind);
  for (size_t i = kBackupsKept; i < all.size(); ++i)
    for (const char* ext : kExtensions) unlink((all[i].stem + "." + ext).c_str());
}

}  // namespace

std::vector<TableBackup> ListBackups(TableKind kind) {
  std::vector<TableBackup> out;
  DIR* d = opendir(BackupFolder().c_str());
  if (!d) return out;
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (name.size() < 5 || name.compare(name.size() - 4, 4, ".dbf") != 0) continue;
    TableBackup b;
    if (ParseStem(kind, name.substr(0, name.size() - 4), &b)) out.push_back(b);
  }
  closedir(d);
  std::sort(out.begin(), out.end(),
            [](const TableBackup& a, const TableBackup& b) { return a.stem > b.stem; });
  return out;
}

Result TakeBackup(TableKind kind, const std::string& operation, TableBackup* taken) {
  const std::string db = DbFolder();
  // A folder we cannot write is found before anything changes: the backup folder is made and a
  // probe file created there (permission bits alone say nothing when running as root, a
  // read-only mount refuses both).
  if (const Result made = MakeDirectories(BackupFolder()); !made)
    return Result::Failure(Utf8ToCp1250("The folder " + db + " cannot be written: ") +
                           made.message());
  const std::string probe = BackupFolder() + ".probe-" + std::to_string(getpid());
  int fd = open(probe.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return Fail(Reason("The folder " + BackupFolder() + " cannot be written"));
  close(fd);
  unlink(probe.c_str());
  for (const char* ext : kExtensions) {
    std::string file = WorkingFile(kind, ext);
    if (std::string(ext) == "cdx" && !FileExists(file)) continue;  // a table without an index
    int w = open(file.c_str(), O_WRONLY | O_CLOEXEC);
    if (w < 0) return Fail(Reason(file + " cannot be written"));
    close(w);
  }
  long long need = 0;
  for (const char* ext : kExtensions) need += std::max(0LL, FileSize(WorkingFile(kind, ext)));
  struct statvfs vfs;
  if (statvfs(BackupFolder().c_str(), &vfs) == 0) {
    long long free = static_cast<long long>(vfs.f_bavail) * static_cast<long long>(vfs.f_frsize);
    // Room for the copy and a little more for the table's own growth of a few records.
    const long long margin = 64 * 1024;
    if (free < need + margin)
      return Fail("There is not enough free space in " + db + " for a copy of the " +
                  Layout(kind).noun + " (" + std::to_string((need + margin + 1023) / 1024) +
                  " KiB needed, " + std::to_string(free / 1024) + " KiB free)");
  }

  // Copies are numbered by their time: a new copy is always later than every copy there is,
  // also when several are taken within one second.
  std::string newest;
  for (const TableBackup& b : ListBackups(kind)) newest = std::max(newest, b.time);
  std::time_t now = std::time(nullptr);
  std::string stem;
  for (int tries = 0; tries < 100000; ++tries, ++now) {
    std::tm tm{};
    localtime_r(&now, &tm);
    char stamp[32], shown[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
    std::strftime(shown, sizeof shown, "%Y-%m-%d %H:%M:%S", &tm);
    stem = BackupFolder() + Layout(kind).name + "-" + stamp + "-" + operation;
    if (shown > newest && !FileExists(stem + ".dbf") && !FileExists(stem + ".cdx")) break;
  }
  // The index first: a copy whose .dbf exists is complete (ListBackups looks for the .dbf).
  for (const char* ext : {"cdx", "dbf"}) {
    if (std::string(ext) == "cdx" && !FileExists(WorkingFile(kind, ext))) continue;
    if (const Result copied = CopyFile(WorkingFile(kind, ext), stem + "." + ext); !copied) {
      unlink((stem + ".cdx").c_str());
      unlink((stem + ".dbf").c_str());
      return Result::Failure("The copy of the " + std::string(Layout(kind).noun) +
                             " could not be taken: " + copied.message());
    }
  }
  ParseStem(kind, stem.substr(BackupFolder().size()), taken);
  Prune(kind);
  return Result::Ok();
}

Result PutBack(TableKind kind, const TableBackup& copy) {
  const std::string noun = Layout(kind).noun;
  if (!FileExists(copy.stem + ".dbf"))
    return Fail("The copy " + copy.stem + ".dbf of the " + noun + " is missing.");
  OwnEngine engine(false);
  if (!engine.c4()) return Fail("The table engine could not be started.");
  if (d4replace(engine.c4(), WorkingTablePath(kind).c_str(), copy.stem.c_str()) == 0)
    return Result::Ok();
  return Fail("The copy " + copy.stem + ".dbf could not be put in place of the " + noun + ": " +
              engine.report());
}

Result WriteRewriteMarker(TableKind kind, const TableBackup& copy) {
  const std::string path = MarkerPath(kind);
  const std::string tmp = path + ".part";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out << copy.operation << "\n" << copy.stem.substr(BackupFolder().size()) << "\n";
    out.flush();
    if (!out) {
      unlink(tmp.c_str());
      return Fail(Reason(path + " cannot be written"));
    }
  }
  if (rename(tmp.c_str(), path.c_str()) != 0) {
    unlink(tmp.c_str());
    return Fail(Reason(path + " cannot be written"));
  }
  return Result::Ok();
}

void RemoveRewriteMarker(TableKind kind) { unlink(MarkerPath(kind).c_str()); }

std::vector<InterruptedRewrite> InterruptedRewrites() {
  std::vector<InterruptedRewrite> out;
  for (TableKind kind : kAllTables) {
    std::ifstream in(MarkerPath(kind), std::ios::binary);
    if (!in) continue;
    std::string operation, base;
    std::getline(in, operation);
    std::getline(in, base);
    InterruptedRewrite r{kind, {}};
    if (!ParseStem(kind, base, &r.copy)) r.copy = TableBackup{"", "", operation};
    out.push_back(r);
  }
  return out;
}

int OfferInterruptedCopies(UiPort& ui) {
  int restored = 0;
  for (const InterruptedRewrite& r : InterruptedRewrites()) {
    const TableLayout& l = Layout(r.kind);
    std::string text = "The last " + r.copy.operation + " into the " + l.noun +
                       " was interrupted before it finished";
    if (r.copy.stem.empty() || !FileExists(r.copy.stem + ".dbf")) {
      ui.message(Utf8ToCp1250(text + ", and the copy taken before it is missing. Check the " +
                              l.noun + "."),
                 kTitle);
    } else {
      text += " (started " + r.copy.time + "). Put back the copy of the " + l.noun +
              " taken before it?\n(It stays available: TallymateSrv restore " + l.word + " --list)";
      if (ui.ask(Utf8ToCp1250(text), kTitle)) {
        if (const Result put = PutBack(r.kind, r.copy); put) {
          ++restored;
          NotifyTableChanged(r.kind);
        } else {
          ui.message("The copy could not be put back: " + put.message(), kTitle);
          continue;  // the marker stays: the next start offers it again
        }
      }
    }
    RemoveRewriteMarker(r.kind);
  }
  return restored;
}

Result RestoreBackup(TableKind kind, int n) {
  std::vector<TableBackup> all = ListBackups(kind);
  if (n < 1 || n > static_cast<int>(all.size())) {
    return Fail(all.empty()
                    ? "There is no copy of the " + std::string(Layout(kind).noun) + "."
                    : "Copy " + std::to_string(n) + " does not exist: the " + Layout(kind).noun +
                          " has copies 1 to " + std::to_string(all.size()) + ".");
  }
  const TableBackup chosen = all[static_cast<size_t>(n) - 1];
  if (!FileExists(chosen.stem + ".dbf"))
    return Fail("The copy " + chosen.stem + ".dbf cannot be read.");
  // The chosen copy must survive the pruning of the copy taken now.
  const std::string keep = BackupFolder() + ".restoring-" + std::to_string(getpid());
  TableBackup held{keep, chosen.time, chosen.operation};
  auto dropHeld = [&] {
    for (const char* e : kExtensions) unlink((keep + "." + e).c_str());
  };
  for (const char* ext : kExtensions) {
    if (!FileExists(chosen.stem + "." + ext)) continue;
    if (link((chosen.stem + "." + ext).c_str(), (keep + "." + ext).c_str()) == 0) continue;
    if (const Result copied = CopyFile(chosen.stem + "." + ext, keep + "." + ext); !copied) {
      dropHeld();
      return copied;
    }
  }
  TableBackup now;
  Result taken;
  {
    // The table as it is now, read under its shared lock: one state of it, not another
    // process's change half-way. A table the engine cannot open is copied as its files are.
    OwnEngine engine(true);
    DATA4* d = engine.c4() ? d4open(engine.c4(), WorkingTablePath(kind).c_str()) : nullptr;
    if (d) d4readBegin(d);
    taken = TakeBackup(kind, "restore", &now);
    if (d) d4close(d);
  }
  if (!taken) {
    dropHeld();
    return taken;
  }
  const Result put = PutBack(kind, held);
  dropHeld();
  if (put) NotifyTableChanged(kind);
  return put;
}

}  // namespace tmx
