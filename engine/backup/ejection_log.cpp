/*
 * Turns messages into single-line records for the screen and the log. A Reporter call passes the
 * text through oneLine, prints it, then puts logTime in front and appends the result to the log
 * file.
 */
#include "backup/ejection_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>

#include "foundation/errors.h"
#include "foundation/fd.h"
#include "foundation/text.h"

namespace Eject {

std::string logTime(std::chrono::system_clock::time_point when) {
  const auto millis =
      std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()).count();
  std::time_t seconds = static_cast<std::time_t>(millis / 1000);
  long fraction = static_cast<long>(millis % 1000);
  // Division truncates toward zero, so times before 1970 leave a negative remainder. For -1 ms, 0
  // s and -1 become -1 s and 999, which prints as 23:59:59.999 of the day before.
  if (fraction < 0) {
    fraction += 1000;
    --seconds;
  }
  std::tm utc{};
  ::gmtime_r(&seconds, &utc);
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03ld+00:00", utc.tm_year + 1900,
                utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, fraction);
  return text;
}

Reporter::Reporter(std::string state, Printer print)
    : logPath_(std::move(state) + "/ejection.log"), print_(std::move(print)) {}

std::string oneLine(std::string_view text) {
  std::string line;
  // Going byte by byte is enough: in UTF-8 the bytes of a multibyte character are all 0x80 or
  // above and never equal a line feed or carriage return.
  for (const char c : Text::decode(text)) {
    if (c == '\n')
      line += "\\n";
    else if (c == '\r')
      line += "\\r";
    else
      line += c;
  }
  return line;
}

void Reporter::operator()(const std::string& given) const {
  const std::string text = oneLine(given);
  print_(text);
  const std::string line = logTime(std::chrono::system_clock::now()) + " " + text + "\n";
  UniqueFd log(::open(logPath_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600));
  if (!log) {
    print_("Ejection log unavailable: " + std::string(OSError(errno, logPath_).what()));
    return;
  }
  writeAll(log.get(), line);
}

}  // namespace Eject
