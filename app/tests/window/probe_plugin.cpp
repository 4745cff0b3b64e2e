// halvorn_probe: a Qt generic plugin that the window tests load into the
// unchanged app (QT_PLUGIN_PATH names the folder holding generic/, and
// QT_QPA_GENERIC_PLUGINS=halvorn_probe). It never sends input: the test
// clicks and types through the X server. With HALVORN_PROBE_SOCKET=PATH it
// answers one JSON request per line on a local socket at PATH, one compact
// JSON answer line each:
//   {"op": "find", "text": T}  the visible items whose text (or a text field's
//       placeholder) is T, in every window: {"items": [{"x", "y", "w", "h"
//       (screen pixels), "enabled", "checked", "kind"}]}
//   {"op": "find", "name": N}  the same, for the items named N (object name)
//   {"op": "texts"}            every visible text, in tree order
//   {"op": "windows"}          every top-level window: {"windows": [{"name"
//       (object name), "title", "id" (the native window), "visible",
//       "active"}]}
//   {"op": "frames"}           once every shown Qt Quick window has drawn a
//       frame after the request: {"ok": true}
//   {"op": "shot", "path": P}  the whole screen saved as PNG at P
#include <QAbstractButton>
#include <QApplication>
#include <QEventLoop>
#include <QGenericPlugin>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QLocalServer>
#include <QLocalSocket>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QSet>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace {

bool visibleInScene(const QQuickItem* item) {
  for (const QQuickItem* i = item; i; i = i->parentItem())
    if (!i->isVisible() || i->opacity() <= 0.0) return false;
  return item->width() > 0 && item->height() > 0;
}

bool effectivelyEnabled(const QQuickItem* item) {
  for (const QQuickItem* i = item; i; i = i->parentItem())
    if (!i->isEnabled()) return false;
  return true;
}

// The text an item shows: its "text" property, or a field's placeholder while
// it is empty.
QString shownText(const QObject* o) {
  const QString text = o->property("text").toString();
  if (!text.isEmpty()) return text;
  return o->property("placeholderText").toString();
}

QJsonObject rect(const QRect& r) {
  return {{"x", r.x()}, {"y", r.y()}, {"w", r.width()}, {"h", r.height()}};
}

template <typename Visit>
void eachQuickItem(QQuickItem* item, const Visit& visit) {
  visit(item);
  for (QQuickItem* child : item->childItems()) eachQuickItem(child, visit);
}

// Every visible item and widget of every window, in tree order, with the
// text it shows, its object name and its rectangle on the screen.
template <typename Visit>
void eachShown(const Visit& visit) {
  for (QWindow* window : QGuiApplication::topLevelWindows()) {
    auto* quick = qobject_cast<QQuickWindow*>(window);
    if (!quick || !quick->isVisible()) continue;
    eachQuickItem(quick->contentItem(), [&](QQuickItem* item) {
      if (!visibleInScene(item)) return;
      const QRectF scene = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
      const QRect screen(quick->mapToGlobal(scene.topLeft().toPoint()), scene.size().toSize());
      QJsonObject o = rect(screen);
      o["enabled"] = effectivelyEnabled(item);
      o["checked"] = item->property("checked").toBool();
      o["kind"] = QString::fromLatin1(item->metaObject()->className());
      visit(shownText(item), item->objectName(), o);
    });
  }
  for (QWidget* widget : QApplication::allWidgets()) {
    if (!widget->isVisible()) continue;
    QString text;
    if (auto* b = qobject_cast<QAbstractButton*>(widget))
      text = b->text().remove('&');
    else if (auto* l = qobject_cast<QLabel*>(widget))
      text = l->text().remove('&');
    else if (auto* e = qobject_cast<QLineEdit*>(widget))
      text = e->text().isEmpty() ? e->placeholderText() : e->text();
    QJsonObject o = rect(QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size()));
    o["enabled"] = widget->isEnabled();
    o["checked"] = false;
    o["kind"] = QString::fromLatin1(widget->metaObject()->className());
    visit(text, widget->objectName(), o);
  }
}

