#include "kit_rules.h"

#include <cmath>

namespace KitRules {

double meterFill(double fraction) {
  if (std::isnan(fraction) || fraction >= 1) return 1;
  return fraction < 0 ? 0 : fraction;
}

double buttonOpacity(bool enabled, bool pressed) {
  if (!enabled) return 0.45;
  return pressed ? 0.75 : 1.0;
}

bool sectionHeaderShowsLink(const std::optional<QString>& link, bool hasAction) {
  return link.has_value() && hasAction;
}

std::vector<MessageLine> messageLines(const std::optional<QString>& info,
                                      const std::optional<QString>& error) {
  std::vector<MessageLine> lines;
  if (error) lines.push_back({MessageLine::Kind::error, *error});
  if (info) lines.push_back({MessageLine::Kind::info, *info});
  return lines;
}

}  // namespace KitRules

namespace KitRules {

ButtonLook buttonLook(const QString& kind) {
  if (kind == QLatin1String("primary")) return {"onAccent", "accent", false, 14};
  if (kind == QLatin1String("quiet")) return {"accent", "", false, 6};
  if (kind == QLatin1String("danger")) return {"bad", "card", true, 14};
  return {"text", "card", true, 14};
}

namespace {
constexpr std::pair<PillKind, const char*> kPillNames[] = {
    {PillKind::ok, "ok"}, {PillKind::off, "off"}, {PillKind::warn, "warn"},
    {PillKind::active, "active"}, {PillKind::bad, "bad"}};
}

PillKind pillKindNamed(const QString& name) {
  for (const auto& [kind, text] : kPillNames)
    if (name == QLatin1String(text)) return kind;
  return PillKind::off;
}

QString pillKindName(PillKind kind) {
  for (const auto& [k, text] : kPillNames)
    if (k == kind) return QString::fromLatin1(text);
  return QStringLiteral("off");
}

}  // namespace KitRules
