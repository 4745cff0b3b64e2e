// Texts of byte counts and times as the platform writes them, in the current
// locale and time zone. One home for the formats, used by the records'
// display members and by the views.
#pragma once

#include <QString>

// A byte count in the file-size style: decimal units ("Zero KB", "512 bytes",
// "1 KB", "1.5 MB", "2.25 GB").
QString byteCountText(qint64 bytes);
// A time (seconds since 1970) as an abbreviated date with a short time
// ("Dec 16, 2026 at 3:04 PM" in English).
QString abbreviatedDateTime(double seconds);
// A time (seconds since 1970) as the time of day alone, with seconds, without
// the zone ("3:04:05 PM" in English).
QString timeWithSeconds(double seconds);
