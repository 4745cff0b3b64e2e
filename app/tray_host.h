// Whether the desktop has a tray to show status icons in, and when that
// changes. Two kinds exist on Linux: an XEmbed tray, the X client that owns
// the screen's "_NET_SYSTEM_TRAY_S<n>" selection; and a StatusNotifier host,
// which reads the items that register with the "org.kde.StatusNotifierWatcher"
// service on the session bus. Either may start after the app (at login the
// app often starts before the desktop's panel), stop, and start again.
//
// Qt decides once per process which of the two a QSystemTrayIcon uses: the
// StatusNotifier one when a host is registered with the watcher at the
// first icon, else XEmbed. So no icon should be made while neither kind is
// there; `appeared` says when one comes.
#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>

class QDBusServiceWatcher;

class TrayHost : public QObject, public QAbstractNativeEventFilter {
  Q_OBJECT
 public:
  explicit TrayHost(QObject* parent = nullptr);
  ~TrayHost() override;

  // An XEmbed tray owns the selection now (asks the X server; false off X11).
  bool hasXEmbedTray() const;
  // A StatusNotifier watcher runs with a host registered now (asks the
  // watcher, waiting two seconds at most).
  bool hasStatusNotifierHost() const;
  // The same, asked as Qt asks it when it makes its first icon, so the
  // answer is the kind of icon Qt makes.
  bool qtFindsStatusNotifierHost() const;

  bool nativeEventFilter(const QByteArray& type, void* message, qintptr* result) override;

 signals:
  // A tray of either kind may have come or gone.
  void changed();
  // The StatusNotifier watcher has a new owner (it started or restarted)
  // and serves its object: items registered with the one before are unknown
  // to it, and an item registered now reaches it.
  void watcherStarted();

 private:
  // Emits watcherStarted once the watcher answers, asking at most `tries`
  // times: a new owner may take the name before it serves its object, and an
  // item registered in between is lost.
  void awaitWatcher(int tries);

  QDBusServiceWatcher* watcher_ = nullptr;
  unsigned trayAtom_ = 0;     // "_NET_SYSTEM_TRAY_S<n>" of the default screen
  unsigned managerAtom_ = 0;  // "MANAGER"
};
