/*
 * Turns the model's points, manifests and run history into values for QML, and keeps the small
 * view state of choice and browser. The getters cache nothing: a model change or a user action
 * alters the state and emits changed(), on which QML reads them again. The shown point is derived
 * by point() from the sorted list and selected_, and browsing_ with path_ is meaningful only for
 * that point, so code that can change the point must also reset both or go through followPoint().
 */
#include "points_page.h"

#include "backup_model.h"
#include "engine_model.h"
#include "format.h"
#include "kit_rules.h"
#include "points_rules.h"

#include <QFileInfo>
#include <algorithm>

namespace {

std::optional<PointsRules::ComponentStates> components(const std::optional<RunStatus>& run) {
  // Without a run record the result is empty, which the rules treat as "unknown" and not as
  // "nothing changed".
  if (!run) return std::nullopt;
  return run->components;
}

}  // namespace

PointsPage::PointsPage(QObject* parent) : QObject(parent) {}

PointsPage::PointsPage(BackupModel* model, QObject* parent) : QObject(parent) {
  attach(model);
}

PointsPage::~PointsPage() {
  // watched_ turns null when the model is destroyed, while model_ would keep the old address.
  // clearRestoreOutcome() tests only model_, so this check has to come first.
  if (watched_) clearRestoreOutcome();
}

void PointsPage::componentComplete() {
  // A page built with a model is attached already and keeps it.
  if (!model_) attach(engineModel(this));
}

void PointsPage::attach(BackupModel* model) {
  model_ = model;
  watched_ = model;
  if (!model_) return;
  connect(model_, &BackupModel::contentChanged, this, &PointsPage::modelChanged);
  // The drives, run and point are recorded before the refresh, so that later signals are compared
  // with the state the page started from.
  seen_.look(*model_);
  const std::optional<PointRow> shown = point();
  seenPoint_ = shown ? std::optional<QString>(shown->id) : std::nullopt;
  model_->refreshPoints();
  emit changed();
}

void PointsPage::modelChanged() {
  // changed() overwrites its snapshot, so it is called once per signal and the result kept for
  // both uses below.
  const DriveAndRun::Changes changes = seen_.changed(*model_);
  // A run has ended since a restore's outcome was shown: it no longer speaks
  // of the list on screen.
  if (changes.run) clearRestoreOutcome();
  update();
  if (changes.any()) model_->refreshPoints();
}

// Closes the browser when the point shown is another one than before (a
// prune, another drive, a choice).
void PointsPage::followPoint() {
  // Compares the point actually shown, not selected_. If the chosen point is pruned, shownIndex()
  // falls back to the first row, the id differs and the browser closes. selected_ is left as it
  // is, so the chosen point is shown again if it returns to the list.
  const std::optional<PointRow> shown = point();
  const std::optional<QString> id = shown ? std::optional<QString>(shown->id) : std::nullopt;
  if (id != seenPoint_) {
    seenPoint_ = id;
    browsing_.reset();
    path_.clear();
  }
}

void PointsPage::update() {
  followPoint();
  emit changed();
}

QList<PointRow> PointsPage::sorted() const {
  // An unanswered request and an answer without points both give an empty list; callers that must
  // tell them apart look at model_->points().
  if (!model_ || !model_->points()) return {};
  return PointsRules::sorted(model_->points()->points);
}

std::optional<PointRow> PointsPage::point() const {
  const QList<PointRow> rows = sorted();
  const int index = PointsRules::shownIndex(rows, selected_);
  return index < 0 ? std::nullopt : std::optional<PointRow>(rows[index]);
}

QString PointsPage::label(const PointRow& point) const {
  // Uses model_ unchecked: call it only with a point obtained from the model.
  return PointsRules::label(point, model_->nowSeconds(), QLocale(), QTimeZone::systemTimeZone());
}

