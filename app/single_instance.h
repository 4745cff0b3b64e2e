// One app per user and state folder. The app that starts first listens on a
// local socket in the user's runtime folder ($XDG_RUNTIME_DIR), named by a
// hash of the state folder's canonical path and open to the user alone; an
// app started while it runs connects there, asks it to open its window and
// ends. A socket left by an app that was killed answers no connection: it is
// removed and listened on afresh, never taken as a running app. A lock file
// beside it keeps two apps that start together from both listening.
//
// The protocol is one line each way: the new app sends "open", the running
// one answers "ok" once it has asked for its window.
#pragma once

#include <QObject>
#include <QString>

class QLocalServer;

class SingleInstance : public QObject {
  Q_OBJECT
 public:
  enum class Claim {
    first,       // no app ran: this one listens and goes on
    handedOver,  // a running app took the request: this one ends
    unanswered,  // an app holds the socket but did not answer in time
  };

  explicit SingleInstance(const QString& stateFolder, QObject* parent = nullptr);
  ~SingleInstance() override;

  // Asks a running app to open its window, or else listens. Blocks for at
  // most `milliseconds` waiting for an answer.
  Claim claim(int milliseconds = 10000);

  // The socket's path for `stateFolder` (in the runtime folder).
  static QString socketPath(const QString& stateFolder);

 signals:
  // Another start of the app asked for the window.
  void openRequested();

 private:
  void listen();

  QString path_;
  QLocalServer* server_ = nullptr;
};
