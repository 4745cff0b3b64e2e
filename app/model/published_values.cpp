#include "published_values.h"

#include "backup_model.h"

#include <QMetaProperty>

QVariantList publishedValues(const QObject& object, const QList<QByteArray>& leaveOut) {
  const QMetaObject* meta = object.metaObject();
  QVariantList values;
  for (int i = QObject::staticMetaObject.propertyCount(); i < meta->propertyCount(); ++i) {
    const QMetaProperty property = meta->property(i);
    if (leaveOut.contains(QByteArray(property.name()))) continue;
    values.append(property.read(&object));
  }
  return values;
}

QVariantList modelContent(const BackupModel& model) {
  return publishedValues(model, {QByteArrayLiteral("now"), QByteArrayLiteral("elapsed")});
}
