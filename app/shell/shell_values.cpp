#include "shell_values.h"

QString BannerChoice::actionName() const {
  switch (action) {
    case ViewRules::BannerAction::cancel:
      return QStringLiteral("cancel");
    case ViewRules::BannerAction::showActivity:
      return QStringLiteral("showActivity");
    case ViewRules::BannerAction::backUp:
      return QStringLiteral("backUp");
    case ViewRules::BannerAction::test:
      break;
  }
  return QStringLiteral("test");
}
