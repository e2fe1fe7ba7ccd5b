#include "exchange/exchange_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "app/codepage.h"

namespace tmx {

namespace fs = std::filesystem;

std::string_view TrimBlanks(std::string_view text) {
  size_t b = text.find_first_not_of(' ');
  if (b == std::string_view::npos) return {};
  size_t e = text.find_last_not_of(' ');
  return text.substr(b, e - b + 1);
}

namespace {

// A failure put together from UTF-8 parts (paths, the system's reasons).
Result Fail(const std::string& utf8) { return Result::Failure(Utf8ToCp1250(utf8)); }

}  // namespace

Result ReadWholeFile(const std::string& path, std::string* bytes) {
  std::error_code ec;
  if (fs::is_directory(path, ec)) {
    return Fail("Cannot read " + path + ": it is a folder");
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    return Fail("Cannot open " + path + ": " + std::strerror(errno));
  }
  bytes->clear();
  char buf[65536];
  while (in.read(buf, sizeof buf) || in.gcount() > 0)
    bytes->append(buf, static_cast<size_t>(in.gcount()));
  if (in.bad()) {
    return Fail("Cannot read " + path + ": " + std::strerror(errno));
  }
  return Result::Ok();
}

bool SameFile(const std::string& a, const std::string& b) {
  std::error_code ec;
  return fs::exists(a, ec) && fs::exists(b, ec) && fs::equivalent(a, b, ec) && !ec;
}

PendingFile::PendingFile(std::string target, std::string_view suffix) : target_(std::move(target)) {
  fs::path t(target_);
  temp_ = (t.parent_path() / ("." + t.filename().string() + ".part" + std::to_string(::getpid())))
              .string() +
          std::string(suffix);
}

PendingFile::~PendingFile() {
  if (created_) ::unlink(temp_.c_str());
}

Result PendingFile::Create() {
  int fd = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    return Fail("Cannot create " + target_ + ": " + std::strerror(errno));
  }
  ::close(fd);
  created_ = true;
  return Result::Ok();
}

Result PendingFile::CreateCopyOf(const std::string& source) {
  std::error_code ec;
  fs::copy_file(source, temp_, fs::copy_options::overwrite_existing, ec);
  if (ec) {
    ::unlink(temp_.c_str());
    return Fail("Cannot create " + target_ + " from " + source + ": " + ec.message());
  }
  created_ = true;
  return Result::Ok();
}

Result PendingFile::Commit() {
  if (!created_) {
    return Fail("Nothing was written to " + target_);
  }
  std::error_code ec;
  if (fs::is_directory(target_, ec)) {
    return Fail("Cannot write " + target_ + ": it is a folder");
  }
  // A replaced file keeps its permissions.
  struct stat st;
  if (::stat(target_.c_str(), &st) == 0) ::chmod(temp_.c_str(), st.st_mode & 07777);
  if (std::rename(temp_.c_str(), target_.c_str()) != 0) {
    return Fail("Cannot write " + target_ + ": " + std::strerror(errno));
  }
  created_ = false;
  return Result::Ok();
}

namespace {
bool EndsWithDbf(const std::string& path) {
  if (path.size() < 4) return false;
  std::string end = path.substr(path.size() - 4);
  for (char& c : end) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return end == ".dbf";
}
}  // namespace

std::string DbfStem(const std::string& path) {
  return EndsWithDbf(path) ? path.substr(0, path.size() - 4) : path;
}

std::string DbfExportPath(const std::string& path) {
  return EndsWithDbf(path) ? path : path + ".dbf";
}

}  // namespace tmx
