// Display texts shared by the views: byte counts, times and run status words.
// Locale and time zone are parameters so that tests can pin them; the views
// use the user's current ones.
#pragma once

#include "pill_kind.h"

#include <QLocale>
#include <QString>
#include <QTimeZone>
#include <optional>

namespace Format {

// A byte count in decimal file-size units ("999 bytes", "1 KB", "1.5 MB",
// "2.35 GB"), numbers written in the locale's style.
QString bytes(qint64 count, const QLocale& locale = QLocale());

// "never" without a time; "today at 3:07 PM" / "yesterday at 3:07 PM" when
// the calendar of `zone` counts the time as today or yesterday as seen at
// `now`; otherwise the locale's abbreviated date with its short time
// ("Dec 1, 2026, 3:07 PM"). Times are seconds since 1970.
QString when(std::optional<double> time, double now, const QLocale& locale,
             const QTimeZone& zone);
// The same with the current time, the user's locale and the system zone.
QString when(std::optional<double> time);

// "New backup", "Unchanged", "Test passed", "Running", else the word with
// each word capitalised ("failed" gives "Failed"). Exact, case-sensitive.
QString runLabel(const QString& status);

// ok for "completed", "unchanged", "verified"; active for "running"; off for
// "cancelled", "skipped", "busy"; warn for every other word.
PillKind runKind(const QString& status);

}  // namespace Format
