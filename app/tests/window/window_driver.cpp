/*
 * Runs the app as a child process and tests it from outside: JSON requests over a local socket
 * tell where items are, and xdotool sends the mouse and keyboard input to the X server. The socket
 * must be connected by start() before a question gets a real answer; without it every request
 * yields an empty object. A click goes through three stages: find the matching items, wait until
 * the chosen one keeps its rectangle, then press at its centre in screen coordinates. Waits poll a
 * condition, and most that time out log the visible texts and save a screenshot.
 */
#include "window_driver.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include <algorithm>
#include <cstdlib>

namespace {

constexpr int stepTimeout = 120000;

// A field missing from the reply reads as 0 or false, so an incomplete item counts as disabled.
WindowDriver::Item itemOf(const QJsonObject& o) {
  return {o["x"].toInt(), o["y"].toInt(), o["w"].toInt(), o["h"].toInt(), o["enabled"].toBool()};
}

// Leaves `enabled` out, since only position and size tell whether an item still moves.
bool sameRectangle(const WindowDriver::Item& a, const WindowDriver::Item& b) {
  return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h;
}

}  // namespace

// The path holds the test process's id, so test processes running side by side do not meet.
// Drivers within one process share the path, which is why stop() removes the file.
WindowDriver::WindowDriver(const QProcessEnvironment& environment, const QStringList& arguments)
    : environment_(environment),
      arguments_(arguments),
      socketPath_(
          QDir::tempPath() +
          QStringLiteral("/halvorn-probe-%1.sock").arg(QCoreApplication::applicationPid())) {}

WindowDriver::~WindowDriver() {
  stop();
}

QString WindowDriver::shotFolder() const {
  return QStringLiteral(HALVORN_E2E_SHOTS);
}

bool WindowDriver::start() {
  // Emptied once per test process, so an app started later adds its
  // screenshots after those of the earlier ones.
  static bool emptied = false;
  if (!emptied) {
    QDir(shotFolder()).removeRecursively();
    emptied = true;
  }
  QDir().mkpath(shotFolder());
  // Works on a copy, so environment_ stays as the caller gave it; the values set here win over the
  // caller's.
  QProcessEnvironment env = environment_;
  env.insert("QT_QPA_PLATFORM", "xcb");
  env.insert("QT_QUICK_CONTROLS_STYLE", "Basic");
  env.insert("HALVORN_APPEARANCE", "light");
  env.insert("QT_PLUGIN_PATH", QStringLiteral(HALVORN_PROBE_PLUGINS));
  env.insert("QT_QPA_GENERIC_PLUGINS", "halvorn_probe");
  env.insert("HALVORN_PROBE_SOCKET", socketPath_);
  process_.setProcessEnvironment(env);
  process_.setProcessChannelMode(QProcess::ForwardedChannels);
  process_.start(QStringLiteral(HALVORN_APP_SIM_DIR) + "/halvorn-backup-sim", arguments_);
  if (!process_.waitForStarted(30000)) return false;
  // The wait also ends when the process is no longer running, so an app that dies early does not
  // use up the whole deadline. The socket's state afterwards tells that case from a connection.
  return QTest::qWaitFor(
             [this] {
               if (process_.state() != QProcess::Running) return true;
               socket_.connectToServer(socketPath_);
               return socket_.waitForConnected(1000);
             },
             stepTimeout) &&
         socket_.state() == QLocalSocket::ConnectedState;
}

// May run again after an earlier stop() or after the app ended by itself, as the destructor does;
// then only the socket and its file are left to clear.
void WindowDriver::stop() {
  socket_.abort();
  if (process_.state() != QProcess::NotRunning) {
    process_.terminate();
    if (!process_.waitForFinished(10000)) {
      process_.kill();
      process_.waitForFinished(10000);
    }
  }
  // The app ends on the signal without closing its probe's socket.
  QFile::remove(socketPath_);
}

bool WindowDriver::waitForExit(int milliseconds) {
  const bool ended =
      process_.state() == QProcess::NotRunning || process_.waitForFinished(milliseconds);
  if (!ended) {
    report("the app did not end");
    return false;
  }
  // Dropped only after the failure branch, because report() still needs the probe to list the
  // texts.
  socket_.abort();
  return process_.exitStatus() == QProcess::NormalExit && process_.exitCode() == 0;
}

