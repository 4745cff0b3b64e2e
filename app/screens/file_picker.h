// FilePicker: the platform's open panel as the views call it. One file or
// one folder is chosen, modally; the chosen path, or undefined when the
// panel was cancelled. Tests and screenshots put their choice in place of
// the panel with `inject`.
#pragma once

#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>

class FilePicker : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
 public:
  using Chooser = std::function<std::optional<QString>(bool files)>;
  using QObject::QObject;

  // Files only when `files`, else folders only.
  Q_INVOKABLE QVariant choose(bool files) const;

  // Replaces the panel for this process (none: the panel again).
  static void inject(Chooser chooser);
};
