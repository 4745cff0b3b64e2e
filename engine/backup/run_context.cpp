/*
 * Gives the parts of a run their shared steps, so that tools and file copies alike are checked
 * against the guards, leave events in the record and end with the observer's commandEnded. The
 * closures from hooks() look up alsoWanted_ and observer when they are called, which lets
 * stepBeside swap both for one step and then put them back. They hold this context by pointer, so
 * it must outlive their use.
 */
#include "backup/run_context.h"

#include <sys/stat.h>

#include "backup/copy_progress.h"
#include "backup/item_record.h"
#include "backup/retention.h"
#include "foundation/errors.h"
#include "foundation/files.h"
#include "foundation/library_folder.h"

RunContext::RunContext(const JSON& cfg_, const std::string& state_, EnginePlatform& platform_,
                       RunRecord& record, RunGuards& guards_, ChildRunner& runner_)
    : cfg(cfg_),
      state(state_),
      platform(platform_),
      guards(guards_),
      runner(runner_),
      observer(RunObserver::forEveryRun()),
      record_(record) {}

ChildRunner::Run RunContext::hooks() {
  return ChildRunner::Run{
      [this] { guards.check(); },
      [this] {
        // Asked first, so if the guards stop the run, that is reported before any failure of a job
        // beside it.
        guards.stillWanted();
        if (alsoWanted_) alsoWanted_();
      },
      [this](const std::string& stageText, const std::string& detail) { event(stageText, detail); },
      [this](const std::string& stageText) {
        if (observer.commandEnded) observer.commandEnded(*this, stageText);
      }};
}

std::string RunContext::pendingPointName() const {
  return Retention::pendingPrefix + id();
}

bool RunContext::directoryMatches(const Files::InventoryComparison& comparison,
                                  const std::string& label) {
  // Notices are only recorded; they do not change the result, which is comparison.matches alone.
  if (comparison.notices >= 1) {
    const std::string notice = label + ": quarantine metadata differs on " +
                               std::to_string(comparison.notices) +
                               " entries; security attributes left intact";
    const JSON* stored = status().get("metadataNotices");
    JSON notices = stored && stored->isArray() ? *stored : JSON::array();
    bool known = false;
    // The whole text is compared, count included, so 3 and later 4 differing entries under one
    // label make two notices.
    for (const JSON& text : *notices.arrayValue()) known = known || text == JSON(notice);
    if (!known) {
      notices.push(notice);
      setRecord("metadataNotices", std::move(notices));
      event("Metadata notice", notice);
    }
  }
  return comparison.matches;
}

std::string RunContext::sourceStage(const JSON& source) {
  if (!stage) throw RuntimeFailure("The run has no staging folder");
  const std::string folder = *stage + "/" + ItemRecord::text(source, "_slug");
  // mkdir also fails when the folder exists, so two sources with one slug stop the run instead of
  // mixing their files.
  if (::mkdir(folder.c_str(), 0777) != 0) throwErrno(folder);
  return folder;
}

void RunContext::copyFile(const std::string& source, const LibraryFolder& into,
                          const std::string& name, const std::string& stageText,
                          std::string* sourceDigest) {
  // No child process runs here, so the copy makes the opening check and the closing commandEnded
  // call itself, as hooks() does for tools.
  guards.check();
  event(stageText, "");
  const double started = engineNow();
  Files::Check check = guards.checker();
  // The old check is moved into the new one before the assignment, so both are asked at each
  // check, the guards first.
  if (alsoWanted_)
    check = [this, runs = std::move(check)] {
      runs();
      alsoWanted_();
    };
  Files::sparseCopy(
      source, into, name, check,
      [&](const Files::CopyProgress& progress) {
        event(stageText, copyProgressDetail(progress, engineNow() - started));
      },
      sourceDigest);
  if (observer.commandEnded) observer.commandEnded(*this, stageText);
}

void RunContext::commandBeside(Beside& job, const std::vector<std::string>& args,
                               const std::string& stage, double timeout) {
  stepBeside(job, [&] { command(args, stage, timeout); });
}

void RunContext::stepBeside(Beside& job, const std::function<void()>& step) {
  // Only a signal to unwind the step; the wait in the handler below is there to raise the job's
  // real failure in its place.
  struct JobFailed {};
  alsoWanted_ = [&job] {
    if (job.failed()) throw JobFailed{};
  };
  // The step ends with the job: whoever watches the tool's end sees both done.
  const auto ended = observer.commandEnded;
  // Captures locals by reference, so it must be taken out of the observer before this method
  // returns or throws.
  observer.commandEnded = [&](RunContext& run, const std::string& text) {
    job.wait(guards.checker());
    if (ended) ended(run, text);
  };
  const auto restore = [&] {
    alsoWanted_ = nullptr;
    observer.commandEnded = ended;
  };
  try {
    step();
  } catch (...) {
    // Comes before the wait, which may throw and would otherwise leave hooks pointing at dead
    // locals.
    restore();
    // The job's own failure is the one to report; a tool that failed (or
    // was stopped) beside a job that read to its end reports its own.
    job.wait(guards.checker());
    throw;
  }
  restore();
  // Covers a step that returned without calling commandEnded, so the job has ended here too.
  job.wait(guards.checker());
}
