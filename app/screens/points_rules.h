// The decisions of the recovery points page, its list, the point card, the
// recent runs, the folder browser and the restore sheet, as plain functions
// of plain values so that each has a table test. The QML views only lay out
// and draw what these return.
#pragma once

#include "damage_seen.h"
#include "platform/platform_words.h"
#include "point_rows.h"

#include <QDate>
#include <QList>
#include <QLocale>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QTimeZone>
#include <optional>

namespace PointsRules {

// A run record's components: name to state.
using ComponentStates = QMap<QString, RunStatus::ComponentState>;

// --- The list ------------------------------------------------------------------

// Newest first by the point's date, stable; points without a date last, in
// the engine's order.
QList<PointRow> sorted(const QList<PointRow>& points);

// The index in `sorted` of the point shown: the one whose id is `selected`,
// else the first; -1 when there is none.
int shownIndex(const QList<PointRow>& sorted, const std::optional<QString>& selected);

// The point that "Browse Latest Backup" takes: the first current one, else
// the first; -1 when there is none.
int latestIndex(const QList<PointRow>& sorted);

// The point's display label: its id without a date, else `when` of the date
// with the first character upper-cased.
QString label(const PointRow& point, double now, const QLocale& locale, const QTimeZone& zone);

// "Today", "Yesterday", else the locale's weekday, abbreviated month and day.
QString dayLabel(const QDate& day, const QDate& today, const QLocale& locale);

struct DayGroup {
  QDate day;               // the calendar day in `zone`; 0001-01-01 for points without a date
  QString header;          // dayLabel, upper-cased
  QList<PointRow> points;  // in the order given
};
// `sorted` grouped by calendar day, newest day first; a point without a date
// counts as the most distant past.
QList<DayGroup> dayGroups(const QList<PointRow>& sorted, double now, const QLocale& locale,
                          const QTimeZone& zone);

// The time of day in the locale's short style, or "Older point"; " · Latest"
// follows for the current point.
QString rowTitle(const PointRow& point, const QLocale& locale, const QTimeZone& zone);

// "<n> of <m> changed · tested ✓" / "… · test failed" / "… · copy didn't
// match" / "… · not tested" by the point's newest restore test or restored
// copy; the count only when the run that
// published the point is known (`components`, name to state).
QString summary(const std::optional<ComponentStates>& components, TestVerdict tested);

// --- The page -------------------------------------------------------------------

// "<n> points on <drive> · nothing is ever overwritten", or the drive-less
// text without a points answer (`count` none).
QString subtitle(std::optional<int> count, const QString& drive);

// Another trusted drive connected beside the one the page lists.
struct OtherDrive {
  QString name;
  int count = 0;                 // its points
  std::optional<double> newest;  // its newest point's time
};
// What the page says of the other drives that hold points, which it does not
// list: "<name> holds <n> point(s) too[, including the newest]. To see them
// here, eject <the drives connected beside it>." for each; empty without one.
// `shownNewest` is the newest time of the points listed, `connected` the
// names of all trusted drives connected.
QString otherDrivesNote(std::optional<double> shownNewest, const QList<OtherDrive>& others,
                        const QStringList& connected);
// "Browse Latest Backup", or with other drives holding points, which
// drive's latest it opens: "Browse Latest on <drive>".
QString browseLatestTitle(bool othersHoldPoints, const QString& drive);

// The card shown while the drive lists no points: "Reading the drive…"
// while a query runs or none has answered yet, why nothing is listed when
// the connected drive (`drive`, its name) could not be read, else "No
// recovery points on this drive yet.".
QString emptyText(bool loading, bool answered, bool failed, const QString& drive);

// --- The point card -------------------------------------------------------------

// "<drive> · <bytes> stored here · restore test passed|restore test
// failed|a restored copy didn't match|not tested yet", empty parts dropped.
QString detailLine(const QString& drive, qint64 stored, TestVerdict tested, const QLocale& locale);

// " · changed in this backup", " · unchanged", or nothing without a state.
QString changeNote(const std::optional<ComponentStates>& components, const QString& item);

// What the card says when the manifest lists nothing: nothing while the
// drive's library folder is gone (`driveThere` false: the drive is going).
QString emptyManifestText(bool hasManifest, bool driveThere = true,
                          const PlatformWords::Words& words = PlatformWords::host);

// --- Browser and restore sheet --------------------------------------------------

// The breadcrumb: the point's label, the item's name and the path, joined by " › ".
QString breadcrumb(const QString& pointLabel, const QString& itemName, const QStringList& path);

// `path` with the home folder written "~" when the path is the home folder
// or lies below it; any other path unchanged.
QString homeTilde(const QString& path, const QString& home);

// Whether `target` (which need not exist yet) lies on one of `mounts`, the
// mount folders of the trusted drives: links and ".." are resolved as far as
// the path exists.
bool onDrive(const QString& target, const QStringList& mounts);

// The refusal shown when the chosen place is on a backup drive.
QString onDriveRefusal();

// "From the <label> backup on <drive or "your drive">."
QString sheetSource(const QString& pointLabel, const std::optional<QString>& driveName);

// What the sheet's controls do in its state: `started` is whether "Restore"
// was pressed in this sheet, `busy` the model's restore flag, `failed` whether
// the model holds a restore error.
struct SheetControls {
  bool chooseEnabled = true;
  bool progress = false;
  bool messages = false;
  QString closeTitle;
  bool closeEnabled = true;
  bool restoreShown = true;
  bool restoreEnabled = true;
  bool operator==(const SheetControls&) const = default;
};
SheetControls sheetControls(bool started, bool busy, bool failed);

}  // namespace PointsRules
