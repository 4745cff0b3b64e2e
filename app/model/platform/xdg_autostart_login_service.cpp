#include "platform/xdg_autostart_login_service.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {
const QString kEntryName = QStringLiteral("halvorn-backup.desktop");

// An argument of an Exec key: always quoted, with the characters that are
// special inside quotes escaped by a backslash, and "%" doubled because the
// key reserves it for field codes.
QString quotedArgument(const QString& argument) {
  QString quoted = QStringLiteral("\"");
  for (const QChar c : argument) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    if (c == '%') quoted += '%';
    quoted += c;
  }
  return quoted + '"';
}

// A value as the entry file holds it: a reader undoes the escapes of string
// values before it splits an Exec key into arguments, so every backslash of
// the quoting is doubled and line breaks and tabs are escaped.
QString escapedValue(const QString& value) {
  QString escaped;
  for (const QChar c : value) {
    if (c == '\\')
      escaped += QStringLiteral("\\\\");
    else if (c == '\n')
      escaped += QStringLiteral("\\n");
    else if (c == '\t')
      escaped += QStringLiteral("\\t");
    else if (c == '\r')
      escaped += QStringLiteral("\\r");
    else
      escaped += c;
  }
  return escaped;
}

// True when the entry's Hidden key is true (case-insensitive, as desktops read it).
bool hidden(const QString& file) {
  QFile f(file);
  if (!f.open(QIODevice::ReadOnly)) return false;
  bool inEntry = false;
  while (!f.atEnd()) {
    const QString line = QString::fromUtf8(f.readLine()).trimmed();
    if (line.startsWith('[')) {
      inEntry = line == QLatin1String("[Desktop Entry]");
      continue;
    }
    if (!inEntry) continue;
    const qsizetype eq = line.indexOf('=');
    if (eq < 0 || line.left(eq).trimmed() != QLatin1String("Hidden")) continue;
    return line.mid(eq + 1).trimmed().compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
  }
  return false;
}
}  // namespace

XdgAutostartLoginService::XdgAutostartLoginService(QString configFolder, QString program,
                                                   QStringList arguments)
    : configFolder_(std::move(configFolder)),
      program_(std::move(program)),
      arguments_(std::move(arguments)) {}

QString XdgAutostartLoginService::file() const {
  return configFolder_ + QStringLiteral("/autostart/") + kEntryName;
}

QString XdgAutostartLoginService::systemConfigFolder() {
  const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
  return config.startsWith('/') ? config : QDir::homePath() + QStringLiteral("/.config");
}

QByteArray XdgAutostartLoginService::entry(const QString& program, const QStringList& arguments) {
  QStringList command{quotedArgument(program)};
  for (const QString& argument : arguments) command.append(quotedArgument(argument));
  return QStringLiteral(
             "[Desktop Entry]\n"
             "Type=Application\n"
             "Name=Halvorn Backup\n"
             "Comment=Keeps verified backups on trusted encrypted drives\n"
             "Exec=%1\n"
             "Terminal=false\n"
             "X-GNOME-Autostart-enabled=true\n")
      .arg(escapedValue(command.join(' ')))
      .toUtf8();
}

int XdgAutostartLoginService::status() const {
  const QFileInfo info(file());
  return info.exists() && !hidden(file()) ? enabled : notRegistered;
}

std::optional<QString> XdgAutostartLoginService::registerApp() {
  const QString folder = QFileInfo(file()).path();
  if (!QDir().mkpath(folder))
    return QStringLiteral("The folder %1 could not be created").arg(folder);
  QSaveFile out(file());
  if (!out.open(QIODevice::WriteOnly)) return out.errorString();
  out.write(entry(program_, arguments_));
  if (!out.commit()) return out.errorString();
  return std::nullopt;
}

std::optional<QString> XdgAutostartLoginService::unregisterApp() {
  QFile entryFile(file());
  if (!entryFile.exists() || entryFile.remove()) return std::nullopt;
  return entryFile.errorString();
}
