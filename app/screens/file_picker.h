// FilePicker: the platform's modal open panel, the one way the views pick a
// file or a folder (the add-source sheet's source, the restore sheet's
// place). It answers with the chosen path, or nothing when the panel was
// cancelled. Tests and screenshots put their own choice in place of the
// panel with `inject`.
#pragma once

#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>

class FilePicker : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
 public:
  // What the panel offers: files only when `files`, else folders only (new
  // ones may be made in it); `prompt` on its confirming button and `message`
  // above it, each only when given. One item is chosen.
  struct Request {
    bool files = false;
    QString prompt;
    QString message;
  };
  using Chooser = std::function<std::optional<QString>(const Request& request)>;
  using QObject::QObject;

  // Runs the panel (or the injected choice) modally.
  static std::optional<QString> choose(const Request& request);
  // For QML: the chosen path, or undefined.
  Q_INVOKABLE QVariant choose(bool files) const;

  // Replaces the panel for this process (none: the panel again).
  static void inject(Chooser chooser);
};
