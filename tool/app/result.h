// Result: how an operation of the tool ended, the one vocabulary both faces show.
//
// Success, a cancel by the operator, or a failure with its message and the record it concerned
// (0: none). A failure whose message already reached the person through the UiPort (a port that
// cannot be opened, a refused file, a table engine error) says so with `told`, so a face does not
// say it twice. A failure after part of the work was done (some records reached the register or
// the table, others were refused and logged) says so with `partlyDone`: what went through stays,
// so a face keeps what depends on it (the window's undo, the change states).
//
// A message is Windows-1250, as the catalogue and the UiPort hold texts; a path or a system text
// in it is converted once where the message is made (Utf8ToCp1250: a character Windows-1250 lacks
// becomes '?'), and each face converts the whole message once at its edge.
#pragma once

#include <string>
#include <utility>

namespace tmx {

class [[nodiscard]] Result {
 public:
  enum class Status { Ok, Cancelled, Failed };

  Result() = default;  // success
  static Result Ok() { return Result(); }
  static Result Cancelled() { return Result(Status::Cancelled, std::string(), 0, false, false); }
  // A failure the caller still has to tell.
  static Result Failure(std::string message, long record = 0) {
    return Result(Status::Failed, std::move(message), record, false, false);
  }
  // A failure already told through the UiPort; message repeats it for logs and tests.
  static Result Told(std::string message = std::string(), long record = 0) {
    return Result(Status::Failed, std::move(message), record, true, false);
  }
  // A failure after part of the work was done, already told through the UiPort.
  static Result ToldPartlyDone(std::string message, long record = 0) {
    return Result(Status::Failed, std::move(message), record, true, true);
  }

  bool ok() const { return status_ == Status::Ok; }
  bool cancelled() const { return status_ == Status::Cancelled; }
  bool failed() const { return status_ == Status::Failed; }
  explicit operator bool() const { return ok(); }
  Status status() const { return status_; }
  const std::string& message() const { return message_; }
  long record() const { return record_; }
  bool told() const { return told_; }
  bool partlyDone() const { return partlyDone_; }

 private:
  Result(Status status, std::string message, long record, bool told, bool partlyDone)
      : status_(status),
        message_(std::move(message)),
        record_(record),
        told_(told),
        partlyDone_(partlyDone) {}

  Status status_ = Status::Ok;
  std::string message_;
  long record_ = 0;
  bool told_ = false;
  bool partlyDone_ = false;
};

}  // namespace tmx
