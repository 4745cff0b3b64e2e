/*
 * Builds a backup drive as real folders under the fixture's root and supplies the steps that work
 * the recovery points page on it. The same point ids run through the manifests, the item files,
 * the engine's points answer and the run records, so a change to one has to be made in all of
 * them. The page steps find the view objects through properties of the root item and call their
 * methods by name.
 */
#include "points_drive.h"

#include "backup_model.h"
#include "file_picker.h"
#include "fixtures.h"
#include "points_values.h"
#include "testing/test_platform.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QQuickItem>

namespace Shots {

namespace {

// What the Documents item records of the one file a shot restores from it.
const QByteArray kNotes = "Call the landlord about the boiler.\n";

// The point of three days ago, which holds the Vault image the newer points share.
QString sundayOf() {
  // PointsDrive has no field for this id, so the helpers here get it from this function. The 72
  // hours are the three days.
  return runID(72, "d4d4d4d4d4");
}

// The manifests of the three readable dated points, and the unreadable one.
void writeManifests(const PointsDrive& d, const QString& library, const QString& documents) {
  const QString sunday = sundayOf();
  // Only notes.txt is recorded, with a hash of the same kNotes that writeItems writes, so an
  // untouched copy matches. The folder's other files are outside the record.
  const QJsonObject inventory{
      {".", QJsonObject{{"type", "directory"}}},
      {"notes.txt",
       QJsonObject{
           {"type", "file"},
           {"sha256", QString::fromLatin1(
                          QCryptographicHash::hash(kNotes, QCryptographicHash::Sha256).toHex())}}}};
  const auto manifest = [&](const QString& id) {
    const QString own = QStringLiteral("Points/") + id;
    // Item paths are relative to the library. Documents and Projects lie in the point's own
    // folder, but Vault's path leads to the three-day-old point in each manifest, so the newest
    // point needs that older folder too.
    const QString first = QStringLiteral("Points/") + sunday;
    const QJsonObject doc{
        {"version", 2},
        {"runID", id},
        {"created", at(2)},
        {"order", QJsonArray{documents, "Projects", "Vault"}},
        {"components",
         QJsonObject{{documents, QJsonObject{{"kind", "directory"},
                                             {"path", own + "/documents"},
                                             {"inventory", inventory}}},
                     {"Projects", QJsonObject{{"kind", "file"},
                                              {"path", own + "/projects/Projects.tar.gz"},
                                              {"sha256", QString(64, 'b')},
                                              {"refs", QJsonObject{}}}},
                     {"Vault", QJsonObject{{"kind", "file"},
                                           {"path", first + "/vault/Vault.dmg"},
                                           {"sha256", QString(64, 'c')}}}}}};
    file(library + QLatin1Char('/') + own + QStringLiteral("/manifest.json"), 0,
         QJsonDocument(doc).toJson(QJsonDocument::Compact));
  };
  // Of these three points, writeItems gives only the newest its Documents and Projects files, so a
  // state that browses or restores those items must use the newest.
  manifest(d.latest);
  manifest(d.today);
  manifest(sunday);
  // The text breaks off inside a key, so parsing fails although the file exists. The older point
  // below has a folder and no manifest at all.
  file(library + QStringLiteral("/Points/") + d.yesterday + QStringLiteral("/manifest.json"), 0,
       "{\"version\": 2, \"comp");
  QDir().mkpath(library + QStringLiteral("/Points/") + d.older + QStringLiteral("/Documents"));
}

// The items' content: the newest point's Documents folder and Git archive,
// and the disk image of three days ago.
void writeItems(const PointsDrive& d, const QString& library) {
  const QString docs =
      library + QStringLiteral("/Points/") + d.latest + QStringLiteral("/documents");
  file(docs + QStringLiteral("/Budget 2026.numbers"), 1'240'000);
  file(docs + QStringLiteral("/notes.txt"), 0, kNotes);
  // Plain text order puts file10.txt before file2.txt and "Insurance 12" before "Insurance 3";
  // ordering by number reverses both pairs.
  file(docs + QStringLiteral("/file2.txt"), 2'400);
  file(docs + QStringLiteral("/file10.txt"), 10'500);
  file(docs + QStringLiteral("/.DS_Store"), 6'148);
  file(docs + QStringLiteral("/Invoices/2026-11 Hosting.pdf"), 88'000);
  file(docs + QStringLiteral("/Letters/2026/Landlord.pdf"), 84'210);
  file(docs + QStringLiteral("/Letters/2026/bank statement.pdf"), 312'000);
  file(docs + QStringLiteral("/Letters/2026/Insurance 12.pdf"), 52'000);
  file(docs + QStringLiteral("/Letters/2026/Insurance 3.pdf"), 61'000);
  file(docs + QStringLiteral("/Letters/2025/Tax office.pdf"), 120'000);
  QDir().mkpath(docs + QStringLiteral("/Drafts"));
  // The first argument is the target and the second the new link.
  QFile::link(docs + QStringLiteral("/notes.txt"), docs + QStringLiteral("/shortcut to notes"));
  file(
      library + QStringLiteral("/Points/") + d.latest + QStringLiteral("/projects/Projects.tar.gz"),
      48'000'000);
  file(library + QStringLiteral("/Points/") + sundayOf() + QStringLiteral("/vault/Vault.dmg"),
       2 * kGB);
}

// The engine's answer listing the five points, oldest first.
void answerPoints(ShotFixture& f, const PointsDrive& d) {
  const QString sunday = sundayOf();
  QJsonArray rows;
  // A point without a date gets no "created" key at all, rather than a null. Half the stored size
  // is given as freed, so 3 GB gives 1.5 GB.
  const auto point = [&](const QString& id, std::optional<double> created, bool current,
                         qint64 stored, bool hasManifest) {
    QJsonObject o{{"id", id},
                  {"current", current},
                  {"stored", double(stored)},
                  {"freedIfRemoved", double(stored / 2)},
                  {"manifest", hasManifest}};
    if (created) o.insert("created", *created);
    rows.append(o);
  };
  // The rows keep the order of these calls. Yesterday's point counts as having a manifest, since
  // the file is there even though it cannot be parsed. The newest row's id and 410 GB must agree
  // with "current" and "latestStored" below.
  point(d.older, std::nullopt, false, 220 * kGB, false);
  point(sunday, at(72), false, 380 * kGB, true);
  point(d.yesterday, at(19), false, 12 * kGB, true);
  point(d.today, at(6), false, 3 * kGB, true);
  point(d.latest, at(2), true, 410 * kGB, true);
  f.answer("points", {{"ok", true},
                      {"points", rows},
                      {"current", d.latest},
                      {"total", double(2000 * kGB)},
                      {"free", double(1240 * kGB)},
                      {"latestStored", double(410 * kGB)},
                      {"drive", "Office"},
                      {"warnings", QJsonArray{}}});
}

// The runs that published the points, and a restore test of the newest.
void publishedRuns(ShotFixture& f, const PointsDrive& d) {
  // The hours must match those in the id. A run ends 0.1 hours after its start, so the one of 72
  // hours ago ends at 71.9.
  const auto published = [&](const QString& id, double hours, const QJsonObject& states) {
    f.runRecord(record(id, at(hours), "completed",
                       {{"finished", at(hours - 0.1)},
                        {"components", states},
                        {"detail", "Recovery point published."}}),
                false, true);
  };
  // Vault is verified in this run and unchanged in the later ones, which fits the manifests
  // sharing this point's image.
  published(sundayOf(), 72,
            {{"Documents", "verified"}, {"Projects", "verified"}, {"Vault", "verified"}});
  published(d.yesterday, 19,
            {{"Documents", "verified"}, {"Projects", "unchanged"}, {"Vault", "unchanged"}});
  published(d.today, 6,
            {{"Documents", "verified"}, {"Projects", "unchanged"}, {"Vault", "unchanged"}});
  published(d.latest, 2,
            {{"Documents", "verified"}, {"Projects", "verified"}, {"Vault", "unchanged"}});
  // The test begins 1.8 hours ago, after the newest point's run ended at 2 - 0.1 = 1.9.
  f.runRecord(record(runID(1.8, "e5e5e5e5e5"), at(1.8), "verified",
                     {{"finished", at(1.7)},
                      {"detail", "Every item of the newest point was restored and checked."}}),
              true, true);
}

}  // namespace

PointsDrive pointsDrive(ShotFixture& f, bool withPoints, const QString& documents) {
  // The fields are filled by position and are all strings, so a swap would still compile. The
  // choose steps in points_states.cpp spell some of these ids again and must change with them.
  const PointsDrive d{QDir(f.root).filePath("drives/Office"), runID(2, "a1a1a1a1a1"),
                      runID(6, "b2b2b2b2b2"), runID(19, "c3c3c3c3c3"),
                      QStringLiteral("Larkspan archive")};
  const QString library = d.mount + QStringLiteral("/Halvorn Backup");
  QDir().mkpath(library + QStringLiteral("/Points"));
  f.platform->workspace->home = QDir::homePath();

  QJsonObject row = drive(kOffice, "Office", "primary", true, 2000 * kGB, 1240 * kGB, at(2));
  // Leads the row to the folder made above; insert replaces a mount that is already set.
  row.insert("mount", d.mount);
  useDrives(f, {row});
  // The ids in the result name no folders in this case; only the empty Points folder exists.
  if (!withPoints) return d;
  writeManifests(d, library, documents);
  writeItems(d, library);
  answerPoints(f, d);
  publishedRuns(f, d);
  return d;
}

QObject* pointsPage(QQuickItem* root) {
  QQuickItem* page = pageOf(root);
  return page ? page->property("page").value<QObject*>() : nullptr;
}

QObject* restoreSheet(QQuickItem* root) {
  QQuickItem* page = pageOf(root);
  // The page's sheet is an item, and that item's own sheet property holds the state object.
  QQuickItem* sheet = page ? page->property("sheet").value<QQuickItem*>() : nullptr;
  return sheet ? sheet->property("sheet").value<QObject*>() : nullptr;
}

void onPage(QQuickItem* root, const char* name, const QStringList& arguments) {
  QObject* page = pointsPage(root);
  if (!page) return;
  // The branches cover up to two texts; a third would be dropped. The method must be invokable
  // with just these strings, as the result of the call is not checked.
  if (arguments.isEmpty())
    QMetaObject::invokeMethod(page, name);
  else if (arguments.size() == 1)
    QMetaObject::invokeMethod(page, name, Q_ARG(QString, arguments[0]));
  else
    QMetaObject::invokeMethod(page, name, Q_ARG(QString, arguments[0]),
                              Q_ARG(QString, arguments[1]));
  pump(300);
}

void restoreNotes(BackupModel& model, QQuickItem* root) {
  onPage(root, "browse", {QStringLiteral("Documents")});
  QObject* page = pointsPage(root);
  // The folder's path is read from the browser, so browse has to come first.
  const QString folder = page ? page->property("browser").value<BrowsedFolder>().folder : QString();
  onPage(root, "restoreEntry",
         {folder + QStringLiteral("/notes.txt"), QStringLiteral("notes.txt")});
  if (QObject* sheet = restoreSheet(root)) QMetaObject::invokeMethod(sheet, "start");
  // Not being busy could also hold before the restore gets going, so an outcome is required too.
  // An error counts as one, so a failed restore ends the wait.
  waitUntil(
      [&] { return !model.restoreBusy() && (model.restoreMessage() || model.restoreError()); });
}

// Call this before the sheet's choose. The folder is captured by copy because the picker keeps the
// function after this call returns, and the request is ignored, so its content does not change the
// answer.
void pick(const QString& folder) {
  FilePicker::inject(
      [folder](const FilePicker::Request&) { return std::optional<QString>(folder); });
}

}  // namespace Shots
