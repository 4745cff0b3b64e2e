/*
 * Tells whether something on the desktop can show a tray icon, and signals when that may have
 * changed. Two kinds are covered: an XEmbed tray, found through an X11 selection, and a
 * StatusNotifier host, found through its watcher on the session bus. The constructor subscribes to
 * both; changed() carries no answer, so a listener has to query again.
 */
#include "tray_host.h"

#include <xcb/xcb.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusPendingCallWatcher>
#include <QDBusReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QTimer>
#include <cstdlib>

namespace {

const QString kWatcher = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kWatcherPath = QStringLiteral("/StatusNotifierWatcher");
// A new watcher is asked this many times, this far apart, whether it serves
// its object yet.
constexpr int kWatcherAnswerTries = 50;
// 50 tries have 49 pauses between them, 4.9 seconds in all, plus the time each call takes to
// answer.
constexpr int kWatcherAnswerSpacingMs = 100;

QDBusMessage isHostRegisteredCall() {
  QDBusMessage get = QDBusMessage::createMethodCall(
      kWatcher, kWatcherPath, QStringLiteral("org.freedesktop.DBus.Properties"),
      QStringLiteral("Get"));
  get << kWatcher << QStringLiteral("IsStatusNotifierHostRegistered");
  return get;
}

// Null when Qt doesn't run on X11. The connection belongs to Qt and must not be closed here.
xcb_connection_t* x11Connection() {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 ? x11->connection() : nullptr;
}

unsigned internAtom(xcb_connection_t* connection, const QByteArray& name) {
  const xcb_intern_atom_cookie_t cookie =
      xcb_intern_atom(connection, 0, static_cast<uint16_t>(name.size()), name.constData());
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
  const unsigned atom = reply ? reply->atom : 0;
  std::free(reply);
  return atom;
}

}  // namespace

TrayHost::TrayHost(QObject* parent) : QObject(parent) {
  if (xcb_connection_t* connection = x11Connection()) {
    // The screen Qt's connection opened, as $DISPLAY names it.
    char* host = nullptr;
    int display = 0, screen = 0;
    // xcb_parse_display returns 0 on failure, and screen 0 is assumed then. A display of ":0.1"
    // gives screen 1 and the atom _NET_SYSTEM_TRAY_S1.
    if (!xcb_parse_display(nullptr, &host, &display, &screen)) screen = 0;
    std::free(host);
    trayAtom_ = internAtom(connection, "_NET_SYSTEM_TRAY_S" + QByteArray::number(screen));
    managerAtom_ = internAtom(connection, "MANAGER");
    // A new tray announces itself to the root window, where Qt listens.
    QCoreApplication::instance()->installNativeEventFilter(this);
  }

  QDBusConnection bus = QDBusConnection::sessionBus();
  // Without a session bus the X11 half, set up above, still works.
  if (!bus.isConnected()) return;
  watcher_ = new QDBusServiceWatcher(kWatcher, bus, QDBusServiceWatcher::WatchForOwnerChange, this);
  connect(watcher_, &QDBusServiceWatcher::serviceOwnerChanged, this,
          [this](const QString&, const QString&, const QString& owner) {
            // An empty owner means the watcher has left the bus: there is nothing to wait for, so
            // listeners hear at once.
            if (owner.isEmpty())
              emit changed();
            else
              awaitWatcher(kWatcherAnswerTries);
          });
  // A host registers with the watcher after the watcher starts.
  for (const char* signal : {"StatusNotifierHostRegistered", "StatusNotifierHostUnregistered"})
    bus.connect(kWatcher, kWatcherPath, kWatcher, QLatin1String(signal), this, SIGNAL(changed()));
}

TrayHost::~TrayHost() {
  if (trayAtom_ && QCoreApplication::instance())
    QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool TrayHost::hasXEmbedTray() const {
  // A running tray owns the selection named by trayAtom_; no owner means no tray.
  xcb_connection_t* connection = trayAtom_ ? x11Connection() : nullptr;
  if (!connection) return false;
  xcb_get_selection_owner_reply_t* reply = xcb_get_selection_owner_reply(
      connection, xcb_get_selection_owner(connection, trayAtom_), nullptr);
  const bool owned = reply && reply->owner != XCB_NONE;
  std::free(reply);
  return owned;
}

// Asks without blocking and repeats on errors. Only the fact of an answer counts here, not its
// value.
void TrayHost::awaitWatcher(int tries) {
  auto* call = new QDBusPendingCallWatcher(
      QDBusConnection::sessionBus().asyncCall(isHostRegisteredCall(), 2000), this);
  connect(call, &QDBusPendingCallWatcher::finished, this,
          [this, tries](QDBusPendingCallWatcher* c) {
            c->deleteLater();
            // `tries` includes the current call. When the last one fails too, both signals are
            // still emitted, so listeners aren't left waiting.
            if (c->isError() && tries > 1) {
              QTimer::singleShot(kWatcherAnswerSpacingMs, this,
                                 [this, tries] { awaitWatcher(tries - 1); });
              return;
            }
            emit watcherStarted();
            emit changed();
          });
}

// Blocks the caller for up to 2 seconds; an error or a timeout counts as no host.
bool TrayHost::hasStatusNotifierHost() const {
  const QDBusReply<QDBusVariant> reply =
      QDBusConnection::sessionBus().call(isHostRegisteredCall(), QDBus::Block, 2000);
  return reply.isValid() && reply.value().variant().toBool();
}

// Goes through QDBusInterface, which learns properties from the watcher's introspection data, so
// the result can differ from the plain Get in hasStatusNotifierHost().
bool TrayHost::qtFindsStatusNotifierHost() const {
  QDBusInterface watcher(kWatcher, kWatcherPath, kWatcher, QDBusConnection::sessionBus());
  return watcher.isValid() && watcher.property("IsStatusNotifierHostRegistered").toBool();
}

bool TrayHost::nativeEventFilter(const QByteArray& type, void* message, qintptr*) {
  if (type != "xcb_generic_event_t") return false;
  const auto* event = static_cast<const xcb_generic_event_t*>(message);
  // The top bit marks events sent by another client and is masked off: a client message, 33,
  // arrives as 161 when sent.
  if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE) return false;
  const auto* client = static_cast<const xcb_client_message_event_t*>(message);
  // In a MANAGER message the second data word names the selection that got a new owner; other
  // screens' trays are ignored. The queued call lets listeners run after the filter has returned.
  if (client->type == managerAtom_ && client->format == 32 && client->data.data32[1] == trayAtom_)
    QMetaObject::invokeMethod(this, &TrayHost::changed, Qt::QueuedConnection);
  // False leaves the event to Qt, which handles it as usual.
  return false;
}
