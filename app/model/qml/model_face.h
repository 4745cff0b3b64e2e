// ModelFace: the one BackupModel as the views see it, the singleton
// `BackupModel` of Halvorn.Model. It keeps no state of its own: each property
// reads the model, and each NOTIFY signal is the model's signal of that name,
// relayed as it is emitted, so a binding updates exactly when the model
// publishes (the rules at the top of backup_model.h). An optional value is a
// QVariant here, undefined when absent; a text the views clear takes null or
// undefined for none. It offers what the views read and call; the views'
// C++ state objects use the model's C++ API (engine_model.h).
//
// Every QML engine gets a face of its own on the model handed to
// BackupModelSingleton, and deletes it with itself; the model outlives it.
#pragma once

#include "drive_row.h"
#include "log_event.h"
#include "source_row.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

class BackupModel;
class QJSEngine;
class QQmlEngine;

class ModelFace : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(BackupModel)
  QML_SINGLETON

  // Published by the model.
  Q_PROPERTY(bool driveBusy READ driveBusy NOTIFY driveBusyChanged)
  Q_PROPERTY(
      QVariant driveMessage READ driveMessage WRITE setDriveMessage NOTIFY driveMessageChanged)
  Q_PROPERTY(QVariant driveError READ driveError WRITE setDriveError NOTIFY driveErrorChanged)
  Q_PROPERTY(QString activity READ activity NOTIFY activityChanged)
  Q_PROPERTY(QVariant error READ error NOTIFY errorChanged)
  Q_PROPERTY(QVariant ejectMessage READ ejectMessage NOTIFY ejectMessageChanged)
  Q_PROPERTY(QDateTime now READ now NOTIFY nowChanged)
  Q_PROPERTY(QList<SourceRow> sources READ sources NOTIFY sourcesChanged)
  Q_PROPERTY(bool sourceBusy READ sourceBusy NOTIFY sourceBusyChanged)
  Q_PROPERTY(
      QVariant sourceMessage READ sourceMessage WRITE setSourceMessage NOTIFY sourceMessageChanged)
  Q_PROPERTY(QVariant sourceError READ sourceError WRITE setSourceError NOTIFY sourceErrorChanged)
  Q_PROPERTY(QList<LogEvent> events READ events NOTIFY eventsChanged)

  // Fixed at start-up.
  Q_PROPERTY(bool startedEmpty READ startedEmpty CONSTANT)
  Q_PROPERTY(QString versionText READ versionText CONSTANT)

  // Derived by the model on every read, announced with its content.
  Q_PROPERTY(bool isRunning READ isRunning NOTIFY contentChanged)
  Q_PROPERTY(
      QList<DriveRow> connectedTrustedDrives READ connectedTrustedDrives NOTIFY contentChanged)
  // The live progress of a running backup or restore test (a RunProgress), or
  // undefined.
  Q_PROPERTY(QVariant progress READ progress NOTIFY contentChanged)

 public:
  explicit ModelFace(BackupModel& model, QObject* parent = nullptr);
  // The face of the model handed to BackupModelSingleton, for a QML engine.
  static ModelFace* create(QQmlEngine* qml, QJSEngine* js);

  bool driveBusy() const;
  QVariant driveMessage() const;
  QVariant driveError() const;
  QString activity() const;
  QVariant error() const;
  QVariant ejectMessage() const;
  QDateTime now() const;
  QList<SourceRow> sources() const;
  bool sourceBusy() const;
  QVariant sourceMessage() const;
  QVariant sourceError() const;
  QList<LogEvent> events() const;
  bool startedEmpty() const;
  QString versionText() const;
  bool isRunning() const;
  QList<DriveRow> connectedTrustedDrives() const;
  QVariant progress() const;

  // The texts the views clear as a sheet opens.
  void setDriveMessage(const QVariant& text);
  void setDriveError(const QVariant& text);
  void setSourceMessage(const QVariant& text);
  void setSourceError(const QVariant& text);

  // The model's operations as the views call them (backup_model.h). A drive
  // row comes as the view holds it; one that is undefined, null or not a
  // drive row starts nothing.
  Q_INVOKABLE void ejectUSB(const QString& uuid = QString());
  Q_INVOKABLE void refreshDrives();
  Q_INVOKABLE void removeDrive(const QVariant& drive);
  Q_INVOKABLE void setRole(const QVariant& drive, const QString& role);
  Q_INVOKABLE void setSource(const SourceRow& row, bool enabled);
  Q_INVOKABLE void removeSource(const SourceRow& row);
  // The sentence that says where the logs folder is when no file manager
  // opened it; otherwise undefined.
  Q_INVOKABLE QVariant showLogs();

 signals:
  void driveBusyChanged();
  void driveMessageChanged();
  void driveErrorChanged();
  void activityChanged();
  void errorChanged();
  void ejectMessageChanged();
  void nowChanged();
  void sourcesChanged();
  void sourceBusyChanged();
  void sourceMessageChanged();
  void sourceErrorChanged();
  void eventsChanged();
  void contentChanged();

 private:
  BackupModel& model_;
};
