// The six sections of the main window, in the order of the sidebar's rows
// and of the Command-1 to Command-6 shortcuts. Each is known by its raw
// value, the text that identifies it. QML sees them as the singleton
// Sections (QtQuick already has a `Screen`).
#pragma once

#include "shell_values.h"

#include <QHashFunctions>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <array>
#include <optional>

enum class Section { overview, points, sources, drives, activity, settings };

class Sections : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  // In the order of the sidebar's rows.
  Q_PROPERTY(QList<SectionEntry> all READ all CONSTANT)
 public:
  using QObject::QObject;

  // Every section in order.
  static const std::array<Section, 6>& allCases();
  // The section of a raw value; exact and case-sensitive.
  static std::optional<Section> fromRawValue(const QString& raw);
  static QString id(Section section);      // the raw value, "overview" …
  static QString title(Section section);   // "Overview", "Recovery Points" …
  static QString symbol(Section section);  // a name of the symbol table
  // The shortcut key: the section's position in allCases() plus one, "1" to "6".
  static QString key(Section section);

  QList<SectionEntry> all() const;
  // The raw value of the first section, the one shown first.
  Q_INVOKABLE QString first() const;
  // True for exactly the six raw values.
  Q_INVOKABLE bool isSection(const QString& id) const;
};

// A section hashes as its raw value.
inline size_t qHash(Section section, size_t seed = 0) {
  return qHash(Sections::id(section), seed);
}
