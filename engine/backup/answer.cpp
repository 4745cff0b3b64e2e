/*
 * Gives an action's result the form a caller reads: a JSON line or an error line, and an exit
 * status for a failure. success() and failure() only build values; the print functions do the
 * writing.
 */
#include "backup/answer.h"

#include <cstdio>
#include <system_error>

#include "backup/actions.h"
#include "backup/exit_status.h"
#include "foundation/errors.h"
#include "foundation/platform/platform_text.h"

namespace Answer {

void printLine(const JSON& value) {
  const std::string text = value.line() + "\n";
  std::fwrite(text.data(), 1, text.size(), stdout);
  // Standard output to a pipe is buffered in blocks, so without the flush a progress line would
  // wait there until the buffer fills or the process ends.
  std::fflush(stdout);
}

void printErrorLine(const std::string& text) {
  const std::string line = text + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

JSON success(JSON answer) {
  if (!answer.isObject()) throw RuntimeFailure("The action gave no answer object");
  answer.set("ok", true);
  return answer;
}

namespace {

Failure failed(const std::string& text, int status) {
  return {JSON::object({{"ok", false}, {"error", text}}), status};
}

}  // namespace

Failure failure(std::exception_ptr error) {
  // Rethrowing lets the handlers sort the failure by type. A system error that is neither EPERM
  // nor EACCES, such as ENOENT, leaves its handler without returning and gets the general text
  // below.
  try {
    std::rethrow_exception(error);
  } catch (const EngineError& e) {
    return failed(e.message, ExitStatus::refused);
  } catch (const Disconnected& e) {
    return failed(e.message, ExitStatus::refused);
  } catch (const RuntimeFailure& e) {
    return failed("Unexpected problem (RuntimeError): " + e.message, ExitStatus::failure);
  } catch (const std::system_error& e) {
    if (e.code() == std::errc::operation_not_permitted)
      return failed(PlatformText::host.operationNotPermitted, ExitStatus::failure);
    if (e.code() == std::errc::permission_denied)
      return failed("Permission denied: this account can't change a file it needs",
                    ExitStatus::failure);
  } catch (...) {
  }
  const ErrorDescription described = describeError(error);
  return failed("Unexpected problem (" + described.kind + "): " + described.text,
                ExitStatus::failure);
}

}  // namespace Answer

namespace Actions {
void printProgress(const std::string& text) {
  Answer::printLine(JSON::object({{"progress", text}}));
}
}  // namespace Actions
