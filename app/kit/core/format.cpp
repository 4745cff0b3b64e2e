#include "format.h"

#include <QDateTime>
#include <array>
#include <cmath>
#include <memory>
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

// ICU formats the date and time parts: Qt's locale has no abbreviated date
// style, and ICU's medium date with short time is the combined form that the
// user's locale writes.
QString formatWithIcu(std::unique_ptr<icu::DateFormat> format, double seconds,
                      const QTimeZone& zone) {
  if (!format) return {};
  const QByteArray id = zone.isValid() ? zone.id() : QByteArray("UTC");
  format->adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(id.toStdString())));
  icu::UnicodeString out;
  format->format(seconds * 1000.0, out);
  std::string utf8;
  out.toUTF8String(utf8);
  return QString::fromStdString(utf8);
}

icu::Locale icuLocale(const QLocale& locale) {
  UErrorCode status = U_ZERO_ERROR;
  icu::Locale loc = icu::Locale::forLanguageTag(locale.bcp47Name().toStdString(), status);
  return U_SUCCESS(status) ? loc : icu::Locale::getRoot();
}

}  // namespace

QString bytes(qint64 count, const QLocale& locale) {
  const double magnitude = std::fabs(static_cast<double>(count));
  if (magnitude < 1000) {
    return locale.toString(count) + (magnitude == 1 ? QStringLiteral(" byte") : QStringLiteral(" bytes"));
  }
  struct Unit { const char* name; int decimals; };
  static const std::array<Unit, 6> units = {{
      {"KB", 0}, {"MB", 1}, {"GB", 2}, {"TB", 2}, {"PB", 2}, {"EB", 2}}};
  double value = static_cast<double>(count) / 1000.0;
  std::size_t unit = 0;
  while (unit + 1 < units.size()) {
    const double scale = std::pow(10.0, units[unit].decimals);
    if (std::fabs(std::round(value * scale) / scale) < 1000) break;
    value /= 1000.0;
    ++unit;
  }
  return trimmedNumber(value, units[unit].decimals, locale) + QLatin1Char(' ') +
         QLatin1String(units[unit].name);
}

QString when(std::optional<double> time, double now, const QLocale& locale,
             const QTimeZone& zone) {
  if (!time) return QStringLiteral("never");
  const auto at = [&](double seconds) {
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(std::floor(seconds * 1000.0)), zone);
  };
  const QDate day = at(*time).date();
  const QDate today = at(now).date();
  const icu::Locale loc = icuLocale(locale);
  if (day == today || day == today.addDays(-1)) {
    const QString clock = formatWithIcu(
        std::unique_ptr<icu::DateFormat>(icu::DateFormat::createTimeInstance(icu::DateFormat::kShort, loc)),
        *time, zone);
    return (day == today ? QStringLiteral("today at ") : QStringLiteral("yesterday at ")) + clock;
  }
  return formatWithIcu(std::unique_ptr<icu::DateFormat>(icu::DateFormat::createDateTimeInstance(
                           icu::DateFormat::kMedium, icu::DateFormat::kShort, loc)),
                       *time, zone);
}

QString when(std::optional<double> time) {
  return when(time, QDateTime::currentMSecsSinceEpoch() / 1000.0, QLocale(),
              QTimeZone::systemTimeZone());
}

QString runLabel(const QString& status) {
  if (status == QLatin1String("completed")) return QStringLiteral("New backup");
  if (status == QLatin1String("unchanged")) return QStringLiteral("Unchanged");
  if (status == QLatin1String("verified")) return QStringLiteral("Test passed");
  if (status == QLatin1String("running")) return QStringLiteral("Running");
  QString out;
  out.reserve(status.size());
  bool wordStart = true;
  for (const QChar c : status) {
    const bool inWord = c.isLetterOrNumber();
    out += inWord ? (wordStart ? c.toUpper() : c.toLower()) : c;
    wordStart = !inWord;
  }
  return out;
}

PillKind runKind(const QString& status) {
  if (status == QLatin1String("completed") || status == QLatin1String("unchanged") ||
      status == QLatin1String("verified"))
    return PillKind::ok;
  if (status == QLatin1String("running")) return PillKind::active;
  if (status == QLatin1String("cancelled") || status == QLatin1String("skipped") ||
      status == QLatin1String("busy"))
    return PillKind::off;
  return PillKind::warn;
}

}  // namespace Format
