/*
 * Reads the properties of an object through Qt's meta-object system into a list, and compares
 * successive lists to decide whether a model change is passed on.
 */
#include "published_values.h"

#include "backup_model.h"

#include <QMetaProperty>

#include <memory>

QVariantList publishedValues(const QObject& object, const QList<QByteArray>& leaveOut) {
  const QMetaObject* meta = object.metaObject();
  QVariantList values;
  // Property indexes run from the base class up, so starting at QObject's count skips its own
  // objectName.
  for (int i = QObject::staticMetaObject.propertyCount(); i < meta->propertyCount(); ++i) {
    const QMetaProperty property = meta->property(i);
    if (leaveOut.contains(QByteArray(property.name()))) continue;
    values.append(property.read(&object));
  }
  return values;
}

QVariantList modelContent(const BackupModel& model) {
  return publishedValues(model, {QByteArrayLiteral("now"), QByteArrayLiteral("elapsed"),
                                 QByteArrayLiteral("engineInFlight")});
}

void onContentChange(BackupModel& model, QObject* receiver, std::function<void()> passOn) {
  // The shared pointer lets the non-mutable lambda replace the last reading between signals.
  auto content = std::make_shared<QVariantList>(modelContent(model));
  QObject::connect(&model, &BackupModel::changed, receiver, [&model, content, passOn] {
    QVariantList now = modelContent(model);
    if (now == *content) return;
    *content = std::move(now);
    passOn();
  });
  // Goes straight to passOn, with no comparison of readings.
  QObject::connect(&model.defaults(), &UserDefaults::changed, receiver, passOn);
}
