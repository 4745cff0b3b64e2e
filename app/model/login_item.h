// Opening the app at login. The switch that owns the user default
// "automaticBackups" calls sync with its new value and shows the sentence it
// returns; the model never calls it. A build that ships a preset
// "config.json" in its resources never touches the registration.
#pragma once

#include "platform/login_service.h"

#include <QString>
#include <optional>

namespace LoginItem {

// True when the resources folder exists and holds no "config.json".
bool applies(const std::optional<QString>& resourcesFolder);

// Registers or unregisters the app so that its registration matches
// `enabled`, reading the service's status afresh. Returns the sentence to
// show: the approval request, the failure text with the system's reason, or
// none. Nothing is retried.
std::optional<QString> sync(bool enabled, const std::optional<QString>& resourcesFolder,
                            LoginService& service);

}  // namespace LoginItem
