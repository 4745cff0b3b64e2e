// RestoreSheetState: the restore sheet's view state (the chosen place, the
// unpack choice, whether "Restore" was pressed) and what the sheet shows,
// from the one BackupModel through points_rules.h. A target on a backup
// drive is refused before anything is created: the drive is only read from.
#pragma once

#include "points_values.h"
#include "screen_values.h"

#include <QObject>
#include <QQmlParserStatus>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <optional>

class BackupModel;

class RestoreSheetState : public QObject, public QQmlParserStatus {
  Q_OBJECT
  QML_ELEMENT
  Q_INTERFACES(QQmlParserStatus)

  // The RestoreRequest as the page made it; undefined (none) reads as an
  // empty request.
  Q_PROPERTY(QVariant request READ requestValue WRITE setRequest NOTIFY changed)
  Q_PROPERTY(bool unpack READ unpack WRITE setUnpack NOTIFY changed)
  Q_PROPERTY(bool started READ started NOTIFY changed)
  Q_PROPERTY(QString title READ title NOTIFY changed)
  Q_PROPERTY(QString sourceLine READ sourceLine NOTIFY changed)
  // The new folder, with the home folder written "~"
  Q_PROPERTY(QString targetShown READ targetShown NOTIFY changed)
  // {chooseEnabled, progress, messages, closeTitle, closeEnabled,
  // restoreShown, restoreEnabled}
  Q_PROPERTY(RestoreControls controls READ controls NOTIFY changed)
  Q_PROPERTY(MessageTexts messages READ messages NOTIFY changed)

 public:
  explicit RestoreSheetState(QObject* parent = nullptr);
  explicit RestoreSheetState(BackupModel* model, QObject* parent = nullptr);
  void classBegin() override {}
  void componentComplete() override;

  const RestoreRequest& request() const { return request_; }
  QVariant requestValue() const { return QVariant::fromValue(request_); }
  void setRequest(const QVariant& request);
  bool unpack() const { return unpack_; }
  void setUnpack(bool unpack);
  bool started() const { return started_; }
  QString title() const;
  QString sourceLine() const;
  QString target() const;
  QString targetShown() const;
  RestoreControls controls() const;
  MessageTexts messages() const;

  // The sheet came on screen: no older restore message shows in it.
  Q_INVOKABLE void appear();
  // "Choose…": the folder picker; the new folder goes inside the chosen one.
  Q_INVOKABLE void choose();
  // "Restore".
  Q_INVOKABLE void start();

 signals:
  void changed();

 private:
  void attach(BackupModel* model);

  BackupModel* model_ = nullptr;
  RestoreRequest request_;
  std::optional<QString> folder_;
  bool unpack_ = true;
  bool started_ = false;
};
