// Reading a text exchange file line by line, as a stream: memory stays flat whatever the file's
// size, and a file that is not text is refused at its first such line.
//
// A line ends at CR LF, at a lone CR or at a lone LF, and the line end is not part of the line.
// Text after the last line end is one more line; a file that ends with a line end has no empty
// line after it. A line holding a NUL byte, or longer than kMaxLineBytes, is refused: Next
// returns false and error() names the line.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "app/codepage.h"
#include "exchange/text_encoding.h"

namespace tmx {

// The text of a line from its bytes: the one place where an import turns the file's bytes into
// the tables' code page (Windows-1250). Line 1 of a UTF-8 file loses its byte-order mark; a
// character Windows-1250 lacks is noted in *unstorable with the line's number.
std::string LineText(std::string_view bytes, Encoding from, long line, Unstorable* unstorable);

class LineReader {
 public:
  static constexpr size_t kMaxLineBytes = 64 * 1024;

  LineReader() = default;
  ~LineReader();
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  // Opens the file. False with error() when it cannot be opened.
  bool Open(const std::string& path);
  // The next line's bytes in *line (LineText makes them text). False at the end of the file
  // (error() empty) or on a line that is not text or cannot be read (error() says which).
  bool Next(std::string* line);
  // Starts again from the first line.
  bool Rewind();

  uint64_t size() const { return size_; }          // the file's size in bytes when opened
  uint64_t consumed() const { return consumed_; }  // bytes of the lines returned so far
  long lineNumber() const { return lineNo_; }      // of the last line returned, from 1
  const std::string& path() const { return path_; }
  const std::string& error() const { return error_; }

 private:
  bool Fill();  // reads more bytes into buf_; false at the end or on an error

  std::FILE* f_ = nullptr;
  std::string path_;
  std::string buf_;
  size_t pos_ = 0;
  bool eof_ = false;
  uint64_t size_ = 0, consumed_ = 0;
  long lineNo_ = 0;
  std::string error_;
};

// What one pass over a text file finds before an import changes anything. The import and its
// preview both read a file through this, so they agree on its lines, its encoding and what they
// refuse.
struct TextFileScan {
  long lines = 0;  // the file's lines
  // How the lines are read: the run's chosen encoding, else UTF-8 for a byte-order mark or valid
  // UTF-8 holding non-ASCII bytes, else Windows-1250 (a whole-file look finds the same).
  Encoding encoding = Encoding::Windows1250;
  std::vector<std::string> head;  // the bytes of the first lines, as many as asked for
  std::string firstNonBlank;      // the bytes of the first line that is not blank
  long firstNonBlankLine = 0;     // its number, from 1 (0: every line is blank)
  std::string error;  // why the file is refused ("Line 3 of F holds 101 columns; ..."), or empty
};

// Reads the file from its first line to its end with `reader` (opened), keeping the first `keep`
// lines. False with scan->error when a line is not text, cannot be read or holds more than
// kMaxAsciiColumns columns at the delimiter `sep`.
bool ScanTextFile(LineReader& reader, char sep, size_t keep, TextFileScan* scan);

}  // namespace tmx
