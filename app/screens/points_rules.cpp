/*
 * Holds the ordering, selection and wording rules of the points page and restore sheet as free
 * functions without stored state. Time, locale and zone are passed in, so equal arguments give
 * equal texts; only onDrive() consults the file system. sorted() comes first in the flow:
 * shownIndex(), latestIndex() and dayGroups() take its result, and the indexes they return are
 * valid for that same list only.
 */
#include "points_rules.h"

#include "format.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <algorithm>

namespace PointsRules {

namespace {

const QString kDot = QStringLiteral(" \u00B7 ");

// Seconds since 1970 of the point's date; the most distant past without one.
double sortKey(const PointRow& point) {
  // Minus infinity places undated points after every dated one in a newest-first sort, and undated
  // points compare as equal to each other.
  const std::optional<QDateTime> date = point.date();
  return date ? double(date->toMSecsSinceEpoch()) / 1000.0
              : -std::numeric_limits<double>::infinity();
}

QString capitalizedFirst(QString text) {
  if (!text.isEmpty()) text[0] = text[0].toUpper();
  return text;
}

// `path` made absolute and canonical as far as it exists, the rest appended.
QString resolved(const QString& path) {
  // Canonicalising needs an existing path, but a restore target may not exist yet. So the path is
  // shortened until something exists, that part is canonicalised and the removed names are put
  // back. If only "/mnt/d" exists and links to "/media/d", "/mnt/d/new/x" becomes
  // "/media/d/new/x".
  QString existing =
      QDir::cleanPath(QDir::isAbsolutePath(path) ? path : QDir::current().absoluteFilePath(path));
  QStringList rest;
  while (!QFileInfo::exists(existing)) {
    const QFileInfo info(existing);
    const QString parent = info.path();
    // A root is its own parent; without this test a root that does not exist would loop forever.
    if (parent == existing) break;
    // Names come off from the end, so prepending restores their order.
    rest.prepend(info.fileName());
    existing = parent;
  }
  QString base = QFileInfo(existing).canonicalFilePath();
  // canonicalFilePath() is empty for a path that does not exist, which is possible after the break
  // above.
  if (base.isEmpty()) base = existing;
  for (const QString& part : rest) base = QDir(base).filePath(part);
  return QDir::cleanPath(base);
}

bool within(const QString& path, const QString& folder) {
  if (folder.isEmpty()) return false;
  if (path == folder) return true;
  // The trailing slash keeps siblings apart: "/mnt/disk2" starts with "/mnt/disk" but not with
  // "/mnt/disk/". A folder such as "/" already ends in one and must not get a second.
  const QString prefix = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
  return path.startsWith(prefix);
}

}  // namespace

QList<PointRow> sorted(const QList<PointRow>& points) {
  QList<PointRow> result = points;
  // Stable, so points with the same date, or without one, keep the order they came in and rows do
  // not swap between refreshes.
  std::stable_sort(result.begin(), result.end(),
                   [](const PointRow& a, const PointRow& b) { return sortKey(a) > sortKey(b); });
  return result;
}

int shownIndex(const QList<PointRow>& sorted, const std::optional<QString>& selected) {
  // -1 means an empty list and nothing else. A choice that is no longer listed falls back to row
  // 0, the newest point.
  if (sorted.isEmpty()) return -1;
  if (selected) {
    for (int i = 0; i < sorted.size(); ++i)
      if (sorted[i].id == *selected) return i;
  }
  return 0;
}

int latestIndex(const QList<PointRow>& sorted) {
  // The point marked current wins even if it is not the first row; the newest one stands in when
  // none is marked.
  for (int i = 0; i < sorted.size(); ++i)
    if (sorted[i].current) return i;
  return sorted.isEmpty() ? -1 : 0;
}

QString label(const PointRow& point, double now, const QLocale& locale, const QTimeZone& zone) {
  const std::optional<QDateTime> date = point.date();
  // Without a date the id is the only thing left to tell the point by.
  if (!date) return point.id;
  return capitalizedFirst(
      Format::when(double(date->toMSecsSinceEpoch()) / 1000.0, now, locale, zone));
}

QString dayLabel(const QDate& day, const QDate& today, const QLocale& locale) {
  if (day == today) return QStringLiteral("Today");
  if (day == today.addDays(-1)) return QStringLiteral("Yesterday");
  return locale.toString(day, QStringLiteral("dddd, MMM d"));
}

QList<DayGroup> dayGroups(const QList<PointRow>& sorted, double now, const QLocale& locale,
                          const QTimeZone& zone) {
  // Days are cut in the given zone, for today and for the points alike: 23:30 UTC belongs to the
  // next day in a zone one hour ahead.
  const QDate today = QDateTime::fromMSecsSinceEpoch(qint64(now * 1000.0), zone).date();
  QList<DayGroup> groups;
  for (const PointRow& point : sorted) {
    const std::optional<QDateTime> date = point.date();
    // Undated points share one placeholder day, which sorts below real dates and so ends up last.
    const QDate day = date ? date->toTimeZone(zone).date() : QDate(1, 1, 1);
    auto group =
        std::find_if(groups.begin(), groups.end(), [&](const DayGroup& g) { return g.day == day; });
    if (group == groups.end()) {
      groups.append({day, dayLabel(day, today, locale).toUpper(), {}});
      // append() may move the list's storage and invalidate `group`, so the iterator is taken
      // again.
      group = groups.end() - 1;
    }
    group->points.append(point);
  }
  // Orders the days only; within a day the points keep the order of the input.
  std::stable_sort(groups.begin(), groups.end(),
                   [](const DayGroup& a, const DayGroup& b) { return a.day > b.day; });
  return groups;
}

QString rowTitle(const PointRow& point, const QLocale& locale, const QTimeZone& zone) {
  const std::optional<QDateTime> date = point.date();
  // Only the time of day is given, as the day stands in the group's header.
  QString title = date ? Format::clock(double(date->toMSecsSinceEpoch()) / 1000.0, locale, zone)
                       : QStringLiteral("Older point");
  if (point.current) title += kDot + QStringLiteral("Latest");
  return title;
}

QString summary(const std::optional<ComponentStates>& components, TestVerdict tested) {
  QStringList parts;
  // An unknown run leaves the count out instead of claiming zero changes. With four components of
  // which one is verified, a passed test gives "1 of 4 changed · tested ✓".
  if (components) {
    const qsizetype changed =
        std::count(components->cbegin(), components->cend(), RunStatus::ComponentState::verified);
    parts << QStringLiteral("%1 of %2 changed").arg(changed).arg(components->size());
  }
  switch (tested) {
    case TestVerdict::passed:
      parts << QStringLiteral("tested \u2713");
      break;
    case TestVerdict::damaged:
      parts << QStringLiteral("test failed");
      break;
    case TestVerdict::copyDiffered:
      parts << QStringLiteral("copy didn't match");
      break;
    case TestVerdict::none:
      parts << QStringLiteral("not tested");
      break;
  }
  return parts.join(kDot);
}

QString subtitle(std::optional<int> count, const QString& drive) {
  // No count means no answer yet, which differs from a count of 0 on a drive that was read.
  if (!count) return QStringLiteral("Backups are listed from the connected destination drive");
  return Format::counted(*count, QStringLiteral("point")) + QStringLiteral(" on ") + drive + kDot +
         QStringLiteral("nothing is ever overwritten");
}

QString otherDrivesNote(std::optional<double> shownNewest, const QList<OtherDrive>& others,
                        const QStringList& connected) {
  QStringList sentences;
  for (const OtherDrive& other : others) {
    if (other.count == 0) continue;
    // Strictly newer than the newest shown point, so an equal date does not count. If the shown
    // list has no date, any dated point does.
    const bool newest = other.newest && (!shownNewest || *other.newest > *shownNewest);
    // The drive to be seen is the one to leave connected, so all the others are named: with A, B
    // and C connected, the sentence about B says to eject A and C.
    QStringList eject = connected;
    eject.removeAll(other.name);
    sentences << other.name + QStringLiteral(" holds ") +
                     Format::counted(other.count, QStringLiteral("point")) +
                     QStringLiteral(" too") +
                     (newest ? QStringLiteral(", including the newest") : QString()) +
                     QStringLiteral(". To see them here, eject ") +
                     eject.join(QStringLiteral(" and ")) + QLatin1Char('.');
  }
  return sentences.join(QLatin1Char(' '));
}

QString browseLatestTitle(bool othersHoldPoints, const QString& drive) {
  // The drive is named only where there is a choice to be confused about, and only if its name is
  // known.
  if (!othersHoldPoints || drive.isEmpty()) return QStringLiteral("Browse Latest Backup");
  return QStringLiteral("Browse Latest on ") + drive;
}

QString emptyText(bool loading, bool answered, bool failed, const QString& drive) {
  // Loading is tested first, so a retry replaces the failure text while it runs.
  if (loading) return QStringLiteral("Reading the drive\u2026");
  // Never "no points" for a drive that was not read: the message strip above
  // says why.
  if (!answered && failed)
    return QStringLiteral("The recovery points on ") + drive + QStringLiteral(" couldn't be read.");
  // Neither an answer nor a failure: the first reply is still outstanding.
  if (!answered) return QStringLiteral("Reading the drive\u2026");
  return QStringLiteral("No recovery points on this drive yet.");
}

QString detailLine(const QString& drive, qint64 stored, TestVerdict tested, const QLocale& locale) {
  QStringList parts;
  // An unknown drive name is skipped, so the line does not begin with a separator.
  if (!drive.isEmpty()) parts << drive;
  parts << Format::bytes(stored, locale) + QStringLiteral(" stored here");
  switch (tested) {
    case TestVerdict::passed:
      parts << QStringLiteral("restore test passed");
      break;
    case TestVerdict::damaged:
      parts << QStringLiteral("restore test failed");
      break;
    case TestVerdict::copyDiffered:
      parts << QStringLiteral("a restored copy didn't match");
      break;
    case TestVerdict::none:
      parts << QStringLiteral("not tested yet");
      break;
  }
  return parts.join(kDot);
}

QString changeNote(const std::optional<ComponentStates>& components, const QString& item) {
  // An item the run does not mention gets no note, since nothing is known of its change. The notes
  // below begin with the separator because they are meant to follow other text.
  if (!components || !components->contains(item)) return {};
  return components->value(item) == RunStatus::ComponentState::verified
             ? kDot + QStringLiteral("changed in this backup")
             : kDot + QStringLiteral("unchanged");
}

QString emptyManifestText(bool hasManifest, bool driveThere, const PlatformWords::Words& words) {
  // When the drive has gone, an unreadable manifest says nothing about the point, so no text is
  // given.
  if (!driveThere) return {};
  return hasManifest ? QStringLiteral("This point's contents couldn't be read.")
                     : QString::fromUtf8(words.olderPoint);
}

QString breadcrumb(const QString& pointLabel, const QString& itemName, const QStringList& path) {
  return (QStringList{pointLabel, itemName} + path).join(QStringLiteral(" \u203A "));
}

QString homeTilde(const QString& path, const QString& home) {
  const QString base = QDir::cleanPath(home);
  // With "/" as home, the root itself would otherwise be shortened to "~".
  if (base.isEmpty() || base == QLatin1String("/")) return path;
  if (path == base) return QStringLiteral("~");
  // The slash is part of the test: for home "/home/me", "/home/me/x" becomes "~/x" while
  // "/home/me2" is left alone.
  if (path.startsWith(base + QLatin1Char('/'))) return QLatin1Char('~') + path.mid(base.size());
  return path;
}

bool onDrive(const QString& target, const QStringList& mounts) {
  if (target.isEmpty()) return false;
  // Both sides are resolved before comparing, so a link that leads onto the drive is recognised,
  // as is a target folder not created yet.
  const QString place = resolved(target);
  return std::any_of(mounts.cbegin(), mounts.cend(), [&](const QString& mount) {
    // An empty mount has to be skipped: it would resolve to the current directory and match
    // targets below it.
    return !mount.isEmpty() && within(place, resolved(mount));
  });
}

QString onDriveRefusal() {
  return QStringLiteral(
      "Choose a folder on this computer. The backup drive is only read from, "
      "so nothing can be restored onto it.");
}

QString sheetSource(const QString& pointLabel, const std::optional<QString>& driveName) {
  return QStringLiteral("From the ") + pointLabel + QStringLiteral(" backup on ") +
         driveName.value_or(QStringLiteral("your drive")) + QLatin1Char('.');
}

SheetControls sheetControls(bool started, bool busy, bool failed) {
  // Before the start everything but progress and messages is on offer. While busy, progress shows
  // and choosing, restoring and closing are disabled. After success only "Done" remains; after a
  // failure the restore button and the choice of folder come back beside it.
  SheetControls c;
  // After a failure the user may pick another place: the failed attempt may
  // have left its new folder behind, and a retry into it could never succeed.
  c.chooseEnabled = !started || (!busy && failed);
  c.progress = busy;
  c.messages = started;
  c.closeTitle = started && !busy ? QStringLiteral("Done") : QStringLiteral("Cancel");
  c.closeEnabled = !busy;
  c.restoreShown = !started || failed;
  c.restoreEnabled = !busy;
  return c;
}

}  // namespace PointsRules
