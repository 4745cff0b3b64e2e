// The in-app restore: Restorer runs on a worker thread and touches no model
// state; its outcome comes back to the main thread and is dropped when the
// model is gone by then.
#include <QCoreApplication>
#include <QFileInfo>
#include <QPointer>
#include <QThreadPool>
#include <exception>

#include "backup_model.h"
#include "engine_outcome.h"
#include "restore_folder.h"
#include "restorer.h"

namespace {

// How a restore ended: the number of files checked, or the failure text.
struct RestoreOutcome {
  qint64 files = 0;
  std::optional<QString> failure;
};

RestoreOutcome runRestorer(const QString& source, const QString& into, const std::optional<QString>& expectedSHA,
                           bool unpackGit) {
  try {
    return {Restorer::restore(source, into, expectedSHA, unpackGit), std::nullopt};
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

}  // namespace

QString BackupModel::defaultRestoreFolder(const QString& name) const {
  return ::defaultRestoreFolder(platform_.workspace->desktopFolder(), platform_.workspace->homeFolder(),
                                QDateTime::fromMSecsSinceEpoch(qint64(platform_.clock->now() * 1000.0)), name);
}

void BackupModel::restore(const QString& source, const QString& into, const std::optional<QString>& expectedSHA,
                          bool unpackGit) {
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
  QThreadPool::globalInstance()->start([self, source, into, expectedSHA, unpackGit] {
    const RestoreOutcome outcome = runRestorer(source, into, expectedSHA, unpackGit);
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [self, into, outcome] {
          if (self) self->restoreEnded(into, outcome.files, outcome.failure);
        },
        Qt::QueuedConnection);
  });
}

void BackupModel::restoreEnded(const QString& into, qint64 files, const std::optional<QString>& failure) {
  setRestoreBusy(false);
  if (failure) {
    setRestoreMessage(std::nullopt);
    setRestoreError(failure);
    return;
  }
  setRestoreMessage(restoredText(files, into));
  platform_.workspace->reveal(into);
}

void BackupModel::restoreValue(const QString& source, const QString& into, const QVariant& expectedSHA,
                               bool unpackGit) {
  const bool given = expectedSHA.isValid() && !expectedSHA.isNull();
  restore(source, into, given ? std::optional<QString>(expectedSHA.toString()) : std::nullopt, unpackGit);
}
