/*
 * Judges the tools by a probe's exit code on macOS and by finding git elsewhere.
 */
#include "platform/system_developer_tools.h"

#include <QProcess>
#include <QStandardPaths>

bool SystemDeveloperTools::installed() const {
#ifdef Q_OS_MACOS
  QProcess probe;
  probe.setStandardOutputFile(QProcess::nullDevice());
  probe.setStandardErrorFile(QProcess::nullDevice());
  probe.start(QStringLiteral("/usr/bin/xcode-select"), {QStringLiteral("-p")});
  if (!probe.waitForStarted() || !probe.waitForFinished(-1)) return false;
  // After a crash the exit code means nothing, so the status is checked first.
  return probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0;
#else
  return !QStandardPaths::findExecutable(QStringLiteral("git")).isEmpty();
#endif
}
