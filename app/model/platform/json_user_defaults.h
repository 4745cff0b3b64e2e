// The user defaults kept in one JSON object file (Linux: "defaults.json" in
// "Halvorn Backup" in the user's config folder). Values keep their JSON type,
// so a stored false reads back as false in a later process.
//
// The file is replaced atomically on every change (a new file of mode 0600
// written beside it, flushed to disk, renamed over it, its folder flushed).
// Each change starts from the file as it is on disk, so keys written by
// another process in between are kept. A file that is not a JSON object reads
// as empty; before the first change replaces it, it is moved aside to
// "<name>.corrupt-<time>" so none of its keys is lost. A file that exists but
// cannot be read also reads as empty, and is never replaced: changes then
// live in memory only.
#pragma once

#include "platform/posix_files.h"
#include "platform/user_defaults.h"

#include <QJsonObject>
#include <QString>
#include <optional>

class JsonUserDefaults : public UserDefaults {
  Q_OBJECT
 public:
  explicit JsonUserDefaults(QString file, QObject* parent = nullptr);

  QJsonValue value(const QString& key) const override;
  void setValue(const QString& key, const QJsonValue& value) override;

  // "defaults.json" in "Halvorn Backup" in $XDG_CONFIG_HOME (when it is an
  // absolute path), else in ~/.config.
  static QString systemFile();

 private:
  enum class FileState { absent, object, corrupt, unreadable };
  // Re-reads the file when it is not the one read last.
  void sync() const;
  bool write(const QJsonObject& values);

  QString file_;
  mutable std::optional<PosixFiles::Identity> seen_;
  mutable FileState state_ = FileState::absent;
  mutable QJsonObject values_;
};