// One request and one reply at a time, each a single line. Compact JSON holds no raw line break,
// so the newline marks the end of a message.
QJsonObject WindowDriver::ask(const QJsonObject& request) {
  if (socket_.state() != QLocalSocket::ConnectedState) return {};
  socket_.write(QJsonDocument(request).toJson(QJsonDocument::Compact) + "\n");
  socket_.flush();
  // A reply can arrive in pieces, so reading waits for a whole line. The 30 s apply to each wait
  // for more data, not to the whole reply.
  while (!socket_.canReadLine())
    if (!socket_.waitForReadyRead(30000)) return {};
  return QJsonDocument::fromJson(socket_.readLine()).object();
}

std::optional<WindowDriver::Window> WindowDriver::window(const QString& name) {
  for (const QJsonValue v : ask({{"op", "windows"}})["windows"].toArray()) {
    const QJsonObject o = v.toObject();
    if (o["name"].toString() == name)
      return Window{o["id"].toString().toUInt(), o["visible"].toBool(), o["active"].toBool()};
  }
  return std::nullopt;
}

// The first shot of the process, if named "file-dialog", becomes "01-file-dialog.png". A shot that
// fails logs a warning, keeps its number used up and does not fail the caller.
void WindowDriver::shot(const QString& name) {
  const QString path =
      QStringLiteral("%1/%2-%3.png").arg(shotFolder()).arg(++shots_, 2, 10, QChar('0')).arg(name);
  if (!ask({{"op", "shot"}, {"path", path}})["ok"].toBool())
    qWarning("no screenshot %s", qPrintable(path));
}

// `key` becomes the name of the request's field, so the same call searches by shown text or by
// object name.
QList<WindowDriver::Item> WindowDriver::find(const QString& text, const QString& key) {
  QList<Item> items;
  for (const QJsonValue v : ask({{"op", "find"}, {key, text}})["items"].toArray())
    items << itemOf(v.toObject());
  return items;
}

void WindowDriver::report(const QString& what) {
  qWarning().noquote() << what << "; the window shows:"
                       << ask({{"op", "texts"}})["texts"].toVariant().toStringList().join(" | ");
  shot("missing");
}

bool WindowDriver::waitForText(const QString& text, int milliseconds) {
  if (QTest::qWaitFor([&] { return hasText(text); }, milliseconds)) return true;
  report("no item shows " + text);
  return false;
}

bool WindowDriver::waitForTextContaining(const QString& part, int milliseconds) {
  const auto shown = [&] {
    const QStringList texts = ask({{"op", "texts"}})["texts"].toVariant().toStringList();
    return std::any_of(texts.begin(), texts.end(),
                       [&](const QString& text) { return text.contains(part); });
  };
  if (QTest::qWaitFor(shown, milliseconds)) return true;
  report("no item shows a text with " + part);
  return false;
}

bool WindowDriver::showsEnabled(const QString& text) {
  for (const Item& item : find(text))
    if (item.enabled) return true;
  return false;
}

bool WindowDriver::waitForEnabled(const QString& text, int milliseconds) {
  if (QTest::qWaitFor([&] { return showsEnabled(text); }, milliseconds)) return true;
  report("no enabled item shows " + text);
  return false;
}

bool WindowDriver::waitForGone(const QString& text, int milliseconds) {
  if (QTest::qWaitFor([&] { return !hasText(text); }, milliseconds)) return true;
  report("still shown: " + text);
  return false;
}

// The first look can never succeed, as there is nothing to compare with. With x at 10, 14 and 14
// on three looks, the third one ends the wait. A look that finds nothing clears `last`, so the
// item must then be seen twice again. `found` is written only on success.
template <typename Pick>
bool WindowDriver::waitForSteady(const Pick& pick, Item* found) {
  std::optional<Item> last;
  // Each look follows a newly drawn frame, so an item that an animation or a
  // layout still moves shows another rectangle on the next look.
  const bool steady = QTest::qWaitFor(
      [&] {
        ask({{"op", "frames"}});
        const std::optional<Item> now = pick();
        const bool same = now && last && sameRectangle(*now, *last);
        last = now;
        return same;
      },
      stepTimeout);
  if (steady) *found = *last;
  return steady;
}

