// The drive and source lists, taken from the engine's answers alone.
#include "backup_model.h"

#include <QJsonArray>

namespace {

// The rows of `key` when the answer holds it as an array of objects.
template <typename Row>
std::optional<QList<Row>> rowsOf(const std::optional<QJsonObject>& answer, const QString& key) {
  if (!answer) return std::nullopt;
  const QJsonValue value = answer->value(key);
  if (!value.isArray()) return std::nullopt;
  QList<Row> rows;
  for (const QJsonValue& element : value.toArray()) {
    if (!element.isObject()) return std::nullopt;
    rows.append(Row(element.toObject()));
  }
  return rows;
}

}  // namespace

void BackupModel::refreshDrives() {
  // The exit status and "ok" are not consulted: the list alone counts.
  engineJSON({QStringLiteral("drives")}, [this](int, const std::optional<QJsonObject>& answer) {
    const auto rows = rowsOf<DriveRow>(answer, QStringLiteral("drives"));
    if (!rows) return;
    if (!drivesKnown_()) drivesKnown_.set(true);
    drives.set(*rows);
    adoptTrustMarkers();
  });
}

void BackupModel::refreshSources() {
  engineJSON({QStringLiteral("sources")}, [this](int, const std::optional<QJsonObject>& answer) {
    const auto rows = rowsOf<SourceRow>(answer, QStringLiteral("sources"));
    if (!rows) return;
    if (!sourcesKnown_()) sourcesKnown_.set(true);
    sources.set(*rows);
  });
}
