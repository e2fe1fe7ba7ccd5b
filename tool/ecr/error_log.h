// The error log "err.log" in the program folder: a plain single-byte text file, one entry per
// failed exchange, each entry a line followed by CR LF twice (so an empty line separates them):
//
//   'subject'->text of the result code
//
// Codes 101-106 are logged with the link texts (the link's own failure codes overlap the
// register's); every other code with "->" and its result text, which is empty for a code the
// table has no text for (including codes above 131).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace tmx::ecr {

inline constexpr int kResultSlots = 132;  // result texts for the codes 0..131

struct LogTexts {
  std::array<std::string, kResultSlots> results;                   // ResultMessages
  std::string packetError = "->Packet error.";                     // 101
  std::string receivedPacketError = "->Error in received packet";  // 102
  std::string timeoutError = "->Timeout Error.";                   // 103..106
};

// The line of one entry, without its line ends.
std::string ErrorLogLine(int16_t code, std::string_view subject, const LogTexts& texts);

class ErrorLog {
 public:
  ErrorLog(std::string path, const LogTexts& texts) : path_(std::move(path)), texts_(texts) {}

  // Appends one entry (creating the file) and sets logged(). False when the file could not be
  // written; the flag is set all the same, the failure was real.
  bool Write(int16_t code, std::string_view subject);
  void Delete();  // removes the file when it exists
  // The last entry in the file, without its line end ("'Header line 2'->..."); empty when the
  // file holds none or cannot be read.
  std::string LastEntry() const;

  bool logged() const { return logged_; }  // ErrorLogged
  void ClearLogged() { logged_ = false; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  const LogTexts& texts_;
  bool logged_ = false;
};

}  // namespace tmx::ecr