std::optional<ManifestItem> PointsPage::item(const QString& name) const {
  const std::optional<PointRow> shown = point();
  if (!shown) return std::nullopt;
  // Looks only in the shown point's manifest, so a name that exists solely in another point gives
  // nothing.
  for (const ManifestItem& entry : model_->libraries().manifest(*shown))
    if (entry.name == name) return entry;
  return std::nullopt;
}

std::optional<QString> PointsPage::browsedFolder() const {
  if (!browsing_) return std::nullopt;
  // The item's own location is the root and path_ holds the folder names below it. With root
  // "/lib/Docs" and path_ {"2023", "May"} the result is "/lib/Docs/2023/May". Whether that folder
  // exists is not checked.
  std::optional<QString> root = model_->libraries().url(*browsing_);
  if (!root) return std::nullopt;
  QString folder = *root;
  for (const QString& name : path_) folder += QLatin1Char('/') + name;
  return folder;
}

QString PointsPage::subtitle() const {
  if (!model_ || !model_->points()) return PointsRules::subtitle(std::nullopt, {});
  return PointsRules::subtitle(int(model_->points()->points.size()), model_->points()->drive);
}

bool PointsPage::browseLatestEnabled() const {
  return model_ && model_->points() && !model_->points()->points.isEmpty();
}

QList<PointsRules::OtherDrive> PointsPage::others() const {
  QList<PointsRules::OtherDrive> result;
  if (!model_) return result;
  const QMap<QString, PointsInfo>& answers = model_->otherDrivesPoints();
  for (const DriveRow& row : model_->connectedTrustedDrives()) {
    const auto answer = answers.constFind(row.uuid);
    // A drive that has not answered is left out, whereas one that answered with no points is kept
    // with a count of 0.
    if (answer == answers.cend()) continue;
    const QList<PointRow> rows = PointsRules::sorted(answer->points);
    std::optional<double> newest;
    // Undated points sort last, so if the first row has no date, none has and `newest` stays
    // empty.
    if (!rows.isEmpty() && rows.first().date())
      newest = double(rows.first().date()->toMSecsSinceEpoch()) / 1000.0;
    result.append({row.name, int(rows.size()), newest});
  }
  return result;
}

QString PointsPage::otherDrives() const {
  // The note compares other drives with the listed one, so without a listed drive there is nothing
  // to say.
  if (!model_ || !model_->connectedDrive()) return {};
  const QList<PointRow> rows = sorted();
  std::optional<double> newest;
  if (!rows.isEmpty() && rows.first().date())
    newest = double(rows.first().date()->toMSecsSinceEpoch()) / 1000.0;
  QStringList connected;
  for (const DriveRow& row : model_->connectedTrustedDrives()) connected.append(row.name);
  return PointsRules::otherDrivesNote(newest, others(), connected);
}

QString PointsPage::browseLatestTitle() const {
  const QList<PointsRules::OtherDrive> shown = others();
  const bool othersHold = std::any_of(shown.cbegin(), shown.cend(),
                                      [](const PointsRules::OtherDrive& d) { return d.count > 0; });
  // Works without a model too: others() is then empty and the drive name blank, which gives the
  // general title.
  const std::optional<DriveRow> drive = model_ ? model_->connectedDrive() : std::nullopt;
  return PointsRules::browseLatestTitle(othersHold, drive ? drive->name : QString());
}

MessageTexts PointsPage::messages() const {
  if (!model_) return {};
  // One error fits in the strip, and a restore's error takes precedence over a failure to read the
  // points.
  return {qmlValue(model_->restoreMessage()),
          qmlValue(model_->restoreError() ? model_->restoreError() : model_->pointsError())};
}

PointsPage::Body PointsPage::body() const {
  // The drive is tested before the list, since without a drive the list may be empty as well and
  // the page must show NoDrive, not Empty.
  if (!model_ || !model_->connectedDrive()) return Body::NoDrive;
  return sorted().isEmpty() ? Body::Empty : Body::List;
}

