#include "sections.h"

#include "screen.h"

#include <QFile>

namespace {

const QString kModules = QStringLiteral("/qt/qml/Halvorn/");

QUrl placeholder() { return QUrl(QStringLiteral("qrc:") + kModules + QStringLiteral("Shell/PagePlaceholder.qml")); }

QUrl existingOrPlaceholder(const QString& file) {
  const QString path = kModules + file;
  if (QFile::exists(QLatin1Char(':') + path)) return QUrl(QStringLiteral("qrc:") + path);
  return placeholder();
}

QString pageFile(Screen screen) {
  switch (screen) {
    case Screen::overview: return QStringLiteral("Shell/OverviewScreen.qml");
    case Screen::points: return QStringLiteral("Screens/PointsScreen.qml");
    case Screen::sources: return QStringLiteral("Screens/SourcesScreen.qml");
    case Screen::drives: return QStringLiteral("Screens/DrivesScreen.qml");
    case Screen::activity: return QStringLiteral("Shell/ActivityScreen.qml");
    case Screen::settings: break;
  }
  return QStringLiteral("Screens/SettingsScreen.qml");
}

}  // namespace

QVariantList Sections::all() const {
  QVariantList rows;
  for (Screen s : Screens::allCases())
    rows.append(QVariantMap{{"id", Screens::id(s)}, {"title", Screens::title(s)},
                            {"symbol", Screens::symbol(s)}, {"key", Screens::key(s)}});
  return rows;
}

QString Sections::first() const { return Screens::id(Screens::allCases().front()); }

bool Sections::isSection(const QString& id) const { return Screens::fromRawValue(id).has_value(); }

QUrl Sections::pageUrl(const QString& id) const {
  return existingOrPlaceholder(pageFile(Screens::fromRawValue(id).value_or(Screen::overview)));
}

QUrl Sections::setupUrl() const { return existingOrPlaceholder(QStringLiteral("Screens/SetupView.qml")); }

bool Sections::isPlaceholder(const QUrl& url) const { return url == placeholder(); }