// Waits, at most 5 s, until every shown Qt Quick window has drawn a frame
// after this call, so that a screenshot or a look shows the scene as it
// stands now.
void waitForFreshFrames() {
  QEventLoop loop;
  QSet<QQuickWindow*> waiting;
  for (QWindow* window : QGuiApplication::topLevelWindows())
    if (auto* quick = qobject_cast<QQuickWindow*>(window); quick && quick->isExposed())
      waiting.insert(quick);
  if (waiting.isEmpty()) return;
  for (QQuickWindow* quick : QSet(waiting)) {
    // The render thread swaps the frame; the loop hears of it afterwards.
    QObject::connect(
        quick, &QQuickWindow::frameSwapped, &loop,
        [&loop, &waiting, quick] {
          waiting.remove(quick);
          if (waiting.isEmpty()) loop.quit();
        },
        Qt::QueuedConnection);
    quick->update();
  }
  QTimer::singleShot(5000, &loop, &QEventLoop::quit);
  loop.exec();
}

QJsonObject answer(const QJsonObject& request) {
  const QString op = request["op"].toString();
  if (op == QLatin1String("find")) {
    const bool byName = request.contains("name");
    const QString wanted = request[byName ? "name" : "text"].toString();
    QJsonArray items;
    eachShown([&](const QString& text, const QString& name, const QJsonObject& item) {
      if ((byName ? name : text) == wanted) items.append(item);
    });
    return {{"items", items}};
  }
  if (op == QLatin1String("texts")) {
    QJsonArray texts;
    eachShown([&](const QString& text, const QString&, const QJsonObject&) {
      if (!text.isEmpty()) texts.append(text);
    });
    return {{"texts", texts}};
  }
  if (op == QLatin1String("windows")) {
    QJsonArray windows;
    for (QWindow* window : QGuiApplication::topLevelWindows())
      windows.append(QJsonObject{{"name", window->objectName()},
                                 {"title", window->title()},
                                 {"id", QString::number(window->winId())},
                                 {"visible", window->isVisible()},
                                 {"active", window->isActive()}});
    return {{"windows", windows}};
  }
  if (op == QLatin1String("frames")) {
    waitForFreshFrames();
    return {{"ok", true}};
  }
  if (op == QLatin1String("shot")) {
    waitForFreshFrames();
    QScreen* screen = QGuiApplication::primaryScreen();
    const bool saved = screen && screen->grabWindow(0).save(request["path"].toString(), "PNG");
    return {{"ok", saved}};
  }
  return {{"error", "unknown op"}};
}

class Probe : public QObject {
 public:
  Probe() {
    const QString socket = qEnvironmentVariable("HALVORN_PROBE_SOCKET");
    if (!socket.isEmpty()) serve(socket);
  }

 private:
  void serve(const QString& path) {
    auto* server = new QLocalServer(this);
    QLocalServer::removeServer(path);
    if (!server->listen(path)) qWarning("halvorn_probe: cannot listen on %s", qPrintable(path));
    connect(server, &QLocalServer::newConnection, this, [server] {
      while (QLocalSocket* client = server->nextPendingConnection()) {
        connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
        connect(client, &QLocalSocket::readyRead, client, [client] {
          while (client->canReadLine()) {
            const QJsonObject request = QJsonDocument::fromJson(client->readLine()).object();
            client->write(QJsonDocument(answer(request)).toJson(QJsonDocument::Compact) + "\n");
          }
        });
      }
    });
  }
};

}  // namespace

class ProbePlugin : public QGenericPlugin {
  Q_OBJECT
  Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "probe.json")

 public:
  QObject* create(const QString& key, const QString&) override {
    return key.compare(QLatin1String("halvorn_probe"), Qt::CaseInsensitive) == 0 ? new Probe
                                                                                 : nullptr;
  }
};

#include "probe_plugin.moc"
