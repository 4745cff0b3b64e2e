// The login service of freedesktop desktops: an autostart entry
// "halvorn-backup.desktop" in "autostart" in the user's config folder. The
// app is enabled while that file exists and does not say Hidden=true (which
// is how a desktop's settings turn an entry off); otherwise not registered.
// Registering writes the entry atomically with the program's path and its
// arguments quoted as the entry format requires; unregistering removes it (a
// missing file is no failure).
#pragma once

#include "platform/login_service.h"

#include <QStringList>

class XdgAutostartLoginService : public LoginService {
 public:
  // `configFolder`: the user's config folder; `program`: the absolute path
  // that the entry starts, with `arguments`.
  XdgAutostartLoginService(QString configFolder, QString program, QStringList arguments = {});

  int status() const override;
  std::optional<QString> registerApp() override;
  std::optional<QString> unregisterApp() override;

  // The entry's file.
  QString file() const;
  // The entry's text for `program` started with `arguments`.
  static QByteArray entry(const QString& program, const QStringList& arguments = {});
  // $XDG_CONFIG_HOME when it is an absolute path, else ~/.config.
  static QString systemConfigFolder();

 private:
  QString configFolder_;
  QString program_;
  QStringList arguments_;
};
