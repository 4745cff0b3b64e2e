/*
 * Turns a parsed manifest into a sorted list of its components, each with the symbol and label a
 * view can show. `items` checks that every component is an object before it builds any item, so
 * one malformed component empties the whole list. It then sorts by the manifest's own order or by
 * path. The presence of "refs", whatever its value, sets `isGitArchive`, which outranks `kind` in
 * both `symbol` and `kindLabel`.
 */
#include "manifest_item.h"

#include "json_fields.h"
#include "text_order.h"

#include <algorithm>

QList<ManifestItem> ManifestItem::items(const QJsonObject& manifest) {
  const QJsonValue componentsValue = manifest.value(QLatin1String("components"));
  if (!componentsValue.isObject()) return {};
  const QJsonObject components = componentsValue.toObject();
  for (auto it = components.begin(); it != components.end(); ++it)
    if (!it.value().isObject()) return {};

  QList<ManifestItem> list;
  for (auto it = components.begin(); it != components.end(); ++it) {
    const QJsonObject entry = it.value().toObject();
    const QJsonValue path = entry.value(QLatin1String("path"));
    if (!path.isString()) continue;
    ManifestItem item;
    item.name = it.key();
    item.path = path.toString();
    item.kind = JsonFields::text(entry, "kind").value_or(QStringLiteral("file"));
    item.sha256 = JsonFields::text(entry, "sha256");
    item.isGitArchive = entry.contains(QLatin1String("refs"));
    // Becomes an empty object when "inventory" is missing or not an object.
    item.inventory = entry.value(QLatin1String("inventory")).toObject();
    list.append(item);
  }

  if (const auto order = JsonFields::textList(manifest, "order")) {
    // Names are equal when canonically equivalent.
    QStringList composed;
    for (const QString& name : *order)
      composed.append(name.normalized(QString::NormalizationForm_C));
    // With the order ["b", "a"], b ranks 0, a ranks 1 and an unlisted c ranks 99. A name listed
    // twice counts at its first place. The stable sort keeps items of equal rank in the order they
    // were read.
    const auto rank = [&](const ManifestItem& item) {
      const qsizetype at = composed.indexOf(item.name.normalized(QString::NormalizationForm_C));
      return at < 0 ? qsizetype(99) : at;
    };
    std::stable_sort(list.begin(), list.end(), [&](const ManifestItem& a, const ManifestItem& b) {
      return rank(a) < rank(b);
    });
  } else {
    std::stable_sort(list.begin(), list.end(), [](const ManifestItem& a, const ManifestItem& b) {
      return codePointLess(a.path, b.path);
    });
  }
  return list;
}

QString ManifestItem::symbol() const {
  if (isGitArchive) return QStringLiteral("arrow.triangle.branch");
  if (kind == QLatin1String("directory")) return QStringLiteral("folder");
  return QStringLiteral("lock.doc");
}

QString ManifestItem::kindLabel() const {
  if (isGitArchive) return QStringLiteral("Git mirrors (archive)");
  if (kind == QLatin1String("directory")) return QStringLiteral("Folder");
  return QStringLiteral("Encrypted disk image");
}

// Without a checksum the variant is invalid, which keeps "none recorded" apart from an empty text.
QVariant ManifestItem::sha256Value() const {
  return sha256 ? QVariant(*sha256) : QVariant();
}
