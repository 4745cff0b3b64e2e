// The one formatter of byte counts and times, with the locale and zone
// pinned: the file-size style, and one clock for every time text.
#include "display_format.h"

#include <QDateTime>
#include <QtTest>
#include <limits>

namespace {
// Fixed locale and zone keep the expected texts independent of the machine running the test. New
// York is five hours behind UTC in December, so `kNow` is 20:00 UTC on the 16th.
const QLocale kUS(QLocale::English, QLocale::UnitedStates);
const QTimeZone kZone("America/New_York");
// 2026-12-16 15:00 in New York.
const double kNow = QDateTime(QDate(2026, 12, 16), QTime(15, 0), kZone).toSecsSinceEpoch();
// Seconds since 1970 for a New York wall-clock time in 2026, the same year and zone as `kNow`, so
// rows differ from it by day and time alone.
double at(int month, int day, int hour, int minute, int second = 0) {
  return QDateTime(QDate(2026, month, day), QTime(hour, minute, second), kZone).toSecsSinceEpoch();
}
// ICU writes a narrow no-break space before the day period in recent locales.
QString plain(QString s) {
  return s.replace(QChar(0x202F), QLatin1Char(' '));
}
}  // namespace

// Qt Test pairs a slot with its `_data` twin by name and runs it once per row, so renaming one of
// a pair means renaming the other.
class DisplayFormatTest : public QObject {
  Q_OBJECT
 private slots:
  void bytes_data() {
    QTest::addColumn<qint64>("count");
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << qint64(0) << "en_US"
                          << "Zero KB";
    QTest::newRow("one") << qint64(1) << "en_US"
                         << "1 byte";
    QTest::newRow("below a kilobyte") << qint64(999) << "en_US"
                                      << "999 bytes";
    QTest::newRow("kilobyte") << qint64(1000) << "en_US"
                              << "1 KB";
    // 1499 / 1000 is 1.499, and kilobytes have no decimal places, so it shows as 1.
    QTest::newRow("kilobytes round down") << qint64(1499) << "en_US"
                                          << "1 KB";
    QTest::newRow("kilobytes round") << qint64(1500) << "en_US"
                                     << "2 KB";
    // 999.5 rounds to 1000 at kilobyte precision, so the value moves on to 0.9995 MB, which one
    // decimal place writes as "1.0" and trimming turns into "1".
    QTest::newRow("rounds up to the next unit") << qint64(999'500) << "en_US"
                                                << "1 MB";
    QTest::newRow("carries to the next unit") << qint64(999'999) << "en_US"
                                              << "1 MB";
    QTest::newRow("megabytes keep one place") << qint64(1'540'000) << "en_US"
                                              << "1.5 MB";
    QTest::newRow("whole megabytes") << qint64(2'000'000) << "en_US"
                                     << "2 MB";
    QTest::newRow("gigabytes keep two places") << qint64(2'345'000'000) << "en_US"
                                               << "2.35 GB";
    // At two places 999.7 stays below 1000, so no carry happens; the padded "999.70" loses its
    // last zero.
    QTest::newRow("just under a terabyte") << qint64(999'700'000'000) << "en_US"
                                           << "999.7 GB";
    // 999.996 × 100 rounds to 100000, which is 1000 once scaled back, so the carry to terabytes
    // happens before the number is written.
    QTest::newRow("rounds to a terabyte") << qint64(999'996'000'000) << "en_US"
                                          << "1 TB";
    QTest::newRow("whole terabytes") << qint64(5'000'000'000'000) << "en_US"
                                     << "5 TB";
    // The size of the number picks the unit and the sign is kept: -1.5 rounds away from zero to
    // -2.
    QTest::newRow("negative") << qint64(-1500) << "en_US"
                              << "-2 KB";
    // Exabytes are the last unit, where the loop ends for want of a next one.
    QTest::newRow("largest") << std::numeric_limits<qint64>::max() << "en_US"
                             << "9.22 EB";
    // Trimming looks for the locale's own decimal point, so a comma must work as well as a dot.
    QTest::newRow("locale's decimal comma") << qint64(1'500'000) << "de_DE"
                                            << "1,5 MB";
  }
  void bytes() {
    QFETCH(qint64, count);
    QFETCH(QString, locale);
    QFETCH(QString, text);
    QCOMPARE(Format::bytes(count, QLocale(locale)), text);
  }

  void when_data() {
    QTest::addColumn<std::optional<double>>("time");
    QTest::addColumn<QString>("text");
    // An empty time is answered before either calendar day is worked out.
    QTest::newRow("never") << std::optional<double>() << "never";
    QTest::newRow("today") << std::optional<double>(at(12, 16, 9, 5)) << "today at 9:05 AM";
    QTest::newRow("just after midnight")
        << std::optional<double>(at(12, 16, 0, 0)) << "today at 12:00 AM";
    // 23:59 is almost nine hours after `kNow`. Calendar days are compared, not the order of the
    // two moments, so it still counts as today.
    QTest::newRow("later today, a clock ahead")
        << std::optional<double>(at(12, 16, 23, 59)) << "today at 11:59 PM";
    QTest::newRow("yesterday") << std::optional<double>(at(12, 15, 18, 30))
                               << "yesterday at 6:30 PM";
    // One minute before yesterday began: the nearest past time that gets the full date.
    QTest::newRow("two days ago") << std::optional<double>(at(12, 14, 23, 59))
                                  << "Dec 14, 2026, 11:59 PM";
    // There is no wording for tomorrow, so a future day falls through to the full date.
    QTest::newRow("tomorrow") << std::optional<double>(at(12, 17, 8, 0)) << "Dec 17, 2026, 8:00 AM";
  }
  void when() {
    QFETCH(std::optional<double>, time);
    QFETCH(QString, text);
    QCOMPARE(plain(Format::when(time, kNow, kUS, kZone)), text);
  }

  void whenFollowsTheZonesCalendar() {
    // 03:00 UTC on the 16th is still the 15th in New York.
    const double t =
        QDateTime(QDate(2026, 12, 16), QTime(3, 0), QTimeZone::utc()).toSecsSinceEpoch();
    QCOMPARE(plain(Format::when(t, kNow, kUS, kZone)), QStringLiteral("yesterday at 10:00 PM"));
    // `kNow` falls on the 16th in both zones, so the different answers come from the day of `t`
    // alone.
    QCOMPARE(plain(Format::when(t, kNow, kUS, QTimeZone::utc())),
             QStringLiteral("today at 3:00 AM"));
  }

  // Every time text runs on one clock: the point list's "2:11 PM", the
  // activity's "2:11:22 PM" and "today at 2:11 PM" agree, whatever locale
  // the process has, the C locale among them.
  void oneClock_data() {
    // The column holds a QLocale rather than a name so that the C locale can be a row like the
    // others.
    QTest::addColumn<QLocale>("locale");
    QTest::newRow("en_US") << kUS;
    QTest::newRow("C") << QLocale::c();
    QTest::newRow("de_DE") << QLocale(QLocale::German, QLocale::Germany);
  }
  void oneClock() {
    QFETCH(QLocale, locale);
    // The seconds, 22, cannot be mistaken for the hour (14 or 2) or the minute (11), which the
    // search for "22" below relies on.
    const double t = at(12, 16, 14, 11, 22);
    const QString clock = Format::clock(t, locale, kZone);
    // No `plain` is needed here: both sides come from the same formatter and carry the same kind
    // of space.
    QCOMPARE(Format::when(t, kNow, locale, kZone), QStringLiteral("today at ") + clock);
    // Date order and joining words differ by locale, so the test asks just that the clock text
    // appears unchanged inside the longer one.
    QVERIFY2(Format::dateTime(t, locale, kZone).contains(clock),
             qPrintable(Format::dateTime(t, locale, kZone)));
    // The seconds are the only difference of the activity's clock.
    const QString withSeconds = Format::clockWithSeconds(t, locale, kZone);
    QVERIFY2(withSeconds.contains(QStringLiteral("22")) && !clock.contains(QStringLiteral("22")),
             qPrintable(withSeconds + " / " + clock));
    // Exact texts are pinned for one locale; the other rows check agreement between the formats.
    if (locale == kUS) {
      QCOMPARE(plain(clock), QStringLiteral("2:11 PM"));
      QCOMPARE(plain(withSeconds), QStringLiteral("2:11:22 PM"));
      QCOMPARE(plain(Format::dateTime(t, locale, kZone)), QStringLiteral("Dec 16, 2026, 2:11 PM"));
    }
  }
};

// Runs without an application object, since the formatters need no event loop. The moc include
// below is needed because the Q_OBJECT class is declared in a .cpp file.
QTEST_APPLESS_MAIN(DisplayFormatTest)
#include "display_format_test.moc"
