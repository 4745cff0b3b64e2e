// The app's user defaults: a typed key-value store. A stored false reads back
// as false, an absent key reads back as undefined, and a value of another type
// reads back as that type, so callers can tell absent, Bool and "not a Bool"
// apart. On Linux the store is a small JSON file in the user's config folder,
// replaced atomically on every change.
#pragma once

#include <QJsonValue>
#include <QObject>
#include <QString>

class UserDefaults : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  ~UserDefaults() override = default;

  // The stored value; QJsonValue::Undefined when the key is absent.
  virtual QJsonValue value(const QString& key) const = 0;
  // Stores the value (Undefined removes the key) and emits changed(key).
  virtual void setValue(const QString& key, const QJsonValue& value) = 0;

  // The value when it is a Bool, otherwise `fallback` (absent or another type).
  bool boolValue(const QString& key, bool fallback) const {
    const QJsonValue v = value(key);
    return v.isBool() ? v.toBool() : fallback;
  }

 signals:
  void changed(const QString& key);
};
