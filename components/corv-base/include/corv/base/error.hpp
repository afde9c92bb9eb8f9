#pragma once
// A failure that callers tell apart by its kind, never by its words. The
// sentence is what the user reads; where a result meets code that carries
// plain text (the page, CORV_TRY into a string result) the error turns into
// its sentence on its own, so the sentence leaves the process unchanged.
//
//   if (!action && action.error().kind == ErrorKind::NeedsModel) ...
//   std::expected<T, std::string> f() { CORV_TRY(g()); ... }  // g fails with an Error

#include <cstdint>
#include <string>
#include <utility>

namespace corv {

// Only the kinds some caller branches on; everything else is Failed.
enum class ErrorKind : std::uint8_t {
  Failed,      // the sentence is all there is to know
  NeedsModel,  // the editor's own grammar cannot read the instruction; the AI suggestion may
  NotStarted,  // an outside program could not be started (missing, not executable...)
  Cancelled,   // the job was stopped because the studio is quitting
  Unreachable, // no connection to the peer could be made (refused, no route)
};

struct Error {
  ErrorKind kind = ErrorKind::Failed;
  std::string message;

  [[nodiscard]] static Error failed(std::string message) { return {ErrorKind::Failed, std::move(message)}; }

  // NOLINTNEXTLINE(google-explicit-constructor): the sentence is the error's plain-text form.
  operator std::string() const& { return message; }
  operator std::string() && { return std::move(message); }

  bool operator==(const Error&) const = default;
};

}  // namespace corv
