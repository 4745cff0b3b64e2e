// ManifestItem: one item of a recovery point's "manifest.json".
#pragma once

#include <QJsonObject>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariant>
#include <optional>

struct ManifestItem {
  Q_GADGET
  Q_PROPERTY(QString id READ id)
  Q_PROPERTY(QString name MEMBER name)
  Q_PROPERTY(QString kind MEMBER kind)
  Q_PROPERTY(QString path MEMBER path)
  Q_PROPERTY(QVariant sha256 READ sha256Value)
  Q_PROPERTY(bool isGitArchive MEMBER isGitArchive)
  Q_PROPERTY(QString symbol READ symbol)
  Q_PROPERTY(QString kindLabel READ kindLabel)

 public:
  QString name;  // the component's name
  QString kind;  // "file" or "directory"
  QString path;  // relative to the library folder
  std::optional<QString> sha256;
  bool isGitArchive = false;
  // A folder's recorded entries: the component's "inventory" when it is an
  // object (entry path, "." for the folder itself, to its entry object).
  QJsonObject inventory;

  bool operator==(const ManifestItem&) const = default;

  // The items of a parsed manifest, ordered by its "order" when it has one
  // (unlisted names rank 99), else by path. A manifest whose "components" is
  // not an object of objects gives none; an entry without a text "path" is
  // left out.
  static QList<ManifestItem> items(const QJsonObject& manifest);

  QString id() const { return name; }
  QString symbol() const;
  QString kindLabel() const;
  QVariant sha256Value() const;
};

Q_DECLARE_METATYPE(ManifestItem)
