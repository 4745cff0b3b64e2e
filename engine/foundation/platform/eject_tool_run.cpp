/*
 * Runs a tool with a time limit and turns the result into an Outcome, or into no value when the
 * time ran out. Both output files must exist before the start, because the child writes into them,
 * and they are read only once it has ended.
 */
#include "foundation/platform/eject_tool_run.h"

#include <unicode/unistr.h>

#include <chrono>

#include "foundation/errors.h"
#include "foundation/fd.h"

namespace Eject {
namespace {

// The round trip through UnicodeString replaces invalid UTF-8 sequences, so the text is valid
// whatever the tool printed.
std::string decoded(const std::string& bytes) {
  std::string text;
  icu::UnicodeString::fromUTF8(bytes).toUTF8String(text);
  return text;
}

}  // namespace

std::optional<Outcome> runTool(const std::vector<std::string>& arguments, double timeout,
                               const Subprocess::Stopping& stopping) {
  UniqueFd out, err;
  try {
    out = Subprocess::unlinkedFile(Subprocess::temporaryFolder(), "halvorn-eject-");
    err = Subprocess::unlinkedFile(Subprocess::temporaryFolder(), "halvorn-eject-");
  } catch (const OSError&) {
    return Outcome{-1, "", "no temporary file"};
  }

  // Set before the start, so the time spent starting counts too; the cast lets fractions such as
  // 0.2 seconds through.
  const auto deadline =
      Subprocess::Clock::now() + std::chrono::duration_cast<Subprocess::Clock::duration>(
                                     std::chrono::duration<double>(timeout));
  Subprocess::Setup setup;
  setup.arguments = arguments;
  setup.output = out.get();
  setup.errors = err.get();
  std::optional<Subprocess> child;
  try {
    child.emplace(Subprocess::start(setup));
  } catch (const OSError&) {
    return Outcome{-1, "", (arguments.empty() ? "" : arguments[0]) + " could not start"};
  }

  std::optional<int> code;
  try {
    code = child->waitUntil(deadline);
  } catch (const OSError&) {
    return Outcome{-1, "", arguments[0] + " could not be waited for"};
  }
  // No exit code means the deadline passed; output written so far is dropped.
  if (!code) {
    child->stop(stopping);
    return std::nullopt;
  }
  return Outcome{*code, decoded(Subprocess::readFromStart(out.get())),
                 decoded(Subprocess::readFromStart(err.get()))};
}

std::string timedOutText() {
  // Fails the build if the limit gets a fraction, which the whole number in the text would cut
  // off.
  static_assert(ejectTimeout == static_cast<long long>(ejectTimeout), "told in whole seconds");
  return "timed out after " + std::to_string(static_cast<long long>(ejectTimeout)) + " seconds";
}

std::optional<Outcome> diskutilEject(const std::string& device) {
  return runTool({"/usr/sbin/diskutil", "eject", device}, ejectTimeout);
}

}  // namespace Eject
