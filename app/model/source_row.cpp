/*
 * Builds a source row from a JSON object and derives the texts shown for it. Each field that
 * cannot be read falls back to a default, so a damaged row still appears.
 */
#include "source_row.h"

#include "json_fields.h"

#include <QDir>

using namespace JsonFields;

SourceRow::SourceRow(const QJsonObject& row) {
  name = text(row, "name").value_or(QString());
  type = text(row, "type").value_or(QStringLiteral("folder"));
  path = text(row, "path").value_or(QString());
  enabled = boolean(row, "enabled").value_or(true);
  problems = textList(row, "problems").value_or(QStringList());
  // Stays empty when unreadable, so an unknown count differs from zero.
  repoCount = integral(row, "repoCount");
}

QString SourceRow::typeLabel() const {
  if (type == QLatin1String("image")) return QStringLiteral("Encrypted disk image");
  if (type == QLatin1String("git")) return QStringLiteral("Git mirrors");
  return QStringLiteral("Folder");
}

QString SourceRow::symbol() const {
  if (type == QLatin1String("image")) return QStringLiteral("lock.doc");
  if (type == QLatin1String("git")) return QStringLiteral("arrow.triangle.branch");
  return QStringLiteral("folder");
}

QString SourceRow::displayPath() const {
  return displayPath(QDir::homePath());
}

QString SourceRow::displayPath(const QString& home) const {
  // Trailing slashes go first, so "/home/ann/" works like "/home/ann". A home of "/" becomes empty
  // and shortens nothing.
  QString base = home;
  while (base.endsWith(QLatin1Char('/'))) base.chop(1);
  QString rest = path;
  // Only the home folder itself or a path below it is shortened: a sibling
  // that merely starts with the same letters ("/home/annabel" beside
  // "/home/ann") keeps its whole path.
  if (!base.isEmpty() && path.startsWith(base) &&
      (path.size() == base.size() || path.at(base.size()) == QLatin1Char('/')))
    rest = path.mid(base.size());
  // Empty parts are skipped, so the leading slash adds no separator; the home folder itself gives
  // an empty text.
  return rest.split(QLatin1Char('/'), Qt::SkipEmptyParts).join(QStringLiteral(" › "));
}

QVariant SourceRow::repoCountValue() const {
  return repoCount ? QVariant(*repoCount) : QVariant();
}
