#include "platform/syslog_system_log.h"

#include <syslog.h>

void SyslogSystemLog::note(const QString& message) {
  // The message is data, never the format.
  ::syslog(LOG_USER | LOG_NOTICE, "%s", message.toUtf8().constData());
}
