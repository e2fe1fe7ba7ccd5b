#include "app/program_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "app/codepage.h"

namespace tmx {

std::string ProgramFolder;

namespace {

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

std::string Parent(const std::string& path) {
  auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::vector<std::string> ListFiles(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      std::string name = e->d_name;
      if (name == "." || name == "..") continue;
      std::string full = WithSlash(dir) + name;
      struct stat st;
      if (stat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode)) names.push_back(name);
    }
    closedir(d);
  }
  return names;
}

}  // namespace

std::string WithSlash(const std::string& path) {
  if (path.empty()) return "./";
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  if (p != "/") p += '/';
  return p;
}

std::string ResolveProgramFolder(const std::string& folderOption) {
  if (!folderOption.empty()) return WithSlash(folderOption);
  if (std::string home = Env("TALLYMATE_HOME"); !home.empty()) return WithSlash(home);
  std::string data = Env("XDG_DATA_HOME");
  if (data.empty() || data.front() != '/') data = WithSlash(Env("HOME")) + ".local/share";
  return WithSlash(data) + "tallymate/";
}

std::string InstalledReferenceFolder() {
  if (std::string dir = Env("TALLYMATE_REF_DIR"); !dir.empty()) return WithSlash(dir);
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return "";
  std::string exe(buf, static_cast<size_t>(n));
  std::string ref = WithSlash(Parent(Parent(exe))) + "share/tallymate/db/ref/";
  return IsDirectory(ref) ? ref : "";
}

bool FileExists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool IsDirectory(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string FindNoCase(const std::string& dir, const std::string& name) {
  std::string exact = WithSlash(dir) + name;
  struct stat st;
  if (stat(exact.c_str(), &st) == 0) return exact;
  std::string found;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      if (strcasecmp(e->d_name, name.c_str()) == 0) {
        found = WithSlash(dir) + e->d_name;
        break;
      }
    }
    closedir(d);
  }
  return found;
}

Result MakeDirectories(const std::string& path) {
  if (IsDirectory(path)) return Result::Ok();
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  std::string parent = Parent(p);
  if (parent != p && !IsDirectory(parent))
    if (Result made = MakeDirectories(parent); !made) return made;
  if (mkdir(p.c_str(), 0777) != 0 && errno != EEXIST)
    return Result::Failure(
        Utf8ToCp1250(p + ": cannot create the folder (" + std::strerror(errno) + ")"));
  if (!IsDirectory(p)) return Result::Failure(Utf8ToCp1250(p + ": exists and is not a folder"));
  return Result::Ok();
}

Result CopyFile(const std::string& from, const std::string& to) {
  std::string error;
  auto fail = [&](const std::string& what) {
    error = what + " (" + std::strerror(errno) + ")";
    return false;
  };
  auto failure = [&] { return Result::Failure(Utf8ToCp1250(error)); };
  int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) {
    fail(from + ": cannot be read");
    return failure();
  }
  std::string tmp = to + ".part";
  int out = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (out < 0) {
    int saved = errno;
    close(in);
    errno = saved;
    fail(to + ": cannot be written");
    return failure();
  }
  char buf[65536];
  bool ok = true;
  for (;;) {
    ssize_t n = read(in, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ok = fail(from + ": cannot be read");
      break;
    }
    if (n == 0) break;
    for (ssize_t off = 0; off < n;) {
      ssize_t w = write(out, buf + off, static_cast<size_t>(n - off));
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) {
        ok = fail(to + ": cannot be written");
        break;
      }
      off += w;
    }
    if (!ok) break;
  }
  close(in);
  if (ok && fsync(out) != 0) ok = fail(to + ": cannot be written");
  if (close(out) != 0 && ok) ok = fail(to + ": cannot be written");
  if (ok && rename(tmp.c_str(), to.c_str()) != 0) ok = fail(to + ": cannot be replaced");
  if (!ok) unlink(tmp.c_str());
  return ok ? Result::Ok() : failure();
}

bool PrepareProgramFolder(const std::string& folder, const std::string& referenceSource,
                          std::vector<std::string>* problems) {
  auto report = [&](const std::string& text) {
    if (problems) problems->push_back(text);
  };
  const std::string ref = WithSlash(folder) + "db/ref/";
  if (const Result made = MakeDirectories(ref); !made) {
    report(Cp1250ToUtf8(made.message()));
    return false;
  }
  if (referenceSource.empty()) {
    if (ListFiles(ref).empty()) report("no installed reference tables were found to seed " + ref);
    return true;
  }
  for (const std::string& name : ListFiles(referenceSource)) {
    if (!FindNoCase(ref, name).empty()) continue;
    if (const Result copied = CopyFile(WithSlash(referenceSource) + name, ref + name); !copied)
      report(Cp1250ToUtf8(copied.message()));
  }
  return true;
}

}  // namespace tmx
