// The model's user defaults as the views switch them, as the singleton
// Defaults: Bool values only, the rest stays with the model. A view reads a
// stored Bool through a BoolDefault, which follows every change.
#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

class UserDefaults;
class QQmlEngine;
class QJSEngine;

class Defaults : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  explicit Defaults(UserDefaults& defaults, QObject* parent = nullptr);
  // The instance for a QML engine, on the BackupModel singleton's defaults.
  static Defaults* create(QQmlEngine* qml, QJSEngine* js);

  Q_INVOKABLE void setBool(const QString& key, bool value) const;

 private:
  UserDefaults& defaults_;
};
