// EngineActions: the engine actions one owner starts on its state folder,
// each with "--config" and "--state" appended (engine_runner.h), and how
// many have not ended yet. An action stops counting only after its
// completion (or its end's handling) has run, so an action that a
// completion starts is counted before the one that started it ends: the
// count reaches zero only when no answer is outstanding. An action that
// never ends keeps counting. Completions and ends run on the main thread,
// not at all once the owner (`context`) is gone.
#pragma once

#include "engine_runner.h"

#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <functional>

class EngineActions {
 public:
  // `counted` runs after every change of the count.
  EngineActions(QObject* context, std::function<void()> counted);

  // The folders of every action from now on: the resources folder, which
  // holds the engine, and the state folder.
  void setFolders(const QString& resources, const QString& state);
  // The engine program and argument vector of an action and its options.
  EngineCommand command(const QStringList& actionAndOptions) const;

  // A short action (engineJSON), counted until `completion` has run.
  void json(const QStringList& actionAndOptions, EngineCompletion completion);
  // A long action (startLongAction), counted until `ended` has run; nothing
  // is counted when it does not launch.
  QProcess* startLong(const QStringList& actionAndOptions, LongActionEnd ended,
                      QString* launchError);
  // Counts an action started otherwise in, or out once its end has been
  // handled.
  void countIn();
  void countOut();
  int inFlight() const { return inFlight_; }

 private:
  QObject* context_;
  std::function<void()> counted_;
  QString resources_;
  QString state_;
  int inFlight_ = 0;
};