QString PointsPage::emptyText() const {
  if (!model_) return {};
  const std::optional<DriveRow> drive = model_->connectedDrive();
  return PointsRules::emptyText(model_->pointsLoading(), model_->points().has_value(),
                                model_->pointsError().has_value(), drive ? drive->name : QString());
}

QList<PointDay> PointsPage::groups() const {
  if (!model_) return {};
  // Fetched once before the loops, because point() sorts the whole list on each call; the row with
  // the same id is marked as the chosen one.
  const std::optional<PointRow> shown = point();
  QList<PointDay> result;
  for (const PointsRules::DayGroup& group : PointsRules::dayGroups(
           sorted(), model_->nowSeconds(), QLocale(), QTimeZone::systemTimeZone())) {
    PointDay day{group.header, {}};
    for (const PointRow& row : group.points) {
      day.rows.append(
          {row.id, PointsRules::rowTitle(row, QLocale(), QTimeZone::systemTimeZone()),
           PointsRules::summary(components(model_->runForPoint(row.id)), model_->pointVerdict(row)),
           shown && shown->id == row.id});
    }
    result.append(day);
  }
  return result;
}

PointsPage::Column PointsPage::column() const {
  if (!model_ || !point()) return Column::None;
  // Depends on the folder being resolvable, not just on browsing_: an item whose location is
  // unknown falls back to the card.
  return browsedFolder() ? Column::Browser : Column::Detail;
}

QVariant PointsPage::detail() const {
  const std::optional<PointRow> shown = model_ ? point() : std::nullopt;
  if (!shown) return {};
  const TestVerdict tested = model_->pointVerdict(*shown);
  const std::optional<PointsRules::ComponentStates> states =
      components(model_->runForPoint(shown->id));
  const QList<ManifestItem> items = model_->libraries().manifest(*shown);
  // The explanatory text is filled in only for an empty manifest, so driveThere() touches the file
  // system only in that case.
  PointCard card{label(*shown),
                 PointsRules::detailLine(model_->points() ? model_->points()->drive : QString(),
                                         shown->stored, tested, QLocale()),
                 shown->current ? QStringLiteral("Latest") : QStringLiteral("Kept"),
                 shown->current ? QStringLiteral("ok") : QStringLiteral("off"),
                 items.isEmpty() ? PointsRules::emptyManifestText(shown->hasManifest, driveThere())
                                 : QString(),
                 {}};
  for (const ManifestItem& entry : items) {
    card.items.append({entry.name, entry.symbol(), entry.kindLabel(),
                       PointsRules::changeNote(states, entry.name),
                       entry.kind == QLatin1String("directory"), entry.name != items.last().name});
  }
  return QVariant::fromValue(card);
}

bool PointsPage::driveThere() const {
  // Asks the disk instead of the model's drive list. No known library folder counts as not there.
  const std::optional<QString> library = model_->libraries().folder();
  return library && QFileInfo::exists(*library);
}

bool PointsPage::restoreEnabled() const {
  // One restore at a time, and none while a backup run is in progress.
  return model_ && !model_->restoreBusy() && !model_->isRunning();
}

QVariant PointsPage::browser() const {
  const std::optional<QString> folder = model_ ? browsedFolder() : std::nullopt;
  const std::optional<PointRow> shown = model_ ? point() : std::nullopt;
  if (!folder || !shown) return {};
  // The title is the innermost folder, or the item's own name at its top level, where path_ is
  // empty.
  return QVariant::fromValue(
      BrowsedFolder{*folder, PointsRules::breadcrumb(label(*shown), browsing_->name, path_),
                    path_.isEmpty() ? browsing_->name : path_.last()});
}

