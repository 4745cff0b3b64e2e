// The platform's system log, for notes that have nowhere else to go.
#pragma once

#include <QString>

class SystemLog {
 public:
  virtual ~SystemLog() = default;
  virtual void note(const QString& message) = 0;
};
