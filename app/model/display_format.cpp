#include "display_format.h"

#include <QDateTime>
#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

namespace Format {

namespace {

// The number with `decimals` places and its trailing zeros dropped.
QString trimmedNumber(double value, int decimals, const QLocale& locale) {
  QString text = locale.toString(value, 'f', decimals);
  const QString point = locale.decimalPoint();
  if (decimals > 0 && text.contains(point)) {
    while (text.endsWith(locale.zeroDigit())) text.chop(locale.zeroDigit().size());
    if (text.endsWith(point)) text.chop(point.size());
  }
  return text;
}

icu::Locale icuLocale(const QLocale& locale) {
  UErrorCode status = U_ZERO_ERROR;
  icu::Locale loc = icu::Locale::forLanguageTag(locale.bcp47Name().toStdString(), status);
  return U_SUCCESS(status) ? loc : icu::Locale::getRoot();
}

enum class Style { clock, clockWithSeconds, dateTime };

// ICU writes every date and time: Qt's locale has no abbreviated date style,
// and its C locale's clock differs from the one ICU gives the same locale.
// A formatter is made once per style, locale and zone and kept for the
// thread: the activity text formats every event of the log tail on every
// refresh.
QString format(Style style, double seconds, const QLocale& locale, const QTimeZone& zone) {
  const QByteArray zoneID = zone.isValid() ? zone.id() : QByteArray("UTC");
  const std::string key = std::to_string(int(style)) + ' ' + locale.bcp47Name().toStdString() +
                          ' ' + zoneID.toStdString();
  thread_local std::map<std::string, std::unique_ptr<icu::DateFormat>> formatters;
  std::unique_ptr<icu::DateFormat>& formatter = formatters[key];
  if (!formatter) {
    const icu::Locale loc = icuLocale(locale);
    switch (style) {
      case Style::clock:
        formatter.reset(icu::DateFormat::createTimeInstance(icu::DateFormat::kShort, loc));
        break;
      case Style::clockWithSeconds:
        formatter.reset(icu::DateFormat::createTimeInstance(icu::DateFormat::kMedium, loc));
        break;
      case Style::dateTime:
        formatter.reset(icu::DateFormat::createDateTimeInstance(icu::DateFormat::kMedium,
                                                                icu::DateFormat::kShort, loc));
        break;
    }
    if (!formatter) return {};
    formatter->adoptTimeZone(
        icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(zoneID.toStdString())));
  }
  icu::UnicodeString out;
  formatter->format(seconds * 1000.0, out);
  std::string utf8;
  out.toUTF8String(utf8);
  return QString::fromStdString(utf8);
}

}  // namespace

QString bytes(qint64 count, const QLocale& locale) {
  // The file-size style names nothing at all in kilobytes.
  if (count == 0) return QStringLiteral("Zero KB");
  const double magnitude = std::fabs(static_cast<double>(count));
  if (magnitude < 1000) {
    return locale.toString(count) +
           (magnitude == 1 ? QStringLiteral(" byte") : QStringLiteral(" bytes"));
  }
  struct Unit {
    const char* name;
    int decimals;
  };
  static const std::array<Unit, 6> units = {
      {{"KB", 0}, {"MB", 1}, {"GB", 2}, {"TB", 2}, {"PB", 2}, {"EB", 2}}};
  double value = static_cast<double>(count) / 1000.0;
  std::size_t unit = 0;
  // The next unit only when the number, rounded to this unit's places,
  // reaches 1000: 999.7 GB stays in gigabytes, 999.996 GB becomes 1 TB.
  while (unit + 1 < units.size()) {
    const double scale = std::pow(10.0, units[unit].decimals);
    if (std::fabs(std::round(value * scale) / scale) < 1000) break;
    value /= 1000.0;
    ++unit;
  }
  return trimmedNumber(value, units[unit].decimals, locale) + QLatin1Char(' ') +
         QLatin1String(units[unit].name);
}

QString clock(double seconds, const QLocale& locale, const QTimeZone& zone) {
  return format(Style::clock, seconds, locale, zone);
}

QString clockWithSeconds(double seconds, const QLocale& locale, const QTimeZone& zone) {
  return format(Style::clockWithSeconds, seconds, locale, zone);
}

QString dateTime(double seconds, const QLocale& locale, const QTimeZone& zone) {
  return format(Style::dateTime, seconds, locale, zone);
}

QString when(std::optional<double> time, double now, const QLocale& locale, const QTimeZone& zone) {
  if (!time) return QStringLiteral("never");
  const auto at = [&](double seconds) {
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(std::floor(seconds * 1000.0)), zone);
  };
  const QDate day = at(*time).date();
  const QDate today = at(now).date();
  if (day == today) return QStringLiteral("today at ") + clock(*time, locale, zone);
  if (day == today.addDays(-1)) return QStringLiteral("yesterday at ") + clock(*time, locale, zone);
  return dateTime(*time, locale, zone);
}

QString counted(qint64 n, const QString& noun) {
  return QString::number(n) + QLatin1Char(' ') + noun + (n == 1 ? QString() : QStringLiteral("s"));
}

QString when(std::optional<double> time) {
  return when(time, QDateTime::currentMSecsSinceEpoch() / 1000.0, QLocale(),
              QTimeZone::systemTimeZone());
}

}  // namespace Format
