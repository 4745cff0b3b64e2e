// The overall state of the backups at a glance: one of five kinds with a
// title and a detail sentence. It is worked out afresh from the model's
// members on every redraw of the banner, the sidebar badge, the panel header
// and the tray icon; nothing is kept between calls.
#pragma once

#include "run_status.h"

#include <QJsonValue>
#include <QLocale>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimeZone>
#include <optional>

// What the decision reads of the model, as plain values.
struct OverviewInputs {
  struct Progress {
    bool test = false;    // a restore test (else a backup)
    int items = 0;        // items of the run
    int done = 0;         // items finished
    bool saving = false;  // writing the new recovery point to the drive
  };
  struct Problem {
    // failed, partial, disconnected or interrupted
    RunStatus::State state = RunStatus::State::failed;
    QString detail;
    bool test = false;         // a restore test (else a backup)
    bool foundDamage = false;  // a restore test that ran to a verdict: the point is damaged
  };
  // Damage known in the current recovery point.
  struct Damage {
    bool restoredCopy = false;  // seen in a copy the app restored, else by a restore test
    QString detail;
  };

  bool isRunning = false;
  bool ejecting = false;
  std::optional<QString> driveName;     // the connected trusted drive's name
  std::optional<Progress> progress;     // present only while a run runs
  QString elapsed;                      // "3:07"; empty unless a run runs from a past start
  std::optional<Problem> problem;       // the current run when it went wrong
  std::optional<Damage> damage;         // until a test passes or a new point is published
  std::optional<QString> spaceWarning;  // of the current run record
  // The drive the warning is about, named while more than one is connected
  std::optional<QString> spaceDrive;
  bool hasLastBackup = false;
  double lastBackupTime = 0;           // its finish time, else its start
  std::optional<double> lastTestTime;  // the last passed test's finish, else start
  std::optional<int> daysSinceTest;
  QJsonValue remindTest = QJsonValue::Undefined;  // the stored user default
  double now = 0;                                 // seconds since 1970, for `when`
};

struct OverviewState {
  Q_GADGET

 public:
  enum class Kind { working, problem, attention, empty, safe };
  Q_ENUM(Kind)

  Kind kind = Kind::safe;
  QString title;
  QString detail;

  bool isAttention() const { return kind == Kind::problem || kind == Kind::attention; }
  bool operator==(const OverviewState&) const = default;

  // The decision; locale and zone only shape the times of the safe state.
  static OverviewState compute(const OverviewInputs& in, const QLocale& locale = QLocale(),
                               const QTimeZone& zone = QTimeZone::systemTimeZone());
};

// The restore-test reminder: on when absent, when true, and for any stored
// value that does not read as a Bool (a text, a number other than 0 and 1).
bool remindTestIsOn(const QJsonValue& stored);
