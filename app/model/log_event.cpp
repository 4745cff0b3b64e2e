/*
 * Turns one line of an event log into an event and derives an id from its time and stage. A line
 * without a text stage and a numeric time gives nothing, which lets EventLogTail skip it; a
 * missing detail only becomes empty.
 */
#include "log_event.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>

std::optional<LogEvent> LogEvent::fromLine(const QByteArray& line) {
  QJsonParseError error;
  const QJsonDocument doc = QJsonDocument::fromJson(line, &error);
  if (error.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
  const QJsonObject o = doc.object();
  const QJsonValue stage = o.value(QLatin1String("stage"));
  const QJsonValue time = o.value(QLatin1String("time"));
  if (!stage.isString() || !time.isDouble()) return std::nullopt;
  const QJsonValue detail = o.value(QLatin1String("detail"));
  return LogEvent{time.toDouble(), stage.toString(),
                  detail.isString() ? detail.toString() : QString()};
}

QString LogEvent::id() const {
  // The shortest form that reads back as the same double: time 12.5 and stage "copy" give
  // "12.5-copy". Events equal in both share an id.
  return QString::number(time, 'f', QLocale::FloatingPointShortest) + QLatin1Char('-') + stage;
}
