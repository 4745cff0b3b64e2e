// The in-app restore: Restorer runs on a worker thread; its outcome comes
// back to the main thread and is dropped when the model is gone by then.
#include <QThreadPool>

#include "backup_model.h"
#include "restore_folder.h"
#include "restorer.h"

#include <QFileInfo>
#include <exception>
#include <memory>

namespace {

// Carries a restore's outcome from the worker thread to the model. It lives
// on the main thread and is shared by the worker and the model's connection,
// so the worker never touches the model itself.
class RestoreRelay : public QObject {
  Q_OBJECT
 signals:
  void finished(qint64 files, const QString& failure);
};

QString restoredText(qint64 files, const QString& folder) {
  return QString("Restored and checked %1 file%2 into %3.")
      .arg(files)
      .arg(files == 1 ? "" : "s")
      .arg(QFileInfo(folder).fileName());
}

}  // namespace

QString BackupModel::defaultRestoreFolder(const QString& name) const {
  return ::defaultRestoreFolder(platform_.workspace->desktopFolder(), platform_.workspace->homeFolder(),
                                QDateTime::fromMSecsSinceEpoch(qint64(platform_.clock->now() * 1000)), name);
}

void BackupModel::restore(const QString& source, const QString& into, const std::optional<QString>& expectedSHA,
                          bool unpackGit) {
  if (restoreBusy_) return;
  if (isRunning()) {
    setRestoreError(QStringLiteral("Wait for the current backup to finish."));
    return;
  }
  setRestoreBusy(true);
  setRestoreError(std::nullopt);
  setRestoreMessage(QStringLiteral("Copying and checking every file…"));

  const std::shared_ptr<RestoreRelay> relay(new RestoreRelay, [](RestoreRelay* r) { r->deleteLater(); });
  connect(relay.get(), &RestoreRelay::finished, this, [this, into](qint64 files, const QString& failure) {
    setRestoreBusy(false);
    if (!failure.isNull()) {
      setRestoreMessage(std::nullopt);
      setRestoreError(failure);
      return;
    }
    setRestoreMessage(restoredText(files, into));
    platform_.workspace->reveal(into);
  });
  QThreadPool::globalInstance()->start([relay, source, into, expectedSHA, unpackGit] {
    try {
      emit relay->finished(Restorer::restore(source, into, expectedSHA, unpackGit), QString());
    } catch (const Restorer::Failure& failure) {
      emit relay->finished(0, failure.message);
    } catch (const Restorer::SystemError& error) {
      emit relay->finished(0, error.description);
    } catch (const std::exception& error) {
      emit relay->finished(0, QString::fromLocal8Bit(error.what()));
    }
  });
}

void BackupModel::restoreValue(const QString& source, const QString& into, const QVariant& expectedSHA,
                               bool unpackGit) {
  restore(source, into, expectedSHA.isValid() && !expectedSHA.isNull() ? std::optional<QString>(expectedSHA.toString()) : std::nullopt,
          unpackGit);
}

#include "model_restore.moc"
