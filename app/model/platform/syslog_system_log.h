// Notes to the system log through syslog(3), under the app's name.
#pragma once

#include "platform/system_log.h"

class SyslogSystemLog : public SystemLog {
 public:
  void note(const QString& message) override;
};
