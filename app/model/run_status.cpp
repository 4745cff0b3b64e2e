/*
 * Turns the JSON text of a run record into a RunStatus and offers its fields in forms the views
 * can read. Decoding goes field by field into a local record and gives up at the first value that
 * breaks a rule, so a caller never receives a half-filled one. Status and component words pass
 * through two lookup tables, where an unknown word becomes `other` instead of an error. The
 * remaining methods derive their results from the stored fields and change nothing, except
 * setStatus, which keeps the word and its enum in step.
 */
#include "run_status.h"

#include "json_fields.h"
#include "text_order.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <limits>
#include <utility>

namespace {

using State = RunStatus::State;
using ComponentState = RunStatus::ComponentState;

// The words of the run status and of the component states, the only place the
// app reads them.
const std::pair<QLatin1String, State> kStates[] = {
    {QLatin1String("running"), State::running},
    {QLatin1String("completed"), State::completed},
    {QLatin1String("unchanged"), State::unchanged},
    {QLatin1String("verified"), State::verified},
    {QLatin1String("cancelled"), State::cancelled},
    {QLatin1String("disconnected"), State::disconnected},
    {QLatin1String("skipped"), State::skipped},
    {QLatin1String("busy"), State::busy},
    {QLatin1String("partial"), State::partial},
    {QLatin1String("failed"), State::failed},
    {QLatin1String("interrupted"), State::interrupted},
};
// A new component word needs both an enum case and a row here; without the row it decodes as
// `other`.
const std::pair<QLatin1String, ComponentState> kComponentStates[] = {
    {QLatin1String("staged"), ComponentState::staged},
    {QLatin1String("unchanged"), ComponentState::unchanged},
    {QLatin1String("verified"), ComponentState::verified},
};

// Strict rules: a required key must hold its type; an optional key may also be
// absent or null. Any other value fails the whole record.
bool optionalMissing(const QJsonValue& v) {
  // QJsonObject::value gives Undefined for an absent key, which is distinct from an explicit null,
  // so both are tested.
  return v.isUndefined() || v.isNull();
}

}  // namespace

std::optional<RunStatus> RunStatus::decode(const QByteArray& document) {
  QJsonParseError error;
  const QJsonDocument doc = QJsonDocument::fromJson(document, &error);
  if (error.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
  const QJsonObject o = doc.object();
  RunStatus r;

  // Writes to the target only after the type check; a false result makes the caller drop the whole
  // record.
  const auto requiredText = [&](const char* key, QString& into) {
    const QJsonValue v = o.value(QLatin1String(key));
    if (!v.isString()) return false;
    into = v.toString();
    return true;
  };
  if (!requiredText("runID", r.runID) || !requiredText("status", r.status) ||
      !requiredText("stage", r.stage) || !requiredText("detail", r.detail))
    return std::nullopt;
  r.state = stateOf(r.status);

  const QJsonValue started = o.value(QLatin1String("started"));
  if (!started.isDouble()) return std::nullopt;
  r.started = started.toDouble();

  const QJsonValue finished = o.value(QLatin1String("finished"));
  // Three outcomes: a number is stored, an absent or null value leaves the field empty, and
  // anything else, such as a string, rejects the record.
  if (finished.isDouble())
    r.finished = finished.toDouble();
  else if (!optionalMissing(finished))
    return std::nullopt;

  const QJsonValue components = o.value(QLatin1String("components"));
  if (!components.isObject()) return std::nullopt;
  const QJsonObject componentObject = components.toObject();
  // A state that is not a string rejects the record, but an unknown word is kept as `other`, so a
  // new engine state does not hide the run.
  for (auto it = componentObject.begin(); it != componentObject.end(); ++it) {
    if (!it.value().isString()) return std::nullopt;
    r.components.insert(it.key(), componentStateOf(it.value().toString()));
  }

  const std::optional<qint64> pid = JsonFields::integralValue(o.value(QLatin1String("pid")));
  // The range is checked before the cast to 32 bits: 2147483648 is refused here rather than
  // narrowed to a different process id.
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

RunStatus::State RunStatus::stateOf(const QString& word) {
  for (const auto& [text, state] : kStates)
    if (word == text) return state;
  return State::other;
}

RunStatus::ComponentState RunStatus::componentStateOf(const QString& word) {
  for (const auto& [text, state] : kComponentStates)
    if (word == text) return state;
  return ComponentState::other;
}

void RunStatus::setStatus(const QString& word) {
  status = word;
  state = stateOf(word);
}

// QMap iterates in key order, which is what sorts the list by name.
QList<RunComponent> RunStatus::componentList() const {
  QList<RunComponent> list;
  for (auto it = components.begin(); it != components.end(); ++it)
    list.append({it.key(), it.value()});
  return list;
}

QStringList RunStatus::componentNames() const {
  // An empty order counts as absent. A non-empty one is returned as it is, without being matched
  // against the keys of `components`.
  if (order && !order->isEmpty()) return *order;
  // QString keys sort by UTF-16 unit, which puts U+1F600 before U+FF00; sorting again by code
  // point reverses them.
  return sortedByCodePoints(components.keys());
}

QVariant RunStatus::orderValue() const {
  return order ? QVariant(*order) : QVariant();
}

QVariant RunStatus::spaceWarningValue() const {
  return spaceWarning ? QVariant(*spaceWarning) : QVariant();
}
