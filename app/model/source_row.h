// SourceRow: one row of the engine's sources answer, decoded leniently.
#pragma once

#include <QJsonObject>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>

struct SourceRow {
  Q_GADGET
  Q_PROPERTY(QString id READ id)
  Q_PROPERTY(QString name MEMBER name)
  Q_PROPERTY(QString type MEMBER type)
  Q_PROPERTY(QString path MEMBER path)
  Q_PROPERTY(bool enabled MEMBER enabled)
  Q_PROPERTY(QStringList problems MEMBER problems)
  Q_PROPERTY(QVariant repoCount READ repoCountValue)
  Q_PROPERTY(QString typeLabel READ typeLabel)
  Q_PROPERTY(QString symbol READ symbol)
  Q_PROPERTY(QString displayPath READ displayPath)

 public:
  QString name;
  QString type = QStringLiteral("folder");  // "folder", "image" or "git"
  QString path;
  bool enabled = true;
  QStringList problems;
  std::optional<qint64> repoCount;

  SourceRow() = default;
  explicit SourceRow(const QJsonObject& row);
  bool operator==(const SourceRow&) const = default;

  // Identity in lists: the name in lower case.
  QString id() const { return name.toLower(); }
  QString typeLabel() const;
  // A symbol name of the view kit's icon table.
  QString symbol() const;
  // The path for display, below the user's home folder when it lies there:
  // "/home/ann/Documents/Work" shows as "Documents › Work".
  QString displayPath() const;
  // The same with the home folder given.
  QString displayPath(const QString& home) const;

  QVariant repoCountValue() const;
};

Q_DECLARE_METATYPE(SourceRow)
