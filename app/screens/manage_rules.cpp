/*
 * Works out what the settings and drive screens show: option lists, status texts, which buttons
 * are enabled and the state of the sheet that adds or replaces a drive. The functions keep no
 * state and compute their results from their arguments. For the sheet, candidates filters the
 * drives, choice looks up the selected UUID among them and copySource finds the drive to copy
 * from. addDriveSheet and copyFrom both build on these three, so the offer on screen and the copy
 * that follows obey the same rules.
 */
#include "manage_rules.h"

namespace ManageRules {

namespace {

bool isNameSpace(QChar c) {
  // A tab is a control character in Unicode, not a space separator, so it needs its own test. Line
  // breaks are in neither group and are not trimmed.
  return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

}  // namespace

// In the order of SettingsTab.
QList<Option> settingsTabs() {
  // shownTab casts a position in this list to SettingsTab, so an entry added or moved here needs
  // the same change in the enum.
  return {{QStringLiteral("automation"), QStringLiteral("Automation")},
          {QStringLiteral("retention"), QStringLiteral("Retention")},
          {QStringLiteral("security"), QStringLiteral("Security")}};
}

SettingsTab shownTab(const QString& tab) {
  // The options are listed in the order of SettingsTab.
  const QList<Option> tabs = settingsTabs();
  // "security" is found at index 2 and gives SettingsTab(2); a text that matches no option falls
  // through to Automation.
  for (qsizetype i = 0; i < tabs.size(); ++i)
    if (tabs[i].value == tab) return SettingsTab(i);
  return SettingsTab::Automation;
}

QList<AutomationSwitch> automationSwitches(const PlatformWords::Words& words) {
  return {
      {QStringLiteral("Back up when a trusted drive is connected"),
       QString::fromUtf8(words.automaticDetail), QStringLiteral("automaticBackups"), false},
      {QStringLiteral("Test restoration after each new backup"),
       QStringLiteral("Only when something changed."), QStringLiteral("testAfterBackup"), true},
      {QStringLiteral("Eject after a successful backup"),
       QStringLiteral("With testing on, the drive is ejected only after the test passes."),
       QStringLiteral("automaticEject"), false},
      {QStringLiteral("Remind me to test restoration"),
       QStringLiteral("Shows a reminder on the Overview if no restore test passed in 7 days."),
       QStringLiteral("remindTest"), true},
  };
}

QString loginItemKey() {
  // The same key as the first entry of automationSwitches; the two must change together.
  return QStringLiteral("automaticBackups");
}

QString markerSummary(const QList<DriveRow>& trusted) {
  QStringList entries;
  for (const DriveRow& drive : trusted) {
    if (!drive.connected) continue;
    // The mismatch is tested first, so a drive that is marked but whose markerOK is false reads
    // "doesn't match".
    const QString state = drive.markerOK == false ? QStringLiteral(": doesn't match")
                          : drive.marked          ? QStringLiteral(": matches")
                                                  : QStringLiteral(": being added");
    entries << drive.name + state;
  }
  // Reached with no trusted drives and also when none of them is connected. Otherwise two drives A
  // and B might read "A: matches; B: being added."
  if (entries.isEmpty()) return QStringLiteral("Connect a drive to check it.");
  return entries.join(QStringLiteral("; ")) + QLatin1Char('.');
}

PillText markerPill(const QList<DriveRow>& trusted) {
  // One mismatch anywhere in the list decides the pill; an empty list gives "On".
  for (const DriveRow& drive : trusted)
    if (drive.markerOK == false) return {QStringLiteral("Mismatch"), QStringLiteral("bad")};
  return {QStringLiteral("On"), QStringLiteral("ok")};
}

QList<Option> roleOptions() {
  return {{QStringLiteral("primary"), QStringLiteral("Primary")},
          {QStringLiteral("secondary"), QStringLiteral("Secondary")},
          {QStringLiteral("additional"), QStringLiteral("Additional")}};
}

QString volumeLine(const DriveRow& drive, const PlatformWords::Words& words) {
  const QString encrypted = QString::fromUtf8(words.encrypted);
  // The volume name is shown only while the drive is connected; otherwise the encryption wording
  // stands alone.
  if (drive.connected && !drive.volumeName.isEmpty())
    return QStringLiteral("Volume ") + drive.volumeName + QStringLiteral(" · ") + encrypted;
  return encrypted;
}

bool changesRole(const DriveRow& drive, const QString& chosen) {
  return chosen != drive.role;
}

DriveButtons driveButtons(const DrivesPageInputs& in) {
  const bool idle = !in.driveBusy && !in.isRunning;
  // The second value ignores a running backup and the fifth ignores a busy drive; the others need
  // both to be idle, and the fourth also two trusted drives. With isRunning true and driveBusy
  // false, only the second is true.
  return {idle, !in.driveBusy, idle, idle && in.trustedCount >= 2, !in.isRunning};
}

bool showsEject(const DriveRow& drive) {
  return drive.connected && drive.eligible;
}

std::optional<QString> stripInfo(bool driveBusy, const std::optional<QString>& driveMessage) {
  // Counterpart of workingText: driveBusy decides which of the two returns the message, so it
  // never appears in both places.
  if (driveBusy) return std::nullopt;
  return driveMessage;
}

std::optional<QString> workingText(bool driveBusy, const std::optional<QString>& driveMessage) {
  if (!driveBusy) return std::nullopt;
  return driveMessage;
}

Lines ejectLines(bool askedHere, const std::optional<QString>& ejectMessage,
                 const std::optional<QString>& error) {
  // A result that was asked for elsewhere leaves both lines empty.
  if (!askedHere) return {};
  return {ejectMessage, error};
}

QString stopTrustingTitle(const std::optional<DriveRow>& drive) {
  return QStringLiteral("Stop trusting ") + (drive ? drive->name : QStringLiteral("this drive")) +
         QLatin1Char('?');
}

QList<DriveRow> candidates(const QList<DriveRow>& drives) {
  QList<DriveRow> rows;
  for (const DriveRow& drive : drives)
    if (drive.connected && !drive.trusted) rows << drive;
  return rows;
}

std::optional<DriveRow> choice(const QList<DriveRow>& candidates,
                               const std::optional<QString>& selected) {
  // The search runs over the candidates, so a selected drive that has since been disconnected or
  // become trusted gives no choice. UUIDs are compared exactly, including case.
  if (!selected) return std::nullopt;
  for (const DriveRow& drive : candidates)
    if (drive.uuid == *selected) return drive;
  return std::nullopt;
}

std::optional<DriveRow> copySource(const QList<DriveRow>& drives,
                                   const std::optional<DriveRow>& replacing) {
  // The replaced drive is returned as given, without checking that it is connected; addDriveSheet
  // does that separately. Otherwise the first trusted, connected drive with a library wins, so
  // list order matters.
  if (replacing) return replacing;
  for (const DriveRow& drive : drives)
    if (drive.trusted && drive.connected && drive.hasLibrary) return drive;
  return std::nullopt;
}

QString nameAfterChoosing(const QString& name, const DriveRow& drive,
                          const QList<DriveRow>& candidates) {
  if (name.isEmpty()) return drive.volumeName;
  // A name equal to a candidate's volume name is taken as filled in by an earlier choice and
  // follows the new one. With candidates "Disk A" and "Disk B", choosing B turns "Disk A" into
  // "Disk B" but leaves "Office" alone.
  for (const DriveRow& candidate : candidates)
    if (candidate.volumeName == name) return drive.volumeName;
  return name;
}

QString trimmedName(const QString& name) {
  qsizetype first = 0;
  qsizetype last = name.size();
  while (first < last && isNameSpace(name[first])) ++first;
  while (last > first && isNameSpace(name[last - 1])) --last;
  // For "  My Disk " first is 2 and last is 9, which keeps the 7 characters between. For blanks
  // only, first reaches last and the result is empty.
  return name.mid(first, last - first);
}

AddDriveSheetState addDriveSheet(const AddDriveInputs& in, const PlatformWords::Words& words) {
  AddDriveSheetState s;
  const bool replacing = in.replacing.has_value();
  const QString replaced = replacing ? in.replacing->name : QString();
  s.title =
      replacing ? QStringLiteral("Replace ") + replaced : QStringLiteral("Add a destination drive");
  s.explanation = replacing ? QStringLiteral("Connect both drives. Everything on ") + replaced +
                                  QStringLiteral(
                                      " is copied to the new drive and every file is checked. Then "
                                      "the new drive is trusted. "
                                      "Nothing on ") +
                                  replaced +
                                  QStringLiteral(" changes; afterward you can stop trusting it.")
                            : PlatformWords::connectHint(words);
  // The replaced drive as the current list reports it.
  bool replacedConnected = false;
  if (replacing) {
    // The connection is read from the current list, not from in.replacing, which may hold an older
    // state. A replaced drive that is no longer listed counts as not connected.
    for (const DriveRow& drive : in.drives)
      if (drive.uuid == in.replacing->uuid) replacedConnected = drive.connected;
    if (!replacedConnected)
      s.replacedMissing =
          QStringLiteral("Connect and unlock ") + replaced + QStringLiteral(" too.");
  }
  s.candidates = candidates(in.drives);
  // Depends on s.candidates being filled just above.
  s.choice = choice(s.candidates, in.selected);
  // No role is asked for when replacing, because submittedRole then takes the replaced drive's.
  s.showsRole = s.choice && !replacing;
  const std::optional<DriveRow> source = copySource(in.drives, in.replacing);
  // Offered only when there is something to copy and the chosen drive has no library yet. When
  // replacing, showsRole is false, so there is no toggle: copying is not optional then.
  if (s.showsRole && source && !s.choice->hasLibrary)
    s.copyToggle = QStringLiteral("Copy existing backups from ") + source->name +
                   QStringLiteral(" (recommended)");
  s.primaryTitle = replacing ? QStringLiteral("Copy and Add") : QStringLiteral("Add Drive");
  // A name of blanks only doesn't count as a name. Replacing also needs the old drive connected,
  // since it is the source of the copy.
  s.canSubmit = s.choice && !trimmedName(in.name).isEmpty() && !in.driveBusy &&
                (!replacing || replacedConnected);
  s.closeTitle = in.driveBusy ? QStringLiteral("Working…") : QStringLiteral("Close");
  return s;
}

std::optional<DriveRow> copyFrom(const AddDriveInputs& in) {
  // Replacing copies regardless of in.copy and of the selection.
  if (in.replacing) return in.replacing;
  const std::optional<DriveRow> picked = choice(candidates(in.drives), in.selected);
  // The same library condition as the toggle's, so a copy flag left set from an earlier choice has
  // no effect on a drive that already has a library.
  if (!picked || !in.copy || picked->hasLibrary) return std::nullopt;
  return copySource(in.drives, std::nullopt);
}

QString submittedRole(const std::optional<DriveRow>& replacing, const QString& role) {
  return replacing ? replacing->role : role;
}

}  // namespace ManageRules
