#include "run_status.h"

#include "json_fields.h"
#include "text_order.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <limits>

namespace {

// Strict rules: a required key must hold its type; an optional key may also be
// absent or null. Any other value fails the whole record.
bool optionalMissing(const QJsonValue& v) {
  return v.isUndefined() || v.isNull();
}

}  // namespace

std::optional<RunStatus> RunStatus::decode(const QByteArray& document) {
  QJsonParseError error;
  const QJsonDocument doc = QJsonDocument::fromJson(document, &error);
  if (error.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
  const QJsonObject o = doc.object();
  RunStatus r;

  const auto requiredText = [&](const char* key, QString& into) {
    const QJsonValue v = o.value(QLatin1String(key));
    if (!v.isString()) return false;
    into = v.toString();
    return true;
  };
  if (!requiredText("runID", r.runID) || !requiredText("status", r.status) ||
      !requiredText("stage", r.stage) || !requiredText("detail", r.detail))
    return std::nullopt;

  const QJsonValue started = o.value(QLatin1String("started"));
  if (!started.isDouble()) return std::nullopt;
  r.started = started.toDouble();

  const QJsonValue finished = o.value(QLatin1String("finished"));
  if (finished.isDouble())
    r.finished = finished.toDouble();
  else if (!optionalMissing(finished))
    return std::nullopt;

  const QJsonValue components = o.value(QLatin1String("components"));
  if (!components.isObject()) return std::nullopt;
  const QJsonObject componentObject = components.toObject();
  for (auto it = componentObject.begin(); it != componentObject.end(); ++it) {
    if (!it.value().isString()) return std::nullopt;
    r.components.insert(it.key(), it.value().toString());
  }

  const std::optional<qint64> pid = JsonFields::integralValue(o.value(QLatin1String("pid")));
  if (!pid || *pid < std::numeric_limits<qint32>::min() ||
      *pid > std::numeric_limits<qint32>::max())
    return std::nullopt;
  r.pid = static_cast<qint32>(*pid);

  const QJsonValue canCancel = o.value(QLatin1String("canCancel"));
  if (!canCancel.isBool()) return std::nullopt;
  r.canCancel = canCancel.toBool();

  const QJsonValue order = o.value(QLatin1String("order"));
  if (auto list = JsonFields::textListValue(order))
    r.order = *list;
  else if (!optionalMissing(order))
    return std::nullopt;

  const QJsonValue spaceWarning = o.value(QLatin1String("spaceWarning"));
  if (spaceWarning.isString())
    r.spaceWarning = spaceWarning.toString();
  else if (!optionalMissing(spaceWarning))
    return std::nullopt;

  return r;
}

QVariant RunStatus::finishedValue() const {
  return finished ? QVariant(*finished) : QVariant();
}

QVariantMap RunStatus::componentsValue() const {
  QVariantMap map;
  for (auto it = components.begin(); it != components.end(); ++it) map.insert(it.key(), it.value());
  return map;
}

QStringList RunStatus::componentNames() const {
  if (order && !order->isEmpty()) return *order;
  return sortedByCodePoints(components.keys());
}

QVariant RunStatus::orderValue() const {
  return order ? QVariant(*order) : QVariant();
}

QVariant RunStatus::spaceWarningValue() const {
  return spaceWarning ? QVariant(*spaceWarning) : QVariant();
}
