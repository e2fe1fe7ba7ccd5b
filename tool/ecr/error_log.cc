#include "ecr/error_log.h"

#include <cstdio>
#include <fstream>

namespace tmx::ecr {

std::string ErrorLogLine(int16_t code, std::string_view subject, const LogTexts& texts) {
  std::string line = "'" + std::string(subject) + "'";
  switch (code) {
    case 101:
      return line + texts.packetError;
    case 102:
      return line + texts.receivedPacketError;
    case 103:
    case 104:
    case 105:
    case 106:
      return line + texts.timeoutError;
    default:
      break;
  }
  line += "->";
  if (code >= 0 && code < kResultSlots) line += texts.results[code];
  return line;
}

bool ErrorLog::Write(int16_t code, std::string_view subject) {
  logged_ = true;
  std::string entry = ErrorLogLine(code, subject, texts_) + "\r\n\r\n";
  std::FILE* f = std::fopen(path_.c_str(), "ab");
  if (!f) return false;
  bool ok = std::fwrite(entry.data(), 1, entry.size(), f) == entry.size();
  ok = std::fclose(f) == 0 && ok;
  return ok;
}

void ErrorLog::Delete() { std::remove(path_.c_str()); }

std::string ErrorLog::LastEntry() const {
  // Entries are short lines: the end of the file holds the last one.
  constexpr std::streamoff kTail = 64 * 1024;
  std::ifstream in(path_, std::ios::binary | std::ios::ate);
  if (!in) return {};
  const std::streamoff size = in.tellg();
  const std::streamoff from = size > kTail ? size - kTail : 0;
  in.seekg(from);
  std::string tail(static_cast<size_t>(size - from), '\0');
  if (!in.read(tail.data(), static_cast<std::streamsize>(tail.size()))) return {};
  const size_t end = tail.find_last_not_of("\r\n");
  if (end == std::string::npos) return {};
  const size_t start = tail.find_last_of("\r\n", end);
  const size_t first = start == std::string::npos ? 0 : start + 1;
  return tail.substr(first, end + 1 - first);
}

}  // namespace tmx::ecr
