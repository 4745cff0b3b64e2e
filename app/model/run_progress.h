// RunProgress: the live progress of a running backup or restore test, derived
// on every read from the run record, the newest events of its log and the
// action this app last started. Nothing here keeps state.
#pragma once

#include "log_event.h"
#include "run_kind.h"
#include "run_status.h"

#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>

// One component's row: its name and state.
struct RunProgressItem {
  Q_GADGET
  Q_PROPERTY(QString name MEMBER name)
  Q_PROPERTY(State state MEMBER state)
  Q_PROPERTY(QString label READ label)
  Q_PROPERTY(bool working READ working)

 public:
  enum class State { waiting, working, unchanged, copied, verified };
  Q_ENUM(State)

  QString name;
  State state = State::waiting;

  bool operator==(const RunProgressItem&) const = default;
  // What the item rows show: "Waiting", "Working on it", "Unchanged",
  // "Copied and checked", "Restore checked".
  QString label() const;
  // The item being worked on: its row shows the step's own fraction.
  bool working() const { return state == State::working; }
};
using RunProgressItemState = RunProgressItem::State;

struct RunProgress {
  Q_GADGET
  Q_PROPERTY(RunKinds::RunKind kind MEMBER kind)
  Q_PROPERTY(bool test READ test)
  Q_PROPERTY(QList<RunProgressItem> items MEMBER items)
  Q_PROPERTY(bool saving MEMBER saving)
  Q_PROPERTY(QString step MEMBER step)
  Q_PROPERTY(QVariant stepFraction READ stepFractionValue)
  Q_PROPERTY(double fraction MEMBER fraction)
  Q_PROPERTY(int done READ done)

 public:
  using Kind = RunKind;
  using ItemState = RunProgressItemState;
  using Item = RunProgressItem;

  Kind kind = Kind::backup;
  QList<Item> items;
  // A backup whose components are all done: it writes to the drive and publishes.
  bool saving = false;
  QString step;
  // The working component's own fraction, not clamped; only while one works.
  std::optional<double> stepFraction;
  // Overall progress, always finite within 0..1.
  double fraction = 0;

  bool operator==(const RunProgress&) const = default;

  // Items that are unchanged, copied or verified.
  int done() const;

  // A restore test's progress (else a backup's).
  bool test() const { return kind == Kind::test; }
  QVariant stepFractionValue() const;
};

Q_DECLARE_METATYPE(RunProgress)
Q_DECLARE_METATYPE(RunProgressItem)

// Whether a run is a backup or a restore test. `launched` is the kind this
// app launched it as, when it did, and decides; a run started elsewhere is a
// test exactly when one of `events` (its log tail) has the stage "Verifying "
// followed by one of its component `names`, which only a restore test writes.
RunKind runKind(const std::optional<RunKind>& launched, const QStringList& names,
                const QList<LogEvent>& events);

// The progress of `run` while it says "running"; nothing otherwise. `names`
// are the run's component names in order, `events` its log tail oldest first,
// `launched` as for runKind.
std::optional<RunProgress> runProgress(const std::optional<RunStatus>& run,
                                       const QStringList& names, const QList<LogEvent>& events,
                                       const std::optional<RunKind>& launched);

// The short step text from the newest event that decides it, and the
// fraction read from that event's progress detail where its rule takes one.
struct FriendlyStep {
  QString text;
  std::optional<double> fraction;
  bool operator==(const FriendlyStep&) const = default;
};
FriendlyStep friendlyStep(const QStringList& names, RunProgress::Kind kind, bool saving,
                          const QList<LogEvent>& events);
