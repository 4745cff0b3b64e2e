#include "display_format.h"

#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>
#include <cmath>

namespace {

QDateTime localTime(double seconds) {
  return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(std::llround(seconds * 1000.0)));
}

}  // namespace

QString byteCountText(qint64 bytes) {
  const QLocale locale;
  if (bytes == 0) return QStringLiteral("Zero KB");
  const double magnitude = std::fabs(static_cast<double>(bytes));
  if (magnitude < 1000) return locale.toString(bytes) + (magnitude == 1 ? " byte" : " bytes");
  static const char* const units[] = {"KB", "MB", "GB", "TB", "PB", "EB"};
  static const int decimals[] = {0, 1, 2, 2, 2, 2};
  double value = static_cast<double>(bytes) / 1000.0;
  int unit = 0;
  while (std::fabs(value) >= 999.5 && unit < 5) {
    value /= 1000.0;
    ++unit;
  }
  QString number = locale.toString(value, 'f', decimals[unit]);
  // Trailing zeros of the fraction say nothing: "1.50 GB" reads "1.5 GB".
  if (decimals[unit] > 0) {
    const QString point = locale.decimalPoint();
    while (number.endsWith(QLatin1Char('0'))) number.chop(1);
    if (number.endsWith(point)) number.chop(point.size());
  }
  return number + QLatin1Char(' ') + QLatin1String(units[unit]);
}

QString abbreviatedDateTime(double seconds) {
  const QLocale locale;
  const QDateTime t = localTime(seconds);
  return locale.toString(t.date(), QStringLiteral("MMM d, yyyy")) + QStringLiteral(" at ") +
         locale.toString(t.time(), QLocale::ShortFormat);
}

QString timeWithSeconds(double seconds) {
  const QLocale locale;
  // The long time format names the zone ("t"); the standard style does not.
  // The format is worked out once per locale: the activity text formats
  // every event of the log tail on every refresh.
  static const QRegularExpression zone(QStringLiteral("\\s*t+\\s*"));
  static QString formatLocale;
  static QString format;
  if (format.isEmpty() || formatLocale != locale.name()) {
    format = locale.timeFormat(QLocale::LongFormat);
    format.remove(zone);
    format = format.trimmed();
    formatLocale = locale.name();
  }
  return locale.toString(localTime(seconds).time(), format);
}
