/*
 * Keeps a copy of the JSON file in memory and brings it up to date before each read or change.
 * sync parses the file again only when its identity differs from the one last seen, and the state
 * it records decides whether setValue may write. setValue emits changed even when nothing reached
 * the disk.
 */
#include "platform/json_user_defaults.h"

#include "platform/posix_files.h"

#include <QDateTime>
#include <QDir>
#include <QJsonDocument>
#include <QJsonParseError>

#include <cerrno>

namespace {

// Far above any set of defaults; a larger file is not taken as one.
constexpr qint64 largestFile = 1 << 20;

}  // namespace

JsonUserDefaults::JsonUserDefaults(QString file, QObject* parent)
    : UserDefaults(parent), file_(std::move(file)) {}

QString JsonUserDefaults::systemFile() {
  QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
  if (!config.startsWith('/')) config = QDir::homePath() + QStringLiteral("/.config");
  return config + QStringLiteral("/Halvorn Backup/defaults.json");
}

QJsonValue JsonUserDefaults::value(const QString& key) const {
  sync();
  return values_.contains(key) ? values_.value(key) : QJsonValue(QJsonValue::Undefined);
}

void JsonUserDefaults::sync() const {
  const std::optional<PosixFiles::Identity> identity = PosixFiles::identity(file_);
  if (!identity) {
    // errno must be read right after the failed call, before another call can overwrite it.
    const FileState now = errno == ENOENT ? FileState::absent : FileState::unreadable;
    // Clearing only on a change of state lets values held in memory survive later syncs while the
    // file stays absent or unreadable.
    if (seen_ || state_ != now) {
      seen_.reset();
      state_ = now;
      values_ = {};
    }
    return;
  }
  if (seen_ == identity) return;
  // Recorded before reading, so a file that fails to read or parse is not tried again until its
  // identity changes.
  seen_ = identity;
  values_ = {};
  const std::optional<QByteArray> bytes = PosixFiles::readRegular(file_, largestFile);
  if (!bytes) {
    // A file above 1048576 bytes counts as corrupt and can be moved aside; other failed reads rule
    // out writing.
    state_ = identity->size > largestFile ? FileState::corrupt : FileState::unreadable;
    return;
  }
  QJsonParseError error;
  const QJsonDocument document = QJsonDocument::fromJson(*bytes, &error);
  if (error.error != QJsonParseError::NoError || !document.isObject()) {
    state_ = FileState::corrupt;
    return;
  }
  state_ = FileState::object;
  values_ = document.object();
}

void JsonUserDefaults::setValue(const QString& key, const QJsonValue& value) {
  sync();
  QJsonObject changed = values_;
  if (value.isUndefined()) {
    changed.remove(key);
  } else {
    changed.insert(key, value);
  }
  bool writable = state_ == FileState::absent || state_ == FileState::object;
  if (state_ == FileState::corrupt) {
    const QString stamp =
        QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddTHHmmss"));
    // If the move fails, the file stays in place and the change lives in memory only.
    writable = PosixFiles::moveAside(file_, file_ + QStringLiteral(".corrupt-") + stamp);
  }
  values_ = changed;
  if (writable && write(changed)) state_ = FileState::object;
  emit this->changed(key);
}

bool JsonUserDefaults::write(const QJsonObject& values) {
  const QByteArray text = QJsonDocument(values).toJson(QJsonDocument::Indented);
  if (!PosixFiles::writeAtomically(file_, text, 0600)) return false;
  // Remembering the new file's identity spares the next sync from parsing what was just written.
  seen_ = PosixFiles::identity(file_);
  return true;
}
