/*
 * Reads drive UUIDs out of JSON objects and queues the callbacks that wait on each drive's action.
 * The readers and the queue upper-case a UUID before storing or looking it up, so the same drive
 * matches in either letter case. The calls pair up: wait queues a callback, finish hands the queue
 * back once the action ends, and nextToAdopt reads that queue to pass over drives in progress.
 */
#include "trust_markers.h"

#include "engine_outcome.h"

#include <QJsonArray>

namespace {

// The entries of "drives" when it is an array of objects.
std::optional<QList<QJsonObject>> driveEntries(const QJsonObject& config) {
  const QJsonValue drives = config.value(QStringLiteral("drives"));
  if (!drives.isArray()) return std::nullopt;
  QList<QJsonObject> entries;
  for (const QJsonValue& entry : drives.toArray()) {
    // One element that isn't an object rejects the whole array: [{...}, 5] gives no value, while
    // [] gives an empty list.
    if (!entry.isObject()) return std::nullopt;
    entries.append(entry.toObject());
  }
  return entries;
}

}  // namespace

QSet<QString> TrustMarkers::trustedUUIDs(const std::optional<QJsonObject>& config) {
  if (!config) return {};
  QList<QJsonObject> entries;
  // An empty "drives" array still counts as present, so "drive" is then not consulted and the
  // result is empty.
  if (const auto drives = driveEntries(*config)) {
    entries = *drives;
  } else if (const QJsonValue legacy = config->value(QStringLiteral("drive")); legacy.isObject()) {
    entries.append(legacy.toObject());
  }
  QSet<QString> uuids;
  for (const QJsonObject& entry : entries) {
    const QJsonValue uuid = entry.value(QStringLiteral("uuid"));
    if (uuid.isString() && !uuid.toString().isEmpty()) uuids.insert(uuid.toString().toUpper());
  }
  return uuids;
}

QSet<QString> TrustMarkers::markedUUIDs(const std::optional<QJsonObject>& settings) {
  if (!settings) return {};
  const auto entries = driveEntries(*settings);
  if (!entries) return {};
  QSet<QString> uuids;
  for (const QJsonObject& entry : *entries) {
    const QJsonValue marker = entry.value(QStringLiteral("markerSHA256"));
    const QJsonValue uuid = entry.value(QStringLiteral("uuid"));
    if (marker.isString() && !marker.toString().isEmpty() && uuid.isString())
      uuids.insert(uuid.toString().toUpper());
  }
  return uuids;
}

bool TrustMarkers::wait(const QString& uuid, Completion completion) {
  const QString key = uuid.toUpper();
  // Must be read before the append, because operator[] creates the key.
  const bool first = !waiters_.contains(key);
  waiters_[key].append(std::move(completion));
  return first;
}

QList<TrustMarkers::Completion> TrustMarkers::finish(const QString& uuid) {
  // take removes the queue before the caller runs the callbacks, so a callback that calls wait
  // again starts a new queue. An unknown UUID gives an empty list.
  return waiters_.take(uuid.toUpper());
}

std::optional<QString> TrustMarkers::failure(bool marked, int status,
                                             const std::optional<QJsonObject>& answer) {
  // The recorded marker outranks the answer: even an answer with an error text then counts as no
  // failure.
  if (marked) return std::nullopt;
  if (const auto text = answerError(answer)) return text;
  if (status == 0) return QStringLiteral("The trust marker wasn't saved.");
  return std::nullopt;
}

std::optional<DriveRow> TrustMarkers::nextToAdopt(const QList<DriveRow>& drives) const {
  for (const DriveRow& row : drives) {
    const QString key = row.uuid.toUpper();
    if (row.trusted && row.connected && row.eligible && !row.marked &&
        !failedInBackground_.contains(key) && !waiters_.contains(key))
      return row;
  }
  return std::nullopt;
}
