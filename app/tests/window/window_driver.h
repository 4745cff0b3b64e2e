// WindowDriver: starts halvorn-backup-sim on the X server of $DISPLAY with the
// halvorn_probe plugin loaded, asks the probe where items are by the text
// they show, and clicks and types there through the X server with xdotool,
// as a user's mouse and keyboard would. Every wait is for a condition, with a
// deadline long enough for a loaded machine.
#pragma once

#include <QJsonObject>
#include <QList>
#include <QLocalSocket>
#include <QPoint>
#include <QProcess>
#include <QStringList>
#include <optional>

class WindowDriver {
 public:
  // An item as the probe reports it: its rectangle on the screen.
  struct Item {
    int x = 0, y = 0, w = 0, h = 0;
    bool enabled = false;
    QPoint center() const { return {x + w / 2, y + h / 2}; }
  };

  // A top-level window of the app as the probe reports it.
  struct Window {
    quint32 id = 0;  // the X window
    bool visible = false;
    bool active = false;
  };

  WindowDriver(const QProcessEnvironment& environment, const QStringList& arguments);
  ~WindowDriver();

  // Starts the app and connects to its probe; false when either fails.
  bool start();
  // Ends the app (SIGTERM, then SIGKILL after 10 s).
  void stop();
  // Waits until the app ends by itself; true when it exited with status 0.
  bool waitForExit(int milliseconds = 60000);
  // Whether the app is running; its process id.
  bool running() const { return process_.state() == QProcess::Running; }
  qint64 pid() const { return process_.processId(); }
  // The app's top-level window of that object name ("dashboard"); none when
  // the app has no such window or does not answer.
  std::optional<Window> window(const QString& name);
  // The folder of the screenshots, emptied when the first app of the test
  // process starts.
  QString shotFolder() const;
  // Saves the whole screen as "NN-name.png" in the shot folder.
  void shot(const QString& name);

  // The visible items showing `text` (or, for a widget, named `text`).
  QList<Item> find(const QString& text, const QString& key = QStringLiteral("text"));
  bool hasText(const QString& text) { return !find(text).isEmpty(); }
  // Whether an enabled item shows `text`.
  bool showsEnabled(const QString& text);
  // Waits until an item shows `text` / an enabled one does.
  bool waitForText(const QString& text, int milliseconds = 120000);
  bool waitForEnabled(const QString& text, int milliseconds = 120000);
  // Waits until an item shows a text that contains `part`.
  bool waitForTextContaining(const QString& part, int milliseconds = 120000);
  // Waits until no item shows `text` (a sheet has closed).
  bool waitForGone(const QString& text, int milliseconds = 120000);

  // Waits for an enabled item showing `text` that has stopped moving, and
  // clicks its centre.
  bool click(const QString& text);
  // Clicks `text` as click() does until an enabled item shows `then`,
  // clicking again when a click is lost (a list that a refresh redraws
  // between the press and the release). For clicks that choose, where a
  // second one is harmless.
  bool clickUntilEnabled(const QString& text, const QString& then);
  // Clicks the enabled item showing `text` on the same row as the item
  // showing `rowText`.
  bool clickInRowOf(const QString& text, const QString& rowText);
  // Of the items showing `text` below the item showing `headText`, the one
  // whose left edge is nearest to its own, as a card's button lies under
  // its title, not under another card's.
  std::optional<Item> inColumnOf(const QString& text, const QString& headText);
  // Clicks the enabled such item once it has stopped moving.
  bool clickInColumnOf(const QString& text, const QString& headText);
  // Presses keys on the window under the pointer ("ctrl+2", "Return").
  bool key(const QString& keys);
  // In the open file dialog, enters `path` and accepts it; true once the
  // dialog has closed.
  bool chooseInFileDialog(const QString& path);

 private:
  QJsonObject ask(const QJsonObject& request);
  // Logs `what` with every text the window shows, and saves a screenshot.
  void report(const QString& what);
  bool xdotool(const QStringList& arguments);
  bool clickAt(QPoint point);
  // Waits for an enabled item that `pick` chooses from the visible ones and
  // whose rectangle is the same on two looks in a row, a frame apart.
  template <typename Pick>
  bool waitForSteady(const Pick& pick, Item* found);

  QProcessEnvironment environment_;
  QStringList arguments_;
  QString socketPath_;
  QProcess process_;
  QLocalSocket socket_;
  // Numbers the screenshots of every app of the test process in order.
  static inline int shots_ = 0;
};
