#include "exchange/line_reader.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "exchange/ascii_line.h"
#include "exchange/exchange_files.h"

namespace tmx {

std::string LineText(std::string_view bytes, Encoding from, long line, Unstorable* unstorable) {
  if (from == Encoding::Utf8 && line == 1 && bytes.substr(0, kUtf8Bom.size()) == kUtf8Bom)
    bytes.remove_prefix(kUtf8Bom.size());
  if (from == Encoding::Windows1250) return std::string(bytes);
  return unstorable->Take(Convert(bytes, from, Encoding::Windows1250), line);
}

LineReader::~LineReader() {
  if (f_) std::fclose(f_);
}

bool LineReader::Open(const std::string& path) {
  path_ = path;
  f_ = std::fopen(path.c_str(), "rb");
  if (!f_) {
    error_ = "Cannot open " + path + " (" + std::strerror(errno) + ")";
    return false;
  }
  struct stat st;
  if (fstat(fileno(f_), &st) == 0 && S_ISDIR(st.st_mode)) {
    error_ = "Cannot read " + path + ": it is a folder";
    return false;
  }
  size_ = fstat(fileno(f_), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
  return true;
}

bool LineReader::Rewind() {
  if (!f_) return false;
  std::rewind(f_);
  buf_.clear();
  pos_ = 0;
  eof_ = false;
  consumed_ = 0;
  lineNo_ = 0;
  error_.clear();
  return true;
}

bool LineReader::Fill() {
  if (eof_ || !f_) return false;
  if (pos_ > 0) {
    buf_.erase(0, pos_);
    pos_ = 0;
  }
  char chunk[65536];
  size_t n = std::fread(chunk, 1, sizeof chunk, f_);
  if (n == 0) {
    if (std::ferror(f_)) error_ = "Cannot read " + path_ + " (" + std::strerror(errno) + ")";
    eof_ = true;
    return false;
  }
  buf_.append(chunk, n);
  return true;
}

bool LineReader::Next(std::string* line) {
  if (!error_.empty() || !f_) return false;
  const long number = lineNo_ + 1;
  auto refuse = [&](const std::string& why) {
    error_ = "Line " + std::to_string(number) + " of " + path_ + " " + why;
    return false;
  };
  size_t end;
  for (;;) {
    end = buf_.find_first_of(std::string_view("\r\n\0", 3), pos_);
    if (end != std::string::npos && buf_[end] == '\0')
      return refuse("holds a NUL byte: this is not a text file");
    if (end != std::string::npos && end - pos_ > kMaxLineBytes)
      return refuse("is longer than " + std::to_string(kMaxLineBytes) +
                    " bytes: this is not a text file");
    // A CR at the end of what was read may be the first half of CR LF: read on to know.
    if (end != std::string::npos && !(buf_[end] == '\r' && end + 1 == buf_.size() && !eof_)) break;
    if (end == std::string::npos && buf_.size() - pos_ > kMaxLineBytes)
      return refuse("is longer than " + std::to_string(kMaxLineBytes) +
                    " bytes: this is not a text file");
    if (!Fill()) {
      if (!error_.empty()) return false;
      end = buf_.find_first_of(std::string_view("\r\n", 2), pos_);
      if (end != std::string::npos) break;
      if (pos_ >= buf_.size()) return false;  // the end of the file
      end = buf_.size();
      break;
    }
  }
  size_t next = end;
  if (end < buf_.size())
    next = end + ((buf_[end] == '\r' && end + 1 < buf_.size() && buf_[end + 1] == '\n') ? 2 : 1);
  line->assign(buf_, pos_, end - pos_);
  consumed_ += next - pos_;
  pos_ = next;
  lineNo_ = number;
  return true;
}

bool ScanTextFile(LineReader& reader, char sep, size_t keep, TextFileScan* scan) {
  *scan = TextFileScan();
  bool bom = false, high = false, validUtf8 = true;
  std::string line;
  while (reader.Next(&line)) {
    if (reader.lineNumber() == 1) bom = line.rfind(kUtf8Bom, 0) == 0;
    for (char c : line) high = high || static_cast<unsigned char>(c) >= 0x80;
    validUtf8 = validUtf8 && IsValidUtf8(line);
    const size_t columns = static_cast<size_t>(std::count(line.begin(), line.end(), sep)) + 1;
    if (columns > static_cast<size_t>(kMaxAsciiColumns)) {
      scan->error = "Line " + std::to_string(reader.lineNumber()) + " of " + reader.path() +
                    " holds " + std::to_string(columns) + " columns; a line may hold at most " +
                    std::to_string(kMaxAsciiColumns);
      return false;
    }
    if (scan->firstNonBlankLine == 0 && !TrimBlanks(line).empty()) {
      scan->firstNonBlank = line;
      scan->firstNonBlankLine = reader.lineNumber();
    }
    if (scan->head.size() < keep) scan->head.push_back(line);
  }
  if (!reader.error().empty()) {
    scan->error = reader.error();
    return false;
  }
  scan->lines = reader.lineNumber();
  scan->encoding = TextFileEncoding             ? *TextFileEncoding
                   : bom || (high && validUtf8) ? Encoding::Utf8
                                                : Encoding::Windows1250;
  return true;
}

}  // namespace tmx
