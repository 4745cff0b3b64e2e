// The in-app restore: Restorer runs on the restore thread and touches no
// model state; its outcome comes back to the main thread and is dropped when
// the model is gone by then.
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <exception>

#include "backup_model.h"
#include "engine_outcome.h"
#include "recorded_entries.h"
#include "restore_folder.h"
#include "restore_thread.h"
#include "restorer.h"

namespace {

// How a restore ended: the number of files checked, or the failure text.
struct RestoreOutcome {
  qint64 files = 0;
  std::optional<QString> failure;
};

RestoreOutcome runRestorer(const QString& source, const QString& into, const Restorer::Recorded& recorded,
                           bool unpackGit) {
  try {
    return {Restorer::restore(source, into, recorded, unpackGit), std::nullopt};
  } catch (const Restorer::Failure& failure) {
    return {0, failure.message};
  } catch (const Restorer::SystemError& error) {
    return {0, error.description};
  } catch (const std::exception& error) {
    return {0, QString::fromLocal8Bit(error.what())};
  }
}

QString restoredText(qint64 files, const QString& into) {
  return QStringLiteral("Restored and checked ") + QString::number(files) +
         (files == 1 ? QStringLiteral(" file") : QStringLiteral(" files")) + QStringLiteral(" into ") +
         QFileInfo(into).fileName() + QStringLiteral(".");
}

// Where `source` is inside the item at `location`: "" for the item itself,
// else its path below it; nothing when it is elsewhere.
std::optional<QString> pathBelow(const QString& source, const std::optional<QString>& location) {
  if (!location) return std::nullopt;
  const QString item = QDir::cleanPath(*location);
  const QString path = QDir::cleanPath(source);
  if (path == item) return QString();
  if (path.startsWith(item + '/')) return path.mid(item.size() + 1);
  return std::nullopt;
}

}  // namespace

QString BackupModel::defaultRestoreFolder(const QString& name) const {
  return ::defaultRestoreFolder(platform_.workspace->desktopFolder(), platform_.workspace->homeFolder(),
                                QDateTime::fromMSecsSinceEpoch(qint64(platform_.clock->now() * 1000.0)), name);
}

void BackupModel::restore(const QString& source, const QString& into, const ManifestItem& item, bool unpackGit) {
  if (restoreBusy_) return;
  if (isRunning()) {
    setRestoreError(waitForCurrentBackup);
    return;
  }
  setRestoreBusy(true);
  setRestoreError(std::nullopt);
  setRestoreMessage(QStringLiteral("Copying and checking every file\u2026"));

  // The worker holds the model only weakly and hands the outcome to the main
  // thread through the application object, so it never touches the model.
  const QPointer<BackupModel> self(this);
  const std::optional<QString> below = pathBelow(source, url(item));
  restoreThread().start([self, source, into, item, below, unpackGit] {
    // A source outside its item has no record, which the restorer refuses.
    const Restorer::Recorded recorded = below ? recordedEntries(item, *below) : Restorer::Recorded();
    const RestoreOutcome outcome = runRestorer(source, into, recorded, unpackGit);
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [self, into, outcome] {
          if (self) self->restoreEnded(into, outcome.files, outcome.failure);
        },
        Qt::QueuedConnection);
  });
}

void BackupModel::restoreEnded(const QString& into, qint64 files, const std::optional<QString>& failure) {
  const ContentBatch batch(*this);
  setRestoreBusy(false);
  if (failure) {
    setRestoreMessage(std::nullopt);
    setRestoreError(failure);
    return;
  }
  setRestoreMessage(restoredText(files, into));
  platform_.workspace->reveal(into);
}