QList<RunLine> PointsPage::recentRuns() const {
  if (!model_) return {};
  const QList<RunStatus>& history = model_->history();
  // Also the bound for the last-row test below, which compares with the last run listed, not the
  // last in the history: with 35 runs that is index 19. With no runs the loop body never executes,
  // so index -1 is never read.
  const qsizetype count = qMin<qsizetype>(history.size(), 20);
  QList<RunLine> rows;
  for (qsizetype i = 0; i < count; ++i) {
    const RunStatus& run = history[i];
    QString title =
        Format::when(run.started, model_->nowSeconds(), QLocale(), QTimeZone::systemTimeZone());
    if (!title.isEmpty()) title[0] = title[0].toUpper();
    rows.append({title, run.detail, Format::runLabel(run.state, run.status),
                 KitRules::pillKindName(Format::runKind(run.state)),
                 run.runID != history[count - 1].runID});
  }
  return rows;
}

void PointsPage::choose(const QString& id) {
  selected_ = id;
  // Reset here explicitly because followPoint() acts only on a different id: choosing the point
  // already shown must also return from the browser to its card.
  browsing_.reset();
  path_.clear();
  update();
}

void PointsPage::browseLatest() {
  const QList<PointRow> rows = sorted();
  const int index = PointsRules::latestIndex(rows);
  if (index < 0) return;
  selected_ = rows[index].id;
  // A point without a folder item shows its card, never the browser of the
  // point chosen before.
  browsing_.reset();
  path_.clear();
  for (const ManifestItem& entry : model_->libraries().manifest(rows[index])) {
    // Opens the first folder in manifest order; items of other kinds are passed over.
    if (entry.kind == QLatin1String("directory")) {
      browsing_ = entry;
      break;
    }
  }
  // Records the new point as seen. Otherwise the next followPoint() would take it for a change and
  // close the browser just opened.
  seenPoint_ = rows[index].id;
  emit changed();
}

void PointsPage::browse(const QString& name) {
  // A name missing from the manifest empties browsing_, which closes the browser.
  browsing_ = item(name);
  path_.clear();
  emit changed();
}

void PointsPage::restoreItem(const QString& name) {
  const std::optional<ManifestItem> entry = item(name);
  const std::optional<PointRow> shown = point();
  if (!entry || !shown) return;
  const std::optional<QString> source = model_->libraries().url(*entry);
  if (!source) return;
  // The request carries its own copies of the item and label, so the sheet does not depend on
  // later changes to the choice.
  setRestoring(QVariant::fromValue(
      RestoreRequest{entry->name, *source, *entry, entry->isGitArchive, label(*shown)}));
}

void PointsPage::open(const QString& name) {
  if (!browsing_) return;
  path_.append(name);
  emit changed();
}

void PointsPage::up() {
  // Going up from the item's top level closes the browser: from {"a", "b"} three calls give {"a"},
  // then {}, then the card.
  if (path_.isEmpty())
    browsing_.reset();
  else
    path_.removeLast();
  emit changed();
}

void PointsPage::restoreEntry(const QString& source, const QString& title) {
  const std::optional<PointRow> shown = point();
  if (!shown || !browsing_) return;
  // The entry is checked against what the browsed item records of it.
  setRestoring(
      QVariant::fromValue(RestoreRequest{title, source, *browsing_, false, label(*shown)}));
}

void PointsPage::closeSheet() {
  // The request goes first, then the outcome; if a restore is still busy, its messages stay.
  setRestoring(QVariant());
  clearRestoreOutcome();
}

void PointsPage::clearRestoreOutcome() {
  // While a restore runs, the message and error belong to it and must not be wiped.
  if (!model_ || model_->restoreBusy()) return;
  if (model_->restoreMessage()) model_->setRestoreMessage(std::nullopt);
  if (model_->restoreError()) model_->setRestoreError(std::nullopt);
}

void PointsPage::setRestoring(const QVariant& request) {
  // Closing a sheet that is not open therefore emits nothing.
  if (request == restoring_) return;
  restoring_ = request;
  emit restoringChanged();
}
