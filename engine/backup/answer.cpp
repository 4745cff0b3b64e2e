#include "backup/answer.h"

#include <cstdio>
#include <system_error>

#include "backup/actions.h"
#include "foundation/errors.h"
#include "foundation/platform_text.h"

namespace Answer {

void printLine(const JSON& value) {
  const std::string text = value.line() + "\n";
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

JSON success(JSON answer) {
  if (!answer.isObject()) throw RuntimeFailure("The action gave no answer object");
  answer.set("ok", true);
  return answer;
}

namespace {

Failure refused(const std::string& text, int status) {
  return {JSON::object({{"ok", false}, {"error", text}}), status};
}

}  // namespace

Failure failure(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const EngineError& e) {
    return refused(e.message, 2);
  } catch (const Disconnected& e) {
    return refused(e.message, 2);
  } catch (const RuntimeFailure& e) {
    return refused("Unexpected problem (RuntimeError): " + e.message, 1);
  } catch (const std::system_error& e) {
    if (e.code() == std::errc::operation_not_permitted)
      return refused(PlatformText::host.operationNotPermitted, 1);
    if (e.code() == std::errc::permission_denied)
      return refused("Permission denied: this account can't change a file it needs", 1);
  } catch (...) {
  }
  const ErrorDescription described = describeError(error);
  return refused("Unexpected problem (" + described.kind + "): " + described.text, 1);
}

}  // namespace Answer

namespace Actions {
void printProgress(const std::string& text) {
  Answer::printLine(JSON::object({{"progress", text}}));
}
}  // namespace Actions
