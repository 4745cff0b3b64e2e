// The model's user defaults as the views read and switch them, as the
// singleton Defaults: Bool values only, the rest stays with the model.
#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

class UserDefaults;
class QQmlEngine;
class QJSEngine;

class DefaultsKit : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(Defaults)
  QML_SINGLETON
  // Counts the changes of the user defaults: a binding that reads it is
  // evaluated again after each, so it may call boolValue.
  Q_PROPERTY(int revision READ revision NOTIFY changed)

 public:
  explicit DefaultsKit(UserDefaults& defaults, QObject* parent = nullptr);
  // The instance for a QML engine, on the BackupModel singleton's defaults.
  static DefaultsKit* create(QQmlEngine* qml, QJSEngine* js);

  int revision() const { return revision_; }
  // A user default as a Bool: `fallback` when it is absent or not a Bool.
  Q_INVOKABLE bool boolValue(const QString& key, bool fallback) const;
  Q_INVOKABLE void setBool(const QString& key, bool value) const;

 signals:
  void changed();

 private:
  UserDefaults& defaults_;
  int revision_ = 0;
};
