/*
 * Turns a manifest item into a map from relative path to recorded type, digest and link target.
 * Paths from both the caller and the inventory go through composedPath first, so that they compare
 * equal however they were spelled.
 */
#include "recorded_entries.h"

#include <QJsonObject>
#include <QStringList>

#include "path_rules.h"

namespace {

using Restorer::RecordedEntry;

RecordedEntry entryOf(const QJsonObject& object) {
  RecordedEntry entry;
  // Any other word leaves the type as RecordedEntry initialises it.
  const QString type = object.value(QLatin1String("type")).toString();
  if (type == QLatin1String("file"))
    entry.type = RecordedEntry::Type::file;
  else if (type == QLatin1String("directory"))
    entry.type = RecordedEntry::Type::directory;
  else if (type == QLatin1String("link"))
    entry.type = RecordedEntry::Type::link;
  entry.sha256 = object.value(QLatin1String("sha256")).toString();
  entry.target = object.value(QLatin1String("target")).toString();
  return entry;
}

// A path's pieces, empty ones dropped, in composed form.
QString composedPath(const QString& path) {
  // "/a//b/" becomes "a/b", and a letter stored as base plus accent becomes the single composed
  // character.
  return path.split('/', Qt::SkipEmptyParts).join('/').normalized(QString::NormalizationForm_C);
}

}  // namespace

Restorer::Recorded recordedEntries(const ManifestItem& item, const QString& below) {
  Restorer::Recorded recorded;
  const QString start = composedPath(below);
  if (item.kind != QLatin1String("directory")) {
    // A single file has nothing below it, so a non-empty start gives an empty result.
    if (start.isEmpty())
      recorded.insert(QString(), {RecordedEntry::Type::file, item.sha256.value_or(QString()), {}});
    return recorded;
  }
  for (auto it = item.inventory.begin(); it != item.inventory.end(); ++it) {
    // The inventory's "." is the folder itself, keyed by the empty path.
    const QString key = it.key() == QLatin1String(".") ? QString() : composedPath(it.key());
    const std::optional<QString> relative = start.isEmpty() ? key : PathRules::below(key, start);
    // Entries outside the requested one are skipped.
    if (!relative) continue;
    recorded.insert(*relative, entryOf(it.value().toObject()));
  }
  return recorded;
}
