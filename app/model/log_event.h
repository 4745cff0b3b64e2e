// LogEvent: one event line of a run's event log "logs/<run id>.jsonl".
#pragma once

#include <QByteArray>
#include <QMetaType>
#include <QString>
#include <optional>

struct LogEvent {
  Q_GADGET
  Q_PROPERTY(QString id READ id)
  Q_PROPERTY(double time MEMBER time)
  Q_PROPERTY(QString stage MEMBER stage)
  Q_PROPERTY(QString detail MEMBER detail)

 public:
  double time = 0;  // seconds since 1970
  QString stage;
  QString detail;

  bool operator==(const LogEvent&) const = default;

  // The event of one line (UTF-8, without its line break): exactly one JSON
  // object with a string "stage" and a number "time"; "detail" is taken when
  // it is a string, else empty. Any other line gives nothing.
  static std::optional<LogEvent> fromLine(const QByteArray& line);

  // Identity in lists: the shortest decimal text of `time`, "-", the stage.
  QString id() const;
};

Q_DECLARE_METATYPE(LogEvent)
