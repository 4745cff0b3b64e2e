#include "states.h"

#include "backup_model.h"
#include "state_groups.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QThread>
#include <QTimeZone>

namespace {

// Every group's states.
std::map<QString, ShotState> build() {
  // The map sorts by name, so the order of these calls matters only if two groups use the same
  // name: the later one would then replace the earlier.
  Shots::StateTable s;
  Shots::addSetupDriveStates(s);
  Shots::addSetupSourceStates(s);
  Shots::addOverviewStates(s);
  Shots::addOverviewActionStates(s);
  Shots::addMenuStates(s);
  Shots::addPanelAndActivityStates(s);
  Shots::addSettingsStates(s);
  Shots::addDriveStates(s);
  Shots::addSourceStates(s);
  Shots::addPruneStates(s);
  Shots::addPointsStates(s);
  Shots::addRestoreStates(s);
  Shots::addDamageStates(s);
  Shots::addLongNameStates(s);
  Shots::addNamedStates(s);
  Shots::addEndedRunStates(s);
  Shots::addTwoDriveStates(s);
  return s;
}

}  // namespace

// The condition is tested before the deadline, so a result that arrives in the last round still
// counts. The short sleep keeps the loop from spinning when no events are pending.
bool waitUntil(const std::function<bool()>& done) {
  QDeadlineTimer deadline(30'000);
  while (!done()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(2);
  }
  return true;
}

bool settleEngine(const BackupModel& model, int held) {
  return waitUntil([&] { return model.engineInFlight() <= held; });
}

double shotTime() {
  return double(QDateTime(QDate(2026, 12, 16), QTime(15, 0), QTimeZone::utc()).toSecsSinceEpoch());
}

void ShotFixture::write(const QString& relative, const QByteArray& content) {
  const QString path = QDir(state).filePath(relative);
  QDir().mkpath(QFileInfo(path).path());
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
    qFatal("halvorn-shots: cannot write %s", qPrintable(path));
}

// Opening for writing truncates, so a second answer for the same action replaces the first. For
// "prune" with status 1 and no delay, prune.json gets the progress lines and then the result, one
// compact object per line, and prune.sh gets "status=1" and "delay=0".
void ShotFixture::answer(const QString& action, const QJsonObject& json, int status, int delay,
                         const QStringList& progress) {
  const QString base = QDir(resources).filePath(QStringLiteral("answers/") + action);
  QDir().mkpath(QFileInfo(base).path());
  QFile out(base + QStringLiteral(".json"));
  if (!out.open(QIODevice::WriteOnly)) qFatal("halvorn-shots: cannot write answers");
  for (const QString& text : progress)
    out.write(QJsonDocument(QJsonObject{{"progress", text}}).toJson(QJsonDocument::Compact) + '\n');
  out.write(QJsonDocument(json).toJson(QJsonDocument::Compact) + '\n');
  QFile meta(base + QStringLiteral(".sh"));
  if (!meta.open(QIODevice::WriteOnly)) qFatal("halvorn-shots: cannot write answers");
  meta.write(QStringLiteral("status=%1\ndelay=%2\n").arg(status).arg(delay).toUtf8());
}

void ShotFixture::errorLine(const QString& action, const QString& line) {
  QFile out(QDir(resources).filePath(QStringLiteral("answers/") + action + QStringLiteral(".err")));
  if (!out.open(QIODevice::WriteOnly)) qFatal("halvorn-shots: cannot write answers");
  out.write(line.toUtf8() + '\n');
}

void ShotFixture::finalRecord(const QString& action, QJsonObject record, int status) {
  // Must come first: answer() truncates the .sh file, and would erase the history line appended
  // below.
  answer(action, {{"ok", status == 0}}, status);
  record.insert("pid", "@PID@");
  QFile out(
      QDir(resources).filePath(QStringLiteral("answers/") + action + QStringLiteral(".record")));
  QFile meta(QDir(resources).filePath(QStringLiteral("answers/") + action + QStringLiteral(".sh")));
  if (!out.open(QIODevice::WriteOnly) || !meta.open(QIODevice::Append))
    qFatal("halvorn-shots: cannot write answers");
  out.write(QJsonDocument(record).toJson(QJsonDocument::Compact) + '\n');
  meta.write("history=history/" + record["runID"].toString().toUtf8() + ".json\n");
}

void ShotFixture::runRecord(const QJsonObject& record, bool current, bool history) {
  const QByteArray text = QJsonDocument(record).toJson(QJsonDocument::Compact);
  if (current) write(QStringLiteral("status.json"), text);
  if (history)
    write(QStringLiteral("history/") + record["runID"].toString() + QStringLiteral(".json"), text);
}

// One object per line; an empty array still creates the log, with nothing in it.
void ShotFixture::events(const QString& runID, const QJsonArray& events) {
  QByteArray lines;
  for (const QJsonValue& e : events)
    lines += QJsonDocument(e.toObject()).toJson(QJsonDocument::Compact) + '\n';
  write(QStringLiteral("logs/") + runID + QStringLiteral(".jsonl"), lines);
}

const std::map<QString, ShotState>& shotStates() {
  static const std::map<QString, ShotState> all = build();
  return all;
}
