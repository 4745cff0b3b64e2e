/*
 * Fills the table of named view states for the drives and sources pages, their sheets, and two
 * drives connected at once. An entry names the window or the panel, the page, a function that
 * gives the fixture its drives and engine answers, and optionally one that then works the model or
 * the QML page. Sheets are opened by setting a page property, pumping, and reading the page's
 * "sheet" property. States that depend on an ejection settle the engine between steps, so that the
 * model has taken in one answer before the next change.
 */
#include "state_groups.h"

#include "backup_model.h"
#include "fixtures.h"
#include "points_drive.h"
#include "testing/test_platform.h"

#include <QDir>
#include <QQuickItem>

namespace Shots {

namespace {

// Opens the drives page's sheet (adding, or replacing the first trusted
// drive) and chooses the drive `uuid` in it when given.
void openDriveSheet(BackupModel& model, QQuickItem* root, bool replacing,
                    const QString& uuid = {}) {
  // Without a page nothing is opened and no error is raised, so the state would show whatever is
  // there already.
  QQuickItem* page = pageOf(root);
  if (!page) return;
  // Asking to replace while no drive is trusted falls through to adding, so a replacing state
  // needs a trusted drive in its fixture.
  if (replacing && !model.trustedDrives().isEmpty())
    page->setProperty("replacing", QVariant::fromValue(model.trustedDrives().front()));
  else
    page->setProperty("adding", true);
  // Lets the page react to the property before its sheet is read on the next line.
  pump(600);
  auto* sheet = page->property("sheet").value<QQuickItem*>();
  if (!sheet || uuid.isEmpty()) return;
  // The drive is looked up in the model's list, so a uuid the fixture doesn't list chooses
  // nothing. The sheet's function is called by name, and its argument travels as a QVariant, as
  // QML functions with untyped parameters expect.
  for (const DriveRow& drive : model.drives())
    if (drive.uuid == uuid)
      QMetaObject::invokeMethod(sheet, "choose", Q_ARG(QVariant, QVariant::fromValue(drive)));
}

}  // namespace

// Destination drives.
void addDriveStates(StateTable& s) {
  const auto office = useOffice;
  // The functions below are stored in the table and called after this one has returned, so they
  // capture this string by value; a reference would dangle.
  const QString kNew = QStringLiteral("9A8B7C6D-5E4F-4321-8765-0FEDCBA98765");
  s["drives-one"] = {"window", "drives", office, {}};
  s["drives-two"] = {
      "window",
      "drives",
      [](ShotFixture& f) {
        // The unplugged drive has no sizes, hence the empty optionals.
        useDrives(f, {drive(kOffice, "Office", "primary", true, 2000 * kGB, 1240 * kGB, at(2)),
                      drive(kTravel, "Travel", "secondary", false, std::nullopt, std::nullopt,
                            std::nullopt)});
      },
      {}};
  s["drives-mismatch"] = {
      "window",
      "drives",
      [](ShotFixture& f) {
        QJsonObject travel =
            drive(kTravel, "Travel", "secondary", true, 500 * kGB, 200 * kGB, std::nullopt);
        // Changes the finished object, so Travel is connected and has sizes like a normal drive,
        // and differs by its marker alone.
        travel.insert("markerOK", false);
        useDrives(f,
                  {drive(kOffice, "Office", "primary", false, std::nullopt, std::nullopt, at(30)),
                   travel});
      },
      {}};
  s["drives-busy"] = {
      "window", "drives",
      [](ShotFixture& f) {
        useDrives(
            f, {drive(kOffice, "Office", "primary", true, 2000 * kGB, 1240 * kGB, at(2)),
                drive(kTravel, "Travel", "secondary", true, 500 * kGB, 200 * kGB, std::nullopt)});
        // The action below removes the last trusted drive, which is Travel as long as the model
        // keeps the fixture's order.
        f.answer("untrust", {{"ok", true}}, 0, 30);
      },
      [](BackupModel& model, QQuickItem*) { model.removeDrive(model.trustedDrives().back()); }, 1};
  s["adddrive-none"] = {"window", "drives", office, [](BackupModel& model, QQuickItem* root) {
                          openDriveSheet(model, root, false);
                        }};
  s["adddrive-ineligible"] = {
      "window", "drives",
      [=](ShotFixture& f) {
        // The candidate carries two reasons against it, and no uuid is passed to openDriveSheet,
        // so the sheet stays with nothing chosen.
        useDrives(f,
                  {officeOnly()[0],
                   candidate(kNew, "Scratch", 256 * kGB,
                             {"not encrypted (format it as an encrypted volume, for example LUKS)",
                              "read-only"})});
      },
      [](BackupModel& model, QQuickItem* root) { openDriveSheet(model, root, false); }};
  s["adddrive-chosen"] = {
      "window", "drives",
      [=](ShotFixture& f) {
        // Archive has no reasons against it and is the one chosen; Scratch stands beside it as an
        // unsuitable drive and merely borrows kTravel as its uuid.
        useDrives(
            f, {officeOnly()[0], candidate(kNew, "Archive", 4000 * kGB),
                candidate(kTravel, "Scratch", 256 * kGB,
                          {"not encrypted (format it as an encrypted volume, for example LUKS)"})});
      },
      [=](BackupModel& model, QQuickItem* root) { openDriveSheet(model, root, false, kNew); }};
  s["adddrive-replacing"] = {
      "window", "drives",
      [=](ShotFixture& f) {
        // Office is trusted but unplugged, which gives openDriveSheet a drive to replace.
        useDrives(f,
                  {drive(kOffice, "Office", "primary", false, std::nullopt, std::nullopt, at(30)),
                   candidate(kNew, "Archive", 4000 * kGB)});
      },
      [=](BackupModel& model, QQuickItem* root) { openDriveSheet(model, root, true, kNew); }};
}

// Sources: ready, off and needs-attention rows, and the add-source sheet.
void addSourceStates(StateTable& s) {
  const auto office = useOffice;
  const auto sources = [=](ShotFixture& f) {
    office(f);
    const QString home = QDir::homePath();
    // Documents and Projects carry neither "enabled" nor "problems" and are the ready rows. Vault
    // is switched off, and Photos has a problem listed.
    f.answer(
        "sources",
        {{"ok", true},
         {"sources",
          QJsonArray{
              QJsonObject{{"name", "Documents"}, {"type", "folder"}, {"path", home + "/Documents"}},
              QJsonObject{{"name", "Projects"},
                          {"type", "git"},
                          {"path", home + "/Code/mirrors"},
                          {"repoCount", 12}},
              QJsonObject{{"name", "Vault"},
                          {"type", "image"},
                          {"path", home + "/Private/Vault.dmg"},
                          {"enabled", false}},
              QJsonObject{{"name", "Photos"},
                          {"type", "folder"},
                          {"path", "/Volumes/Media/Photos"},
                          {"problems", QJsonArray{"The folder is on an external drive"}}}}}});
  };
  s["sources-list"] = {"window", "sources", sources, {}};
  // The returned function copies the pointers, not the text. Pass string literals, which live as
  // long as the program; a temporary's characters would be gone by the time it runs.
  const auto sheetOf = [](const char* type, const char* path, const char* name) {
    return [=](BackupModel&, QQuickItem* root) {
      QQuickItem* page = pageOf(root);
      if (!page) return;
      page->setProperty("adding", true);
      pump(400);
      if (auto* sheet = page->property("sheet").value<QQuickItem*>()) {
        sheet->setProperty("type", QString::fromLatin1(type));
        // An empty path leaves the sheet's own value alone; setting it would give the bare home
        // folder. "/Code/mirrors" becomes that folder below home.
        if (*path) sheet->setProperty("path", QDir::homePath() + QString::fromLatin1(path));
        sheet->setProperty("name", QString::fromLatin1(name));
      }
    };
  };
  s["addsource-folder"] = {"window", "sources", sources, sheetOf("folder", "", "")};
  s["addsource-image"] = {"window", "sources", sources,
                          sheetOf("image", "/Private/Taxes.dmg", "Taxes")};
  s["addsource-git"] = {"window", "sources", sources, sheetOf("git", "/Code/mirrors", "Code")};
}

// Two trusted drives connected: the second one ejected from its card (the
// banner, its pill, the idle line, the panel, the success text), and the
// recovery points of the drive shown, or why none are.
void addTwoDriveStates(StateTable& s) {
  const auto both = [](ShotFixture& f) {
    history(f, 1);
    // 999'700 × 1'000'000 is 999,700,000,000, too large for a 32-bit int, so the LL suffix is
    // needed.
    useDrives(f, {drive(kOffice, "Office", "primary", true, 2000 * kGB, 1240 * kGB, at(2)),
                  drive(kTravel, "Travel", "secondary", true, 1000 * kGB, 999'700 * 1'000'000LL,
                        at(30))});
  };
  const auto ejectTravel = [](BackupModel& model, QQuickItem*) {
    // The ejection names its drive only once the drive list is in.
    settleEngine(model);
    model.ejectUSB(kTravel);
  };
  s["overview-ejecting-second"] = {"window", "overview",
                                   [=](ShotFixture& f) {
                                     both(f);
                                     f.answer("eject", {}, 0, 60);
                                   },
                                   ejectTravel, 1};
  s["panel-ejecting-second"] = {"panel", "",
                                [=](ShotFixture& f) {
                                  both(f);
                                  f.answer("eject", {}, 0, 60);
                                },
                                ejectTravel, 1};
  s["panel-two-drives"] = {"panel", "", both, {}};
  s["overview-ejected-second"] = {
      "window", "overview", both, [](BackupModel& model, QQuickItem*) {
        // The drive list has to be in before the ejection, and the ejection's answer before the
        // volume is taken away below.
        settleEngine(model);
        model.ejectUSB(kTravel);
        settleEngine(model);
        // Travel goes away, from the volumes and from the drive list.
        ShotFixture& f = *ShotFixture::current;
        // The action receives no fixture, so it reaches the volumes through ShotFixture::current.
        // Office stays mounted.
        f.platform->volumes->volumes.removeIf(
            [](const MountedVolume& volume) { return volume.uuid == kTravel; });
        // Ends the waits on the test clock until the success text appears. The limit of 12 rounds
        // keeps a message that never comes from hanging the program.
        for (int i = 0; i < 12 && !model.ejectMessage(); ++i) {
          f.platform->clock->endWaits();
          pump(50);
        }
        // Replaced only now, since the ejection needed the list with Travel connected. Travel
        // remains a listed drive with its last date but loses its sizes.
        f.answer("drives", {{"ok", true},
                            {"drives", QJsonArray{drive(kOffice, "Office", "primary", true,
                                                        2000 * kGB, 1240 * kGB, at(2)),
                                                  drive(kTravel, "Travel", "secondary", false,
                                                        std::nullopt, std::nullopt, at(30))}}});
        // The new answer reaches the model only when it asks again.
        model.refreshDrives();
        settleEngine(model);
      }};
  s["points-unreadable-drive"] = {
      "window",
      "points",
      [](ShotFixture& f) {
        pointsDrive(f, false);
        // The answer is a failure with an error text, not an empty list, so the page has a reason
        // to give for showing no points.
        f.answer(
            "points",
            {{"ok", false},
             {"error",
              "Unexpected problem (FormatError): The data is not valid JSON: line 1 in "
              "/media/Office/Halvorn Backup/Points/20261216T130000Z-a1a1a1a1a1/manifest.json"}},
            1);
      },
      {}};
}

}  // namespace Shots
