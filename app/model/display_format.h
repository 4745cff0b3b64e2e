// Texts of byte counts and times as the platform's formatters write them, in
// a locale and a time zone (the user's current ones unless given). The one
// home of these formats: the records' display members, the model's activity
// text and every view take them from here, so one drive's free space and one
// moment read the same on every screen, on one clock, the locale's. Locale
// and zone are parameters so that tests can pin them.
#pragma once

#include <QLocale>
#include <QString>
#include <QTimeZone>
#include <optional>

namespace Format {

// A byte count in the file-size style: decimal units of 1000, the unit's
// places with trailing zeros dropped, numbers in the locale's style ("Zero
// KB", "1 byte", "999 bytes", "2 KB", "1.5 MB", "999.7 GB", "2.35 TB").
QString bytes(qint64 count, const QLocale& locale = QLocale());

// The time of day alone in the locale's short style ("3:07 PM").
QString clock(double seconds, const QLocale& locale = QLocale(),
              const QTimeZone& zone = QTimeZone::systemTimeZone());
// The same clock with seconds, without the zone ("3:07:42 PM").
QString clockWithSeconds(double seconds, const QLocale& locale = QLocale(),
                         const QTimeZone& zone = QTimeZone::systemTimeZone());
// The locale's abbreviated date with its short time, as the locale joins
// them ("Dec 1, 2026, 3:07 PM").
QString dateTime(double seconds, const QLocale& locale = QLocale(),
                 const QTimeZone& zone = QTimeZone::systemTimeZone());

// `n` in decimal and the noun, which takes an "s" unless n is 1 ("1
// point", "2 points", "0 points").
QString counted(qint64 n, const QString& noun);

// "never" without a time; "today at 3:07 PM" / "yesterday at 3:07 PM" when
// the calendar of `zone` counts the time as today or yesterday as seen at
// `now`; otherwise `dateTime`. Times are seconds since 1970.
QString when(std::optional<double> time, double now, const QLocale& locale, const QTimeZone& zone);
// The same with the current time, the user's locale and the system zone.
QString when(std::optional<double> time);

}  // namespace Format
