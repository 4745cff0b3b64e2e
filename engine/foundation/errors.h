// The engine's error values. Every failure is thrown as one of these (or a
// std::exception the entry point treats as unexpected); only the entry point
// maps them to answers and exit statuses.
#pragma once

#include <exception>
#include <string>
#include <system_error>

// A refusal meant for the user, shown as it stands.
struct EngineError : std::exception {
  std::string message;
  explicit EngineError(std::string m) : message(std::move(m)) {}
  const char* what() const noexcept override { return message.c_str(); }
  bool operator==(const EngineError& o) const { return message == o.message; }
};

// A drive that cannot be used now.
struct Disconnected : std::exception {
  std::string message;
  explicit Disconnected(std::string m) : message(std::move(m)) {}
  const char* what() const noexcept override { return message.c_str(); }
};

// Broken configuration, identity trouble or a failed step. kind is
// "RuntimeError" or "TimeoutExpired".
struct RuntimeFailure : std::exception {
  std::string message;
  std::string kind;
  explicit RuntimeFailure(std::string m, std::string k = "RuntimeError")
      : message(std::move(m)), kind(std::move(k)) {}
  const char* what() const noexcept override { return message.c_str(); }
};

// A backup job of the former edition is running.
struct Busy : std::exception {
  std::string message;
  explicit Busy(std::string m) : message(std::move(m)) {}
  const char* what() const noexcept override { return message.c_str(); }
};

// A cancel request arrived.
struct Cancelled : std::exception {
  const char* what() const noexcept override { return "Cancelled"; }
};

// A failed POSIX call: the error number (never an unknown one: those become EIO)
// and, where they apply, the path it concerned and the source (a component
// of the backup) it happened in.
class OSError : public std::system_error {
 public:
  explicit OSError(int number, std::string path = {}, std::string source = {});
  int number() const { return code().value(); }
  const std::string& path() const { return path_; }
  const std::string& source() const { return source_; }
  // "[Errno n] description", then ": 'path'" when there is a path, the
  // whole after "source: " when there is a source. The one text of every
  // operating-system error the engine reports.
  const char* what() const noexcept override { return text_.c_str(); }

 private:
  std::string path_;
  std::string source_;
  std::string text_;
};

// A document that could not be read as what it must be (not JSON, not an
// object, the wrong shape). The text says which file and why.
struct FormatError : std::exception {
  std::string message;
  explicit FormatError(std::string m) : message(std::move(m)) {}
  const char* what() const noexcept override { return message.c_str(); }
};

// errno as a known POSIX code; anything else is EIO.
int knownErrno(int number);

// Throws OSError for the current errno.
[[noreturn]] void throwErrno(const std::string& path = {});
[[noreturn]] void throwErrno(int number, const std::string& path);

// Returns what work returns; an OSError it throws that names no source is
// thrown again naming source, so that its text says where it happened.
template <class Work>
decltype(auto) inSource(const std::string& source, Work&& work) {
  try {
    return work();
  } catch (const OSError& e) {
    if (!e.source().empty()) throw;
    throw OSError(e.number(), e.path(), source);
  }
}

// The short kind name of a failure ("EngineError", "Disconnected", the
// RuntimeFailure's kind, "Busy", "Cancelled", "OSError", "FormatError",
// otherwise "Error") and its text, as answers and cleanup records print them.
struct ErrorDescription {
  std::string kind;
  std::string text;
};
ErrorDescription describeError(std::exception_ptr error);
