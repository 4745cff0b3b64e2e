/*
 * Checks how failures and answer objects become the JSON and exit status of an answer. A table
 * pairs one exception per row with the exact text and status expected, and a second test covers
 * the success side.
 */
#include "backup/answer.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "foundation/errors.h"
#include "foundation/platform/platform_text.h"
#include "test_support.h"

namespace {

template <typename Error>
Answer::Failure mapped(Error error) {
  // make_exception_ptr stores the static type of its argument, so the template keeps the concrete
  // type that failure() has to recognise.
  return Answer::failure(std::make_exception_ptr(std::move(error)));
}

TEST(AnswerFailure, MapsEveryKindOfFailureToItsTextAndStatus) {
  // Statuses are written as plain numbers, so a changed ExitStatus constant fails the test: 2 for
  // a refusal or an unavailable drive, 1 for the rest.
  struct Case {
    Answer::Failure failure;
    std::string error;
    int status;
  } cases[] = {
      {mapped(EngineError("No source is named x")), "No source is named x", 2},
      {mapped(Disconnected("The drive is gone")), "The drive is gone", 2},
      {mapped(RuntimeFailure("broken")), "Unexpected problem (RuntimeError): broken", 1},
      // whatever the failure's own kind
      {mapped(RuntimeFailure("slow", "TimeoutExpired")), "Unexpected problem (RuntimeError): slow",
       1},
      {mapped(OSError(EPERM, "/Volumes/A")), PlatformText::host.operationNotPermitted, 1},
      {mapped(OSError(EACCES, "/x")),
       "Permission denied: this account can't change a file it needs", 1},
      {mapped(std::system_error(EACCES, std::generic_category())),
       "Permission denied: this account can't change a file it needs", 1},
      {mapped(OSError(ENOENT, "/x")),
       "Unexpected problem (OSError): [Errno 2] No such file or directory: '/x'", 1},
      {mapped(Busy("old job")), "Unexpected problem (Busy): old job", 1},
      {mapped(FormatError("settings.json is not JSON")),
       "Unexpected problem (FormatError): settings.json is not JSON", 1},
      {mapped(std::runtime_error("odd")), "Unexpected problem (Error): odd", 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.failure.answer, JSON::object({{"ok", false}, {"error", c.error}}));
    EXPECT_EQ(c.failure.status, c.status) << c.error;
  }
}

TEST(AnswerSuccess, SetsOkTrueOverTheActionsOwn) {
  EXPECT_EQ(Answer::success(JSON::object({{"ok", false}, {"n", 1}})),
            JSON::object({{"ok", true}, {"n", 1}}));
  // An array has no place for "ok", so it is refused rather than answered.
  EXPECT_THROW(Answer::success(JSON::array()), RuntimeFailure);
}

}  // namespace
