#include "single_instance.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>

SingleInstance::SingleInstance(const QString& stateFolder, QObject* parent)
    : QObject(parent), path_(socketPath(stateFolder)) {}

SingleInstance::~SingleInstance() {
  // Closing removes the socket's file.
  if (server_) server_->close();
}

QString SingleInstance::socketPath(const QString& stateFolder) {
  // Qt makes the runtime folder when $XDG_RUNTIME_DIR is unset and checks
  // that it belongs to the user alone.
  const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  // A folder reached through a link is the same folder; one not made yet is
  // named by its absolute path.
  QString folder = QFileInfo(stateFolder).canonicalFilePath();
  if (folder.isEmpty()) folder = QDir::cleanPath(QDir::current().absoluteFilePath(stateFolder));
  const QByteArray hash =
      QCryptographicHash::hash(folder.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
  return runtime + QStringLiteral("/halvorn-backup-") + QString::fromLatin1(hash) +
         QStringLiteral(".socket");
}

SingleInstance::Claim SingleInstance::claim(int milliseconds) {
  const QDeadlineTimer deadline(milliseconds);
  // Held while connecting and listening, so that of two apps starting
  // together one listens and the other finds it. A lock left by a killed
  // app is taken over (QLockFile checks its process).
  QLockFile lock(path_ + QStringLiteral(".lock"));
  if (!lock.tryLock(milliseconds)) return Claim::unanswered;

  QLocalSocket socket;
  socket.connectToServer(path_);
  if (socket.waitForConnected(int(deadline.remainingTime()))) {
    socket.write("open\n");
    while (!socket.canReadLine() && socket.waitForReadyRead(int(deadline.remainingTime()))) {
    }
    return socket.canReadLine() && socket.readLine().trimmed() == "ok" ? Claim::handedOver
                                                                       : Claim::unanswered;
  }
  // Nobody listens: there is no socket, or one a killed app left behind.
  listen();
  return Claim::first;
}

void SingleInstance::listen() {
  server_ = new QLocalServer(this);
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  QLocalServer::removeServer(path_);
  if (!server_->listen(path_)) {
    qWarning().noquote() << "Another start of Halvorn Backup will not find this one:"
                         << server_->errorString();
    return;
  }
  connect(server_, &QLocalServer::newConnection, this, [this] {
    while (QLocalSocket* client = server_->nextPendingConnection()) {
      connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
      connect(client, &QLocalSocket::readyRead, client, [this, client] {
        while (client->canReadLine()) {
          if (client->readLine().trimmed() != "open") continue;
          emit openRequested();
          client->write("ok\n");
        }
      });
    }
  });
}
