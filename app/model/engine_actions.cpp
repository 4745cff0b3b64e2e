/*
 * Starts engine actions with the folders last set and reports each rise and fall of one shared
 * count through a callback, so setFolders has to come before the first launch.
 */
#include "engine_actions.h"

EngineActions::EngineActions(QObject* context, std::function<void()> counted)
    : context_(context), counted_(std::move(counted)) {}

void EngineActions::setFolders(const QString& resources, const QString& state) {
  resources_ = resources;
  state_ = state;
}

EngineCommand EngineActions::command(const QStringList& actionAndOptions) const {
  return engineCommand(resources_, engineArguments(resources_, state_, actionAndOptions));
}

void EngineActions::json(const QStringList& actionAndOptions, EngineCompletion completion) {
  // Counted before the launch: a failed one runs the completion, and so countOut, before
  // engineJSON returns, which would otherwise take the count from 0 to -1.
  countIn();
  engineJSON(command(actionAndOptions), context_,
             [this, completion = std::move(completion)](int status,
                                                        const std::optional<QJsonObject>& answer) {
               completion(status, answer);
               countOut();
             });
}

QProcess* EngineActions::startLong(const QStringList& actionAndOptions, LongActionEnd ended,
                                   QString* launchError) {
  countIn();
  QProcess* child = startLongAction(
      command(actionAndOptions), context_,
      [this, ended = std::move(ended)](int status, qint64 pid, const QString& errorLine) {
        ended(status, pid, errorLine);
        countOut();
      },
      launchError);
  // After a failed launch `ended` is never called, so the count taken above is given back here.
  if (!child) countOut();
  return child;
}

void EngineActions::countIn() {
  ++inFlight_;
  counted_();
}

void EngineActions::countOut() {
  --inFlight_;
  counted_();
}
