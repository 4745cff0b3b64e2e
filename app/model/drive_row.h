// DriveRow: one row of the engine's drives answer, decoded leniently: a key
// that is absent, null or of another type gives the field's default.
#pragma once

#include <QJsonObject>
#include <QLocale>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QTimeZone>
#include <QVariant>
#include <optional>

struct DriveRow {
  Q_GADGET
  Q_PROPERTY(QString id READ id)
  Q_PROPERTY(QString uuid MEMBER uuid)
  Q_PROPERTY(QString name MEMBER name)
  Q_PROPERTY(QString volumeName MEMBER volumeName)
  Q_PROPERTY(QString role MEMBER role)
  Q_PROPERTY(bool trusted MEMBER trusted)
  Q_PROPERTY(bool connected MEMBER connected)
  Q_PROPERTY(bool eligible MEMBER eligible)
  Q_PROPERTY(QStringList problems MEMBER problems)
  Q_PROPERTY(QVariant free READ freeValue)
  Q_PROPERTY(QVariant total READ totalValue)
  Q_PROPERTY(QVariant libraryCreated READ libraryCreatedValue)
  Q_PROPERTY(bool hasLibrary MEMBER hasLibrary)
  Q_PROPERTY(bool marked MEMBER marked)
  Q_PROPERTY(QVariant markerOK READ markerOKValue)
  Q_PROPERTY(QVariant mount READ mountValue)
  Q_PROPERTY(QString roleLabel READ roleLabel)
  Q_PROPERTY(QString detail READ detail)

 public:
  QString uuid;
  QString name;  // the trusted name, else the volume's name
  QString volumeName;
  QString role = QStringLiteral("additional");
  bool trusted = false;
  bool connected = false;
  bool eligible = false;
  QStringList problems;
  std::optional<qint64> free;            // bytes
  std::optional<qint64> total;           // bytes
  std::optional<double> libraryCreated;  // seconds since 1970
  bool hasLibrary = false;
  bool marked = false;
  std::optional<bool> markerOK;
  std::optional<QString> mount;

  DriveRow() = default;
  explicit DriveRow(const QJsonObject& row);
  bool operator==(const DriveRow&) const = default;

  // Identity in lists: the uuid exactly as decoded.
  QString id() const { return uuid; }
  // The role with each word capitalised ("Primary").
  QString roleLabel() const;
  // One line describing the drive ("Connected · 1.5 GB free · last backup
  // today at 3:07 PM"), its time as Format::when says it at `now`.
  QString detail(double now, const QLocale& locale = QLocale(),
                 const QTimeZone& zone = QTimeZone::systemTimeZone()) const;
  // The same now.
  QString detail() const;

  QVariant freeValue() const;
  QVariant totalValue() const;
  QVariant libraryCreatedValue() const;
  QVariant markerOKValue() const;
  QVariant mountValue() const;
};

Q_DECLARE_METATYPE(DriveRow)
