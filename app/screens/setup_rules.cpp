/*
 * Turns the setup assistant's state, passed in as plain values, into what its pages show and where
 * its buttons lead. Nothing is kept between calls: the caller holds the step number, passes it in
 * and stores the one `stepAfter` or `stepAfterTrustedChange` returns. The step number ties the
 * parts together, as the indicator, the page, the footer and the moves each interpret it on their
 * own, so a new step has to be added to all of them. Drive choice and name trimming come from
 * `ManageRules`.
 */
#include "setup_rules.h"

#include "format.h"
#include "manage_rules.h"

namespace SetupRules {

namespace {

// Decodes the text as UTF-8 because labels such as "Working…" hold non-ASCII characters; the kinds
// are plain ASCII.
Button button(const char* text, const char* kind, Action action, bool enabled,
              bool isDefault = false) {
  return {QString::fromUtf8(text), QString::fromLatin1(kind), action, enabled, isDefault};
}

}  // namespace

QStringList steps() {
  return {QStringLiteral("Welcome"), QStringLiteral("Drive"), QStringLiteral("What to back up"),
          QStringLiteral("Ready")};
}

Page page(int step) {
  switch (step) {
    case 0:
      return Page::Welcome;
    case 1:
      return Page::Drive;
    case 2:
      return Page::Sources;
    default:
      return Page::Ready;
  }
}

// Position relative to `step` decides the badge: step 2 gives Done, Done, Current, Later, and a
// step past the end, such as 9, gives Done four times.
QList<StepItem> stepItems(int step) {
  QList<StepItem> items;
  const QStringList titles = steps();
  for (int i = 0; i < titles.size(); ++i) {
    const Badge badge = i < step ? Badge::Done : i == step ? Badge::Current : Badge::Later;
    QString accessible = QStringLiteral("Step %1, %2").arg(i + 1).arg(titles[i]);
    if (badge == Badge::Done) accessible += QStringLiteral(", done");
    if (badge == Badge::Current) accessible += QStringLiteral(", current");
    items.append({i + 1, titles[i], badge, accessible});
  }
  return items;
}

std::optional<DriveRow> choice(const QList<DriveRow>& candidates,
                               const std::optional<QString>& selected) {
  // The candidates can include ineligible drives, so a match by `ManageRules` is not enough.
  // Dropping it here keeps the trust button disabled for such a drive.
  const std::optional<DriveRow> picked = ManageRules::choice(candidates, selected);
  if (!picked || !picked->eligible) return std::nullopt;
  return picked;
}

DrivePage drivePage(const DrivePageInputs& in) {
  DrivePage p;
  // The first trusted drive in list order wins, connected or not. The early return leaves the
  // candidates, choice, progress and error at their defaults, so the page has nothing else to
  // draw.
  for (const DriveRow& drive : in.drives) {
    if (!drive.trusted) continue;
    p.trusted = drive;
    p.trustedDetail = drive.total ? Format::bytes(*drive.total) : QStringLiteral("Trusted drive");
    p.info = in.driveMessage;
    return p;
  }
  p.candidates = ManageRules::candidates(in.drives);
  p.showsNoDrive = p.candidates.isEmpty();
  p.choice = choice(p.candidates, in.selected);
  p.cardsEnabled = !in.driveBusy;
  p.showsProgress = in.driveBusy;
  // A drive error can predate this page, so it is passed on only once the trust button was
  // pressed.
  if (in.submitted) p.error = in.driveError;
  return p;
}

Footer footer(const FooterInputs& in) {
  switch (in.step) {
    case 0:
      return {{button("Set Up Later", "quiet", Action::Finish, true)},
              {button("Get Started", "primary", Action::GetStarted, true, true)}};
    case 1: {
      Footer f{{button("Back", "normal", Action::Back, !in.driveBusy),
                button("Refresh", "quiet", Action::Refresh, !in.driveBusy)},
               {}};
      if (in.hasTrusted) {
        f.trailing = {button("Continue", "primary", Action::Continue, true, true)};
      } else {
        // A name of only spaces or tabs counts as empty. The test on `driveBusy` also stops a
        // second press while the first is still being worked on.
        const bool canTrust =
            in.choice && !ManageRules::trimmedName(in.name).isEmpty() && !in.driveBusy;
        f.trailing = {button(in.driveBusy ? "Working…" : "Trust This Drive", "primary",
                             Action::Trust, canTrust, true)};
      }
      return f;
    }
    case 2:
      return {
          {button("Back", "normal", Action::Back, !in.sourceBusy)},
          {button("Continue", "primary", Action::Continue, in.hasSources && !in.sourceBusy, true)}};
    default:
      // Back and "Back Up Later" stay enabled during a run, so the user can leave the page; only
      // starting another backup is blocked.
      return {{button("Back", "normal", Action::Back, true)},
              {button("Back Up Later", "normal", Action::Finish, true),
               button("Back Up Now", "primary", Action::BackUpNow,
                      in.hasConnectedDrive && !in.isRunning, true)}};
  }
}

// Moves only for pairs of step and action listed here; any other pair returns `step` unchanged.
// Continue on step 2 gives 3, while Continue on step 3 stays at 3.
int stepAfter(int step, Action action) {
  if (action == Action::GetStarted && step == 0) return 1;
  if (action == Action::Continue && (step == 1 || step == 2)) return step + 1;
  if (action == Action::Back) {
    if (step == 1) return 0;
    if (step == 2) return 1;
    // Asks for the page rather than for step 3, so that each value shown as Ready leads back to
    // the sources: 7 gives 2, as 3 does.
    if (page(step) == Page::Ready) return 2;
  }
  return step;
}

// `count` is the new total, not the difference. Steps other than 1 stay put, so a drive trusted
// elsewhere does not move the user off another page.
int stepAfterTrustedChange(int step, qsizetype count) {
  return step == 1 && count > 0 ? 2 : step;
}

QList<SourceKind> sourceKinds(bool gitAvailable, const PlatformWords::Words& words) {
  const QString git = QStringLiteral("A folder of mirrored repositories.");
  return {{QStringLiteral("folder"), QStringLiteral("Add a folder…"),
           QString::fromUtf8(words.folderDetail), true},
          {QStringLiteral("image"), QStringLiteral("Add a disk image…"),
           QString::fromUtf8(words.imageDetail), true},
          {QStringLiteral("git"), QStringLiteral("Add Git mirrors…"),
           gitAvailable ? git : git + QLatin1Char(' ') + QString::fromUtf8(words.needsGit),
           gitAvailable}};
}

// `all` is the whole list in display order, including `row`. Remove needs at least two sources, so
// the last remaining one has no such button, and the row whose id equals the last one's gets no
// line below.
SourceLine sourceLine(const SourceRow& row, const QList<SourceRow>& all, const QString& home) {
  SourceLine line;
  line.detail = row.typeLabel() + QStringLiteral(" · ") + row.displayPath(home);
  if (row.problems.isEmpty()) {
    line.pillText = QStringLiteral("Ready");
    line.pillKind = QStringLiteral("ok");
  } else {
    line.pillText = QStringLiteral("Needs attention");
    line.pillKind = QStringLiteral("warn");
    line.tooltip = row.problems.join(QStringLiteral("; "));
  }
  line.showsRemove = all.size() >= 2;
  line.ruleBelow = !all.isEmpty() && row.id() != all.last().id();
  return line;
}

std::optional<QString> readyDrive(const QList<DriveRow>& trusted) {
  if (trusted.isEmpty()) return std::nullopt;
  const DriveRow& drive = trusted.front();
  QStringList parts{drive.name};
  if (drive.total) parts << Format::bytes(*drive.total);
  parts << drive.roleLabel();
  return parts.join(QStringLiteral(" · "));
}

QString readySources(const QList<SourceRow>& sources) {
  QStringList names;
  for (const SourceRow& row : sources) names << row.name;
  return names.join(QStringLiteral(", "));
}

QString readyHint(bool hasConnectedDrive) {
  return hasConnectedDrive ? QStringLiteral(
                                 "After each backup, Halvorn Backup restores a test copy to check "
                                 "that it works, then ejects the drive.")
                           : QStringLiteral(
                                 "Connect and unlock your drive to back up now, or back up later "
                                 "from the Overview.");
}

// The fallbacks differ: while nothing is stored, automatic backups show as off and ejecting shows
// as on.
QList<Switch> readySwitches(const PlatformWords::Words& words) {
  return {
      {QStringLiteral("Back up automatically when this drive is connected"),
       QStringLiteral("Halvorn Backup opens at login and watches for the drive. You can turn it "
                      "off in Settings."),
       QStringLiteral("automaticBackups"), false, QStringLiteral("Back up automatically")},
      {QStringLiteral("Eject the drive after each backup"), QString::fromUtf8(words.ejectDetail),
       QStringLiteral("automaticEject"), true, QStringLiteral("Eject after each backup")}};
}

}  // namespace SetupRules