bool WindowDriver::click(const QString& text) {
  Item item;
  if (!waitForEnabled(text)) return false;
  if (!waitForSteady(
          [&] {
            for (const Item& i : find(text))
              if (i.enabled) return std::optional<Item>(i);
            return std::optional<Item>();
          },
          &item))
    return false;
  return clickAt(item.center());
}

// Clicks at least once, even if `then` is already enabled. Each click gets 5 s to show its effect
// before the next one.
bool WindowDriver::clickUntilEnabled(const QString& text, const QString& then) {
  const bool done = QTest::qWaitFor(
      [&] { return click(text) && QTest::qWaitFor([&] { return showsEnabled(then); }, 5000); },
      120000);
  if (!done) report("no enabled item shows " + then + " after clicking " + text);
  return done;
}

bool WindowDriver::clickInRowOf(const QString& text, const QString& rowText) {
  Item item;
  const bool found = waitForSteady(
      [&] {
        // Same row means that the centres' heights differ by less than the taller item's height. A
        // 30 high button centred at 115 matches a 20 high label centred at 120 (5 < 30), but not
        // one centred at 160 (45).
        for (const Item& row : find(rowText))
          for (const Item& i : find(text))
            if (i.enabled && std::abs(i.center().y() - row.center().y()) < qMax(i.h, row.h))
              return std::optional<Item>(i);
        return std::optional<Item>();
      },
      &item);
  if (!found) report("no enabled " + text + " beside " + rowText);
  if (!found) return false;
  return clickAt(item.center());
}

std::optional<WindowDriver::Item> WindowDriver::inColumnOf(const QString& text,
                                                           const QString& headText) {
  std::optional<Item> nearest;
  int distance = 0;
  for (const Item& head : find(headText))
    for (const Item& i : find(text)) {
      const int across = std::abs(i.x - head.x);
      // Only items starting at or below the heading's bottom edge count. For a heading at x 20, a
      // button at 24 (4 away) beats one at 320 (300 away); on a tie the first found stays.
      if (i.y >= head.y + head.h && (!nearest || across < distance)) {
        nearest = i;
        distance = across;
      }
    }
  return nearest;
}

bool WindowDriver::clickInColumnOf(const QString& text, const QString& headText) {
  Item item;
  const bool found = waitForSteady(
      [&] {
        const std::optional<Item> i = inColumnOf(text, headText);
        // A disabled nearest item counts as none yet, so the wait goes on instead of clicking
        // another card's button.
        return i && i->enabled ? i : std::optional<Item>();
      },
      &item);
  if (!found) report("no enabled " + text + " under " + headText);
  if (!found) return false;
  return clickAt(item.center());
}

bool WindowDriver::clickAt(QPoint point) {
  return xdotool(
      {"mousemove", QString::number(point.x()), QString::number(point.y()), "click", "1"});
}

bool WindowDriver::key(const QString& keys) {
  return xdotool({"key", "--clearmodifiers", keys});
}

bool WindowDriver::chooseInFileDialog(const QString& path) {
  // The dialog's file name field, found by its object name.
  Item field;
  const bool open = waitForSteady(
      [&] {
        const QList<Item> fields = find(QStringLiteral("fileNameEdit"), QStringLiteral("name"));
        return fields.isEmpty() ? std::optional<Item>() : std::optional<Item>(fields.first());
      },
      &field);
  if (!open) {
    report("no file dialog");
    return false;
  }
  shot("file-dialog");
  // Ctrl+A selects what the field already holds, so the typed path replaces it. The "--" ends the
  // options, so a path starting with a dash is still typed as text.
  if (!clickAt(field.center()) || !xdotool({"key", "ctrl+a"}) ||
      !xdotool({"type", "--delay", "20", "--", path}))
    return false;
  // Return first closes the completion list when one is open, then accepts.
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (!xdotool({"key", "Return"})) return false;
    if (QTest::qWaitFor(
            [&] { return find(QStringLiteral("fileNameEdit"), QStringLiteral("name")).isEmpty(); },
            5000))
      return true;
  }
  report("the file dialog stays open");
  return false;
}

// False also when xdotool cannot be started or runs longer than 30 s.
bool WindowDriver::xdotool(const QStringList& arguments) {
  QProcess p;
  p.setProcessChannelMode(QProcess::ForwardedChannels);
  p.start(QStringLiteral("xdotool"), arguments);
  return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}
