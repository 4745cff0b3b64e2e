// PointRow and PointsInfo: the engine's points answer, decoded leniently.
#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>

struct PointRow {
  Q_GADGET
  Q_PROPERTY(QString id MEMBER id)
  Q_PROPERTY(QVariant created READ createdValue)
  Q_PROPERTY(bool current MEMBER current)
  Q_PROPERTY(qint64 stored MEMBER stored)
  Q_PROPERTY(qint64 freedIfRemoved MEMBER freedIfRemoved)
  Q_PROPERTY(bool hasManifest MEMBER hasManifest)
  Q_PROPERTY(QVariant date READ dateValue)

 public:
  QString id;                     // the point folder's name, a run id
  std::optional<double> created;  // seconds since 1970
  bool current = false;
  qint64 stored = 0;          // bytes
  qint64 freedIfRemoved = 0;  // bytes
  bool hasManifest = false;

  PointRow() = default;
  explicit PointRow(const QJsonObject& row);
  bool operator==(const PointRow&) const = default;

  // The point's time: `created`, else the stamp that begins its id
  // (yyyyMMdd'T'HHmmss'Z', UTC); nothing when neither is there.
  std::optional<QDateTime> date() const;

  QVariant createdValue() const;
  QVariant dateValue() const;
};

struct PointsInfo {
  Q_GADGET
  Q_PROPERTY(QList<PointRow> points MEMBER points)
  Q_PROPERTY(QVariant current READ currentValue)
  Q_PROPERTY(qint64 total MEMBER total)
  Q_PROPERTY(qint64 free MEMBER free)
  Q_PROPERTY(qint64 latestStored MEMBER latestStored)
  Q_PROPERTY(bool lowSpace MEMBER lowSpace)
  Q_PROPERTY(QStringList warnings MEMBER warnings)
  Q_PROPERTY(QString drive MEMBER drive)
  Q_PROPERTY(qint64 olderStored READ olderStored)

 public:
  QList<PointRow> points;          // in the answer's order
  std::optional<QString> current;  // the current point's id
  qint64 total = 0;
  qint64 free = 0;
  qint64 latestStored = 0;
  bool lowSpace = false;
  QStringList warnings;
  QString drive;  // the drive's name

  PointsInfo() = default;
  explicit PointsInfo(const QJsonObject& answer);
  bool operator==(const PointsInfo&) const = default;

  // Bytes stored by the points other than the current one.
  qint64 olderStored() const;

  QVariant currentValue() const;
};

Q_DECLARE_METATYPE(PointRow)
Q_DECLARE_METATYPE(PointsInfo)
