// The report of one ejection: every text is printed as one line and appended
// to the state folder's "ejection.log" as "<UTC time> <text>". A text is kept
// on one line and valid UTF-8 (see oneLine), so each record of the log is
// one line that begins with its time.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

namespace Eject {

using Printer = std::function<void(const std::string& line)>;

// The log's time form: UTC, milliseconds and "+00:00",
// e.g. "2025-03-01T09:15:02.123+00:00".
std::string logTime(std::chrono::system_clock::time_point when);

// The text as one line: ill-formed UTF-8 replaced by U+FFFD, each line feed
// written as a backslash and "n", each carriage return as a backslash and "r".
std::string oneLine(std::string_view text);

class Reporter {
 public:
  Reporter(std::string state, Printer print);
  // Prints the text, then appends its log line: the log is opened for each
  // line (append, created with mode 0600), written with one write and closed.
  // When it cannot be opened, only the line "Ejection log unavailable:
  // [Errno n] <description>: '<log path>'" is printed after the text.
  void operator()(const std::string& text) const;

 private:
  std::string logPath_;
  Printer print_;
};

}  // namespace Eject
