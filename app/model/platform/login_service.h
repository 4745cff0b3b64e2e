// The system's list of programs opened at login, as far as this app is
// concerned: whether the app is on it, and putting it on or taking it off.
// Status values follow the platform's login-item service: 0 not registered,
// 1 enabled, 2 requires the user's approval, 3 not found.
#pragma once

#include <QString>
#include <optional>

class LoginService {
 public:
  enum Status { notRegistered = 0, enabled = 1, requiresApproval = 2, notFound = 3 };

  virtual ~LoginService() = default;
  // Read afresh on every call; the registration lives in the system.
  virtual int status() const = 0;
  // Each returns the system's description of the failure, or none on success.
  virtual std::optional<QString> registerApp() = 0;
  virtual std::optional<QString> unregisterApp() = 0;
};
