// RunStatus: one run record of the engine ("status.json" or a file of
// "history"), decoded strictly: every required key present with its JSON type,
// every optional key absent, null or of its type, or no record at all. The
// status word and the component states are decoded here once into enums;
// everything else compares those, never the words.
#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>

// One component of a run record and its state.
struct RunComponent {
  Q_GADGET
  Q_PROPERTY(QString name MEMBER name)
  Q_PROPERTY(State state MEMBER state)

 public:
  // "staged", "unchanged", "verified", or a word this app has no case for.
  enum class State { staged, unchanged, verified, other };
  Q_ENUM(State)

  QString name;
  State state = State::other;
  bool operator==(const RunComponent&) const = default;
};

struct RunStatus {
  Q_GADGET
  Q_PROPERTY(QString runID MEMBER runID)
  Q_PROPERTY(double started MEMBER started)
  Q_PROPERTY(QVariant finished READ finishedValue)
  Q_PROPERTY(QString status MEMBER status)
  Q_PROPERTY(State state MEMBER state)
  Q_PROPERTY(QString stage MEMBER stage)
  Q_PROPERTY(QString detail MEMBER detail)
  // By name
  Q_PROPERTY(QList<RunComponent> components READ componentList)
  Q_PROPERTY(int pid MEMBER pid)
  Q_PROPERTY(bool canCancel MEMBER canCancel)
  Q_PROPERTY(QVariant order READ orderValue)
  Q_PROPERTY(QVariant spaceWarning READ spaceWarningValue)

 public:
  // The run status word, decoded: one case for each word this app knows,
  // `other` for any other word.
  enum class State {
    running,
    completed,
    unchanged,
    verified,
    cancelled,
    disconnected,
    skipped,
    busy,
    partial,
    failed,
    interrupted,
    other
  };
  Q_ENUM(State)
  using ComponentState = RunComponent::State;

  QString runID;
  double started = 0;              // seconds since 1970
  std::optional<double> finished;  // seconds since 1970
  QString status;                  // the run status word as written (setStatus)
  State state = State::other;      // `status`, decoded
  QString stage;
  QString detail;
  QMap<QString, ComponentState> components;  // component name to component state
  qint32 pid = 0;                            // the engine's process id
  bool canCancel = false;
  std::optional<QStringList> order;  // component names in configuration order
  std::optional<QString> spaceWarning;

  bool operator==(const RunStatus&) const = default;

  // The record in a run record document, or nothing when the document breaks
  // the rules. Keys not listed are ignored.
  static std::optional<RunStatus> decode(const QByteArray& document);
  // A run status word and a component state word, decoded (exact,
  // case-sensitive).
  static State stateOf(const QString& word);
  static ComponentState componentStateOf(const QString& word);
  // Sets `status` to `word` and `state` to its case.
  void setStatus(const QString& word);

  // Of the final states: a backup that ended well ("completed" or
  // "unchanged").
  bool isBackedUp() const { return state == State::completed || state == State::unchanged; }
  // The run went wrong: "failed", "partial", "disconnected" or "interrupted".
  bool isProblem() const {
    return state == State::failed || state == State::partial || state == State::disconnected ||
           state == State::interrupted;
  }

  // The run's component names: `order` when present and not empty, else the
  // keys of `components` in code-point order.
  QStringList componentNames() const;

  // For the views: undefined when absent.
  QVariant finishedValue() const;
  QList<RunComponent> componentList() const;  // `components` by name
  QVariant orderValue() const;
  QVariant spaceWarningValue() const;
};

Q_DECLARE_METATYPE(RunStatus)
Q_DECLARE_METATYPE(RunComponent)
