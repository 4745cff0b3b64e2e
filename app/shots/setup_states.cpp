/*
 * Fills the state table with pictures of the assistant shown on a first start, from the welcome to
 * the last step. The prepare functions list the drives, remove the settings file and, for the
 * later steps, write a "sources" answer. The act functions go through one helper that finds the
 * assistant, sets its step number and then runs an optional extra action on it. Some of these
 * actions go through the assistant's own methods, while others set a message or property directly
 * to picture a result without running the engine action behind it.
 */
#include "state_groups.h"

#include "backup_model.h"
#include "drive_row.h"
#include "fixtures.h"
#include "setup_rules.h"
#include "testing/test_platform.h"

#include <QDir>
#include <QFile>
#include <QQuickItem>

namespace Shots {

namespace {

// A first start: the engine lists `rows`, and no settings file exists when
// the model starts, so the window shows the assistant.
void firstStart(ShotFixture& f, const QJsonArray& rows) {
  // The removal comes last, so no settings file left by the fixture setup can survive it. A file
  // that does not exist is fine too, as the result of remove() is not used.
  useDrives(f, rows);
  QFile::remove(QDir(f.state).filePath("settings.json"));
}

// The assistant on `step`, after calling `then` on it.
std::function<void(BackupModel&, QQuickItem*)> setupAt(
    int step, std::function<void(BackupModel&, QQuickItem*)> then = {}) {
  // Captures `step` and `then` by value because the table calls this after the adding function has
  // returned. Without an assistant in the root it does nothing, and the picture shows the window
  // as it stands.
  return [=](BackupModel& model, QQuickItem* root) {
    QQuickItem* setup = root->property("setup").value<QQuickItem*>();
    if (!setup) return;
    setup->setProperty("step", step);
    // Events are pumped between the step change and `then`, so that `then` acts on an assistant
    // that has had time to show the step.
    pump(200);
    if (then) then(model, setup);
  };
}

// Chooses the candidate `uuid` in the assistant.
void chooseIn(BackupModel& model, QQuickItem* setup, const QString& uuid) {
  // Passes the model's own row, not just the uuid, and wraps it in a QVariant, the type that
  // untyped QML function parameters have when called from C++. A uuid the model does not list
  // calls nothing, so the choice depends on the drives answer having been read.
  for (const DriveRow& drive : model.drives())
    if (drive.uuid == uuid)
      QMetaObject::invokeMethod(setup, "choose", Q_ARG(QVariant, QVariant::fromValue(drive)));
}

}  // namespace

// The assistant on its first steps: welcome and the drive.
void addSetupDriveStates(StateTable& s) {
  const QString kArchive = QStringLiteral("9A8B7C6D-5E4F-4321-8765-0FEDCBA98765");
  // The first candidate has no problems and the second has two, so one array serves both the
  // eligible and the ineligible pictures. The lambdas below copy it, as it ends with this
  // function.
  const QJsonArray twoCandidates{
      candidate(kArchive, "Archive", 4000 * kGB),
      candidate(
          kTravel, "Scratch", 256 * kGB,
          {"not encrypted (format it as an encrypted volume, for example LUKS)", "read-only"})};

  // With no act function the assistant stays on the step it opens with; setup-drive-none uses the
  // same empty drive list and moves to step 1.
  s["setup-welcome"] = {"window", "overview", [](ShotFixture& f) { firstStart(f, {}); }, {}};
  s["setup-drive-none"] = {"window", "overview", [](ShotFixture& f) { firstStart(f, {}); },
                           setupAt(1)};
  // Lists only element 1, the drive with problems, and chooses it by the uuid it was built with.
  s["setup-drive-ineligible"] = {
      "window", "overview", [=](ShotFixture& f) { firstStart(f, {twoCandidates[1]}); },
      setupAt(1, [=](BackupModel& model, QQuickItem* setup) { chooseIn(model, setup, kTravel); })};
  s["setup-drive-chosen"] = {
      "window", "overview", [=](ShotFixture& f) { firstStart(f, twoCandidates); },
      setupAt(1, [=](BackupModel& model, QQuickItem* setup) { chooseIn(model, setup, kArchive); })};
  s["setup-drive-busy"] = {"window", "overview",
                           [=](ShotFixture& f) {
                             firstStart(f, twoCandidates);
                             // The answer takes 60 seconds, longer than the 30 that waitUntil
                             // allows, so the action is still running when the picture is taken.
                             // The final 1 of this entry is its `held` count: one action in flight
                             // counts as settled, where 0 would wait out the whole deadline.
                             f.answer("trust", {{"ok", true}}, 0, 60);
                           },
                           setupAt(1,
                                   [=](BackupModel& model, QQuickItem* setup) {
                                     // The choice has to come before the action, which is asked
                                     // for without naming a drive.
                                     chooseIn(model, setup, kArchive);
                                     QMetaObject::invokeMethod(
                                         setup, "perform",
                                         Q_ARG(QVariant, int(SetupRules::Action::Trust)));
                                     pump(300);
                                   }),
                           1};
  s["setup-drive-trusted"] = {
      "window", "overview", [=](ShotFixture& f) { firstStart(f, officeOnly()); },
      setupAt(1, [](BackupModel& model, QQuickItem*) {
        // The message is set on the model directly, so no "trust" action runs and the fixture
        // needs no answer for it.
        model.setDriveMessage(QStringLiteral("Office is now a trusted drive."));
      })};
}

// Its sources and the last step.
void addSetupSourceStates(StateTable& s) {
  // Writes one or two source rows. The first has no problems; the second, added when `two` is
  // true, carries one, so that a picture can show both kinds side by side.
  const auto sourcesAnswer = [](ShotFixture& f, bool two) {
    const QString home = QDir::homePath();
    QJsonArray rows{
        QJsonObject{{"name", "Documents"}, {"type", "folder"}, {"path", home + "/Documents/Work"}}};
    if (two)
      rows.append(QJsonObject{{"name", "Photos"},
                              {"type", "folder"},
                              {"path", "/Volumes/Media/Photos"},
                              {"problems", QJsonArray{"The folder is on an external drive"}}});
    f.answer("sources", {{"ok", true}, {"sources", rows}});
  };

  // No "sources" answer is written here, unlike in the other states of this step.
  s["setup-sources-empty"] = {"window", "overview",
                              [=](ShotFixture& f) { firstStart(f, officeOnly()); }, setupAt(2)};
  s["setup-sources-nogit"] = {"window", "overview",
                              [=](ShotFixture& f) {
                                firstStart(f, officeOnly());
                                sourcesAnswer(f, false);
                                f.platform->developerTools->present = false;
                              },
                              setupAt(2)};
  s["setup-sources-two"] = {"window", "overview",
                            [=](ShotFixture& f) {
                              firstStart(f, officeOnly());
                              sourcesAnswer(f, true);
                            },
                            setupAt(2)};
  s["setup-sources-sheet"] = {"window", "overview",
                              [=](ShotFixture& f) {
                                firstStart(f, officeOnly());
                                sourcesAnswer(f, false);
                              },
                              setupAt(2, [](BackupModel&, QQuickItem* setup) {
                                // Setting "adding" stands in for the user's choice of a source
                                // type; the pump after it gives the sheet time to appear before
                                // the picture.
                                setup->setProperty("adding", QStringLiteral("image"));
                                pump(300);
                              })};
  s["setup-ready"] = {"window", "overview",
                      [=](ShotFixture& f) {
                        firstStart(f, officeOnly());
                        sourcesAnswer(f, true);
                      },
                      setupAt(3)};
  s["setup-ready-nodrive"] = {"window", "overview",
                              [=](ShotFixture& f) {
                                // A drive of unknown size that is not connected.
                                firstStart(f, {drive(kOffice, "Office", "primary", false,
                                                     std::nullopt, std::nullopt, std::nullopt)});
                                sourcesAnswer(f, false);
                              },
                              setupAt(3)};
  s["setup-ready-login-note"] = {
      "window", "overview",
      [=](ShotFixture& f) {
        firstStart(f, officeOnly());
        sourcesAnswer(f, false);
        // Stored while preparing, before the view is acted on. The note itself is set in `act`,
        // because it is a property of the assistant and not part of the fixture.
        f.platform->defaults->setValue("automaticBackups", true);
      },
      setupAt(3, [](BackupModel&, QQuickItem* setup) {
        setup->setProperty("loginNote",
                           QStringLiteral("To back up automatically, allow Halvorn Backup in "
                                          "System Settings › General › Login Items."));
      })};
}

}  // namespace Shots
