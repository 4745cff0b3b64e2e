// BoolDefault: one user default as a Bool for QML. `value` is the stored
// Bool of `key`, else `fallback` (absent, or of another type), and follows
// every change of the stored defaults.
#pragma once

#include <QObject>
#include <QQmlParserStatus>
#include <QString>
#include <QtQml/qqmlregistration.h>

class UserDefaults;

class BoolDefault : public QObject, public QQmlParserStatus {
  Q_OBJECT
  QML_ELEMENT
  Q_INTERFACES(QQmlParserStatus)

  Q_PROPERTY(QString key READ key WRITE setKey NOTIFY changed)
  Q_PROPERTY(bool fallback READ fallback WRITE setFallback NOTIFY changed)
  Q_PROPERTY(bool value READ value NOTIFY changed)

 public:
  // Made by QML: reads the defaults of the engine's BackupModel.
  explicit BoolDefault(QObject* parent = nullptr);
  // Before the bindings are first evaluated, so they never see a stand-in.
  void classBegin() override;
  void componentComplete() override {}

  QString key() const { return key_; }
  void setKey(const QString& key);
  bool fallback() const { return fallback_; }
  void setFallback(bool fallback);
  bool value() const;

 signals:
  void changed();

 private:
  UserDefaults* defaults_ = nullptr;
  QString key_;
  bool fallback_ = false;
};
