// The in-app restore: Restorer runs on the restore thread and touches no
// model state; its outcome comes back to the main thread and is dropped when
// the model is gone by then.
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <algorithm>
#include <exception>

#include "backup_model.h"
#include "display_format.h"
#include "engine_outcome.h"
#include "path_rules.h"
#include "recorded_entries.h"
#include "restore_folder.h"
#include "restore_thread.h"
#include "restorer.h"

namespace {

// How a restore ended: the number of files checked, or the failure text;
// for a copy that differs from its record, the first difference (its path
// below the restored source) and how many there were.
struct RestoreOutcome {
  qint64 files = 0;
  std::optional<QString> failure = {};
  int differences = 0;
  QString firstDifference = {};
};

RestoreOutcome runRestorer(const QString& source, const QString& into,
                           const Restorer::Recorded& recorded, bool unpackGit) {
  try {
    return {Restorer::restore(source, into, recorded, unpackGit), std::nullopt};
  } catch (const Restorer::Failure& failure) {
    return {0, failure.message, failure.differences, failure.firstDifference};
  } catch (const Restorer::SystemError& error) {
    return {0, error.description};
  } catch (const std::exception& error) {
    return {0, QString::fromLocal8Bit(error.what())};
  }
}

// `path` below the item joined to `below`, the source's place in the item.
QString belowItem(const QString& below, const QString& path) {
  if (below.isEmpty()) return path;
  return path.isEmpty() ? below : below + QLatin1Char('/') + path;
}

QString restoredText(qint64 files, const QString& into) {
  return QStringLiteral("Restored and checked ") + Format::counted(files, QStringLiteral("file")) +
         QStringLiteral(" into ") + QFileInfo(into).fileName() + QStringLiteral(".");
}

// Where `source` is inside the item at `location`: "" for the item itself,
// else its path below it; nothing when it is elsewhere.
std::optional<QString> pathBelow(const QString& source, const std::optional<QString>& location) {
  if (!location) return std::nullopt;
  return PathRules::below(QDir::cleanPath(source), QDir::cleanPath(*location));
}

// The item is one of the current point's (by its path on the drive).
bool inCurrentPoint(const BackupModel& model, const ManifestItem& item) {
  if (!model.points() || !model.points()->current) return false;
  PointRow current;
  current.id = *model.points()->current;
  const QList<ManifestItem> items = model.libraries().manifest(current);
  return std::any_of(items.begin(), items.end(),
                     [&](const ManifestItem& entry) { return entry.path == item.path; });
}

}  // namespace

QString BackupModel::defaultRestoreFolder(const QString& name) const {
  return ::defaultRestoreFolder(
      platform_.workspace->desktopFolder(), platform_.workspace->homeFolder(),
      QDateTime::fromMSecsSinceEpoch(qint64(platform_.clock->now() * 1000.0)), name);
}

void BackupModel::restore(const QString& source, const QString& into, const ManifestItem& item,
                          bool unpackGit) {
  if (restoreBusy()) return;
  if (isRunning()) {
    restoreError.set(waitForCurrentBackup);
    return;
  }
  restoreBusy.set(true);
  restoreError.set(std::nullopt);
  restoreMessage.set(QStringLiteral("Copying and checking every file\u2026"));

  // The worker holds the model only weakly and hands the outcome to the main
  // thread through the application object, so it never touches the model.
  const QPointer<BackupModel> self(this);
  const std::optional<QString> below = pathBelow(source, libraries().url(item));
  const bool current = inCurrentPoint(*this, item);
  const QString pointID = current ? *points()->current : QString();
  const QString itemFile = QFileInfo(libraries().url(item).value_or(source)).fileName();
  restoreThread().start([self, source, into, item, below, unpackGit, current, itemFile, pointID] {
    // A source outside its item has no record, which the restorer refuses.
    const Restorer::Recorded recorded =
        below ? recordedEntries(item, *below) : Restorer::Recorded();
    const RestoreOutcome outcome = runRestorer(source, into, recorded, unpackGit);
    std::optional<QString> damage;
    if (current && below && outcome.differences > 0)
      damage = restoreDamageDetail(item.name, belowItem(*below, outcome.firstDifference), itemFile,
                                   outcome.differences);
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [self, into, outcome, damage, pointID] {
          if (self) self->restoreEnded(into, outcome.files, outcome.failure, damage, pointID);
        },
        Qt::QueuedConnection);
  });
}

// Publishes a restore's outcome on the main thread; `damage` describes a
// copy of an item of the current point (`pointID`) that differs from its
// record.
void BackupModel::restoreEnded(const QString& into, qint64 files,
                               const std::optional<QString>& failure,
                               const std::optional<QString>& damage, const QString& pointID) {
  const ContentBatch batch(content_);
  restoreBusy.set(false);
  if (damage) {
    QSet<QString> earlier;
    for (const RunStatus& record : history()) earlier.insert(record.runID);
    restoreSighting_.set(RestoreSighting{*damage, earlier, pointID});
  }
  if (failure) {
    restoreMessage.set(std::nullopt);
    restoreError.set(failure);
    return;
  }
  restoreMessage.set(restoredText(files, into));
  platform_.workspace->reveal(into);
}
