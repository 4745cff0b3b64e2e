// A tiny stand-in for the engine, for the cases the real one never produces
// on demand: any exit status with any run record, an ejection that succeeds
// while the drive stays mounted, a "mark" that answers ok without recording
// a marker. For each action it finds in the state folder, where present:
// "plan-<action>.json", the run record it leaves in "status.json" ("PID"
// there becomes its own process id); "plan-<action>.out", its standard
// output; "plan-<action>.settings", which replaces "settings.json"; and
// "plan-<action>.exit", its exit status (0 without). It notes every call as
// "<action> <first option> <its value>" in "actions".
#pragma once

#include "model_fixture.h"

class StandInEngine {
 public:
  static inline const QString uuid = ModelFixture::driveUUID;

  ModelFixture f;
  QTemporaryDir resources;

  // A trusted drive with a recorded marker, mounted.
  StandInEngine() {
    const QString engine = resources.filePath("halvorn-engine");
    ModelFixture::write(engine, script);
    QFile::setPermissions(engine,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    f.resources = resources.path();
    settings({{{"uuid", uuid}, {"name", "Office"}, {"markerSHA256", "ab"}}});
    f.platform.volumes->volumes = {{f.drive, uuid}};
  }

  // Replaces "settings.json" with these drive entries.
  void settings(const QList<QJsonObject>& drives) const {
    ModelFixture::write(f.state + "/settings.json", settingsDocument(drives));
  }
  static QByteArray settingsDocument(const QList<QJsonObject>& drives) {
    QJsonArray array;
    for (const QJsonObject& drive : drives) array.append(drive);
    return QJsonDocument(QJsonObject{{"drives", array}}).toJson();
  }

  // What `action` does: its exit status, and the record it leaves ("" for
  // none) with its own pid or another process's (424242).
  void plan(const QString& action, int exit, const QString& status = {},
            bool matched = true) const {
    ModelFixture::write(f.state + "/plan-" + action + ".exit", QByteArray::number(exit));
    if (status.isEmpty()) return;
    QByteArray record = runRecord("20261216T100000Z-" + action, 100, status, {{"pid", 424242}});
    if (matched) record.replace("424242", "\"PID\"");
    ModelFixture::write(f.state + "/plan-" + action + ".json", record);
  }
  // The answer line `action` prints.
  void answer(const QString& action, const QJsonObject& answer) const {
    ModelFixture::write(f.state + "/plan-" + action + ".out",
                        QJsonDocument(answer).toJson(QJsonDocument::Compact) + "\n");
  }
  // The drive entries "settings.json" holds after `action`.
  void settingsAfter(const QString& action, const QList<QJsonObject>& drives) const {
    ModelFixture::write(f.state + "/plan-" + action + ".settings", settingsDocument(drives));
  }

  // The calls so far, without the drive list queries.
  QStringList actions() const {
    QStringList out;
    for (const QByteArray& line : lines(f.state + "/actions"))
      if (!line.startsWith("drives")) out.append(QString::fromUtf8(line).trimmed());
    return out;
  }
  // How many times the stand-in was called, drive list queries included.
  int calls() const { return int(lines(f.state + "/actions").size()); }
  // The decision log's messages, without their time stamps.
  QStringList decisions() const {
    QStringList out;
    for (const QByteArray& line : lines(f.state + "/ejection-decision.log"))
      out.append(QString::fromUtf8(line.mid(line.indexOf(' ') + 1)));
    return out;
  }

 private:
  static QList<QByteArray> lines(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    QList<QByteArray> out = file.readAll().split('\n');
    out.removeAll(QByteArray());
    return out;
  }

  static inline const char* script = R"sh(#!/bin/sh
action="$1"
case "$2" in --config) note="$1" ;; *) note="$1 $2 $3" ;; esac
while [ "$#" -gt 1 ]; do [ "$1" = "--state" ] && state="$2"; shift; done
plan="$state/plan-$action"
echo "$note" >> "$state/actions"
[ -f "$plan.json" ] && sed "s/\"PID\"/$$/" "$plan.json" > "$state/status.json"
[ -f "$plan.settings" ] && cp "$plan.settings" "$state/settings.json"
[ -f "$plan.out" ] && cat "$plan.out"
exit "$(cat "$plan.exit" 2>/dev/null || echo 0)"
)sh";
};
