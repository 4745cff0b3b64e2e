// The window's sections as QML sees them. QtQuick already has a `Screen`, so
// the sections reach QML under the name Sections.
#pragma once

#include "shell_values.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

class Sections : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  // In the order of the sidebar's rows.
  Q_PROPERTY(QList<SectionEntry> all READ all CONSTANT)
 public:
  using QObject::QObject;
  QList<SectionEntry> all() const;
  // The raw value of the first section, the one shown first.
  Q_INVOKABLE QString first() const;
  // True for exactly the six raw values.
  Q_INVOKABLE bool isSection(const QString& id) const;
};
