/*
 * Builds the data a shot state is rendered against and holds small helpers that work on a shown
 * page. Times are counted back from shotTime(), which makeModel also gives the model's clock, so
 * ages in the pictures stay fixed. Functions such as record() and drive() only build JSON, while
 * useDrives(), points(), history() and running() put it into the ShotFixture. Those calls belong
 * in a state's prepare step, which runs before the model is made; pump() and pageOf() serve the
 * act step, once the scene is loaded.
 */
#include "fixtures.h"

#include "testing/test_platform.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QQuickItem>
#include <QThread>
#include <QTimeZone>

namespace Shots {

double at(double hoursBefore) {
  return shotTime() - hoursBefore * 3600;
}

// The fraction of a second is cut off, and T and Z are quoted so that the format takes them as
// plain letters. The same hour and tail give the same id again.
QString runID(double hoursBefore, const char* tail) {
  return QDateTime::fromSecsSinceEpoch(qint64(at(hoursBefore)), QTimeZone::utc())
             .toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'-")) +
         QLatin1String(tail);
}

QJsonObject record(const QString& id, double started, const QString& status, QJsonObject extra) {
  QJsonObject o{{"runID", id},     {"started", started}, {"status", status},
                {"stage", "Done"}, {"detail", ""},       {"components", QJsonObject{}},
                {"pid", 1},        {"canCancel", false}};
  // insert() replaces a key that is already there, so `extra` wins over the defaults above, as
  // when running() sets its own pid and stage.
  for (auto it = extra.begin(); it != extra.end(); ++it) o.insert(it.key(), it.value());
  return o;
}

QJsonObject drive(const QString& uuid, const QString& name, const QString& role, bool connected,
                  std::optional<qint64> total, std::optional<qint64> free,
                  std::optional<double> created, bool eligible) {
  QJsonObject o{{"uuid", uuid},
                {"name", name},
                {"volumeName", name},
                {"role", role},
                {"trusted", true},
                {"connected", connected},
                {"eligible", connected && eligible},
                {"problems", QJsonArray{}},
                {"marked", true}};
  if (connected) o.insert("mount", "/media/" + name);
  if (total) o.insert("total", double(*total));
  if (free) o.insert("free", double(*free));
  // The library key is present either way, null when there is no backup yet, whereas an unknown
  // total or free leaves its key out.
  o.insert("library",
           created ? QJsonValue(QJsonObject{{"runID", "x"}, {"created", *created}}) : QJsonValue());
  if (connected) o.insert("markerOK", true);
  return o;
}

// The three places must agree on uuid and mount, so they are filled from the same rows. Volumes
// are appended, not replaced: a second call keeps the mounts of the first.
void useDrives(ShotFixture& f, const QJsonArray& rows) {
  f.answer("drives", {{"ok", true}, {"drives", rows}});
  QJsonArray trusted;
  for (const QJsonValue& value : rows) {
    const QJsonObject row = value.toObject();
    // A candidate() row fails this test but passes the next: it is mounted, yet stays out of the
    // settings.
    if (row["trusted"].toBool())
      trusted.append(QJsonObject{{"uuid", row["uuid"]},
                                 {"name", row["name"]},
                                 {"role", row["role"]},
                                 {"markerSHA256", QString(64, 'a')}});
    if (row["connected"].toBool())
      f.platform->volumes->volumes.append({row["mount"].toString(), row["uuid"].toString()});
  }
  f.write("settings.json",
          QJsonDocument(QJsonObject{{"drives", trusted}}).toJson(QJsonDocument::Compact));
}

QJsonObject candidate(const QString& uuid, const QString& name, qint64 total,
                      const QStringList& problems) {
  return {{"uuid", uuid},
          {"name", name},
          {"volumeName", name},
          {"role", "additional"},
          {"trusted", false},
          {"connected", true},
          {"eligible", problems.isEmpty()},
          {"problems", QJsonArray::fromStringList(problems)},
          {"mount", "/media/" + name},
          {"total", double(total)},
          {"free", double(total)},
          {"library", QJsonValue()},
          {"marked", false}};
}

void points(ShotFixture& f, int count) {
  QJsonArray rows;
  // Counts down so that the oldest point comes first: a count of 3 gives ages of 48, 24 and 0
  // hours, with tails from 0000000003 to 0000000001. The last row is the current one, and its id
  // is read below, so `count` must be at least 1.
  for (int i = count; i >= 1; --i)
    rows.append(QJsonObject{{"id", runID(24.0 * (i - 1), qPrintable(QStringLiteral("%1").arg(
                                                             i, 10, 10, QLatin1Char('0'))))},
                            {"created", at(24.0 * (i - 1))},
                            {"current", i == 1},
                            {"stored", double((i == 1 ? 410 : 60) * kGB)},
                            {"manifest", true}});
  f.answer("points", {{"ok", true},
                      {"points", rows},
                      {"current", rows.last().toObject()["id"]},
                      {"total", double(2000 * kGB)},
                      {"free", double(1240 * kGB)},
                      {"latestStored", double(410 * kGB)},
                      {"drive", "Office"},
                      {"warnings", QJsonArray{}}});
}

void history(ShotFixture& f, std::optional<double> testDays) {
  const QString backup = runID(2, "b1c2d3e4f5");
  // The first flag goes to just one of the two records: to this backup when there is no test,
  // otherwise to the test, even if that is the older run.
  f.runRecord(record(backup, at(2), "completed", {{"finished", at(1.9)}}), !testDays, true);
  if (testDays) {
    const QString test = runID(*testDays * 24, "a1b2c3d4e5");
    f.runRecord(
        record(test, at(*testDays * 24), "verified", {{"finished", at(*testDays * 24 - 0.1)}}),
        true, true);
  }
}

QJsonArray officeOnly() {
  // The library's time is that of the backup in history(), and the sizes are those points()
  // reports, so the pages agree with each other.
  return {drive(kOffice, "Office", "primary", true, 2000 * kGB, 1240 * kGB, at(2))};
}

void useOffice(ShotFixture& f) {
  useDrives(f, officeOnly());
}

void running(ShotFixture& f, bool saving, int eventCount) {
  const QString id = runID(0.052, "c0ffee1234");
  const QJsonObject components =
      saving ? QJsonObject{{"Documents", "unchanged"}, {"Photos", "staged"}, {"Projects", "staged"}}
             : QJsonObject{{"Documents", "unchanged"}};
  // makeModel lists kEnginePid as a live process, which keeps this run from being taken for an
  // interrupted one as in endedRun().
  f.runRecord(
      record(id, at(0.052), "running",
             {{"pid", kEnginePid},
              {"canCancel", !saving},
              {"components", components},
              {"order", QJsonArray{"Documents", "Photos", "Projects"}},
              {"stage", saving ? "Writing verified Photos to USB" : "Photos"},
              {"detail",
               saving ? "" : "Copy: 412.0 / 1024.0 MB processed; 412.0 MB written; 40 seconds"}}),
      true, false);
  QJsonArray events;
  const QStringList stages = {
      "Checking approved drive", "Documents", "Documents", "Photos", "Photos", "Photos"};
  // Events lie 4 seconds apart. With the default count of 6 the last has i = 5 and reads 360.0 of
  // 1024.0 MB after 35 seconds; indexes past the list stay on Photos.
  for (int i = 0; i < eventCount; ++i) {
    const QString stage = i < stages.size() ? stages[i] : QStringLiteral("Photos");
    const QString detail =
        i == 2 ? QStringLiteral("unchanged")
        : stage == QLatin1String("Photos")
            ? QStringLiteral("Copy: %1.0 / 1024.0 MB processed; %1.0 MB written; %2 seconds")
                  .arg(100 + i * 52)
                  .arg(10 + i * 5)
            : QStringLiteral("Office");
    events.append(QJsonObject{{"time", at(0.052) + i * 4}, {"stage", stage}, {"detail", detail}});
  }
  if (saving)
    for (const char* stage : {"Photos", "Projects", "Writing verified Photos to USB"})
      events.append(QJsonObject{{"time", at(0.01)},
                                {"stage", stage},
                                {"detail", QString(stage).startsWith("Writing") ? "" : "staged"}});
  f.events(id, events);
}

void file(const QString& path, qint64 size, const QByteArray& content) {
  QDir().mkpath(QFileInfo(path).path());
  QFile out(path);
  // Growing the file by resize() gives it its full size without writing that many bytes. The
  // larger of the two lengths is taken so that a small `size` never cuts off the content.
  if (!out.open(QIODevice::WriteOnly) || out.write(content) != content.size() ||
      !out.resize(std::max<qint64>(size, content.size())))
    qFatal("halvorn-shots: cannot write %s", qPrintable(path));
}

void pump(int milliseconds) {
  QElapsedTimer timer;
  timer.start();
  // The sleep keeps the wait from using a full core. The time is checked only between rounds, so
  // the call can last a little longer than asked, and 0 handles no events at all.
  while (timer.elapsed() < milliseconds) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(10);
  }
}

// Gives null when the root has no such property or it holds no item, so callers test the result
// before they use it.
QQuickItem* pageOf(QQuickItem* root) {
  return root->property("page").value<QQuickItem*>();
}

}  // namespace Shots
