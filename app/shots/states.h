// The model states that halvorn-shots renders: each names a view (the main
// window's root view at a section, the whole window with its menu bar, or
// the panel) and fills a fixture folder
// (state folder, history, event log, user defaults) and the answers of a
// stand-in engine, so that the real BackupModel shows exactly that state.
// The stand-in answers "drives" with rows the simulated engine cannot make
// (sizes unknown, more free space than total) and can hold "run" or "eject"
// open, which starts and ejections need to be seen in progress, and can end
// a run with its final record, as the engine does, for the model to follow.
// The states are added by group (state_groups.h), made with the fixture
// builders they share (fixtures.h, points_drive.h).
#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>

class BackupModel;
class QQuickItem;
struct TestPlatform;

struct ShotState {
  // "window", "minimum" (the window at its smallest, 960 by 660), "menu"
  // (the main window itself, menu bar included, at the section's default) or
  // "panel"
  QString view = QStringLiteral("window");
  QString section = QStringLiteral("overview");
  // Writes the fixture's files; `folder` is its root, `state` the state folder.
  std::function<void(struct ShotFixture&)> prepare;
  // After the view is shown: calls on the model or the view, before the picture.
  std::function<void(BackupModel&, QQuickItem* root)> act;
  // Engine actions the state keeps running while it is pictured (a backup
  // starting, an ejection, a drive change or a points query in progress):
  // the wait before the picture ends when no others are in flight.
  int held = 0;
};

struct ShotFixture {
  QString root;       // a temporary folder
  QString state;      // the state folder
  QString resources;  // holds the stand-in engine
  TestPlatform* platform = nullptr;

  // The stand-in engine's answer to an action: the JSON line, the exit
  // status and seconds to wait first; `progress` texts are progress lines
  // before it. An action named "<action>-<value>" answers that action when
  // its first option has that value.
  void answer(const QString& action, const QJsonObject& json, int status = 0, int delay = 0,
              const QStringList& progress = {});
  // The last line the stand-in writes on standard error for `action`.
  void errorLine(const QString& action, const QString& line);
  // The stand-in, asked for `action`, ends with the exit status `status`
  // after writing `record` as its final run record ("status.json" and its
  // copy in "history"), with its own process id, as the engine ends a run.
  void finalRecord(const QString& action, QJsonObject record, int status);
  void write(const QString& relative, const QByteArray& content);
  void runRecord(const QJsonObject& record, bool current, bool history);
  void events(const QString& runID, const QJsonArray& events);

  // The fixture of the state being rendered, for its `act`.
  static inline ShotFixture* current = nullptr;
};

// Processes events until `done` holds; false when it still does not after
// 30 seconds (a stand-in answer that never came, a restore that never ended).
bool waitUntil(const std::function<bool()>& done);

// Waits until `model` has at most `held` engine actions in flight, each
// ended one's completion run (waitUntil).
bool settleEngine(const BackupModel& model, int held = 0);

// Every state by name.
const std::map<QString, ShotState>& shotStates();

// The fixed time of every shot (seconds since 1970), so texts do not drift.
double shotTime();
