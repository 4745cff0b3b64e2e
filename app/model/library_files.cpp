#include "library_files.h"

#include <sys/stat.h>

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QStringList>
#include <cerrno>

#include "library_names.h"
#include "path_rules.h"
#include "platform/posix_files.h"

namespace {

// Far above the manifest of any real point: one with the inventories of
// millions of files stays below it.
constexpr qint64 maxManifestBytes = qint64(1) << 30;

bool exists(const QString& path) {
  struct stat info {};
  return ::stat(QFile::encodeName(path), &info) == 0;
}

}  // namespace

QString libraryFolder(const QString& mountPath) {
  const QString current = mountPath + '/' + libraryFolderName;
  const QString former = mountPath + '/' + oldLibraryFolderName;
  if (!exists(current) && exists(former)) return former;
  return current;
}

std::optional<QString> itemLocation(const QString& library, const QString& itemPath) {
  if (itemPath.startsWith('/')) return std::nullopt;
  const QStringList pieces = itemPath.split('/', Qt::SkipEmptyParts);
  if (pieces.contains("..")) return std::nullopt;
  const QString candidate = pieces.isEmpty() ? library : library + '/' + pieces.join('/');
  if (QFileInfo(candidate).isSymLink()) return std::nullopt;

  // Resolve the deepest part of the path that exists; it must lie inside the
  // resolved library folder. What lies below it does not exist, so no link
  // there can lead anywhere.
  const QString root = QFileInfo(library).canonicalFilePath();
  if (root.isEmpty()) return candidate;  // no library folder, nothing inside it exists
  QString existing = library;
  for (const QString& piece : pieces) {
    struct stat info {};
    const QString next = existing + '/' + piece;
    if (::lstat(QFile::encodeName(next), &info) != 0) break;
    existing = next;
  }
  const QString resolved = QFileInfo(existing).canonicalFilePath();
  if (resolved.isEmpty() || !PathRules::isOn(resolved, root)) return std::nullopt;
  return candidate;
}

std::optional<QJsonObject> readManifest(const QString& library, const QString& pointID) {
  if (pointID.isEmpty() || pointID.contains('/') || pointID == "." || pointID == "..")
    return std::nullopt;
  const std::optional<QString> path = itemLocation(library, "Points/" + pointID + "/manifest.json");
  if (!path) return std::nullopt;
  // Only a regular file is read: a FIFO or a device under that name must not
  // hang the caller.
  const std::optional<QByteArray> bytes = PosixFiles::readRegular(*path, maxManifestBytes);
  if (!bytes) return std::nullopt;
  // Invalid UTF-8 inside a string would fail the whole parse: replace it first.
  const QJsonDocument document = QJsonDocument::fromJson(QString::fromUtf8(*bytes).toUtf8());
  if (!document.isObject()) return std::nullopt;
  return document.object();
}
