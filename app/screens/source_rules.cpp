/*
 * Turns source rows and the add-source sheet's inputs into display texts, a pill and button
 * states. Nothing is kept between calls, so the caller passes in all that counts. A row's line and
 * its pill both look at the problems first and so agree. In the sheet, the chosen path yields a
 * suggested name, and path and name together decide whether adding is possible.
 */
#include "source_rules.h"

#include "display_format.h"
#include "manage_rules.h"

#include <QFileInfo>
#include <QStringList>

namespace SourceRules {

QString subtitle(std::optional<qsizetype> count) {
  if (!count) return QStringLiteral("What gets backed up");
  return Format::counted(*count, QStringLiteral("source")) +
         QStringLiteral(" · what gets backed up");
}

QString detail(const SourceRow& row) {
  if (!row.problems.isEmpty()) return row.problems.join(QStringLiteral("; "));
  QStringList parts{row.typeLabel(), row.displayPath()};
  // Tests for presence, not value: a count of 0 still adds "0 repositories".
  if (row.repoCount)
    parts << QString::number(*row.repoCount) + (*row.repoCount == 1
                                                    ? QStringLiteral(" repository")
                                                    : QStringLiteral(" repositories"));
  return parts.join(QStringLiteral(" · "));
}

Pill pill(const SourceRow& row) {
  // Comes before `enabled`, so a source that is off but has problems still warns.
  if (!row.problems.isEmpty())
    return {QStringLiteral("Needs attention"), QStringLiteral("warn"),
            row.problems.join(QStringLiteral("; "))};
  if (row.enabled) return {QStringLiteral("Ready"), QStringLiteral("ok"), {}};
  return {QStringLiteral("Off"), QStringLiteral("off"), {}};
}

QString removeTitle(const std::optional<SourceRow>& row) {
  return QStringLiteral("Remove ") + (row ? row->name : QStringLiteral("this source")) +
         QLatin1Char('?');
}

// typeFor picks from this list by position: folder must stay first and image second.
QList<SourceType> types(const PlatformWords::Words& words) {
  const QString folderNote = QString::fromUtf8(words.folderNote);
  return {
      {QStringLiteral("folder"), QStringLiteral("Folder"), QString::fromUtf8(words.folderDetail),
       QStringLiteral("Folder"), false, folderNote},
      {QStringLiteral("image"), QStringLiteral("Disk image"), QString::fromUtf8(words.imageDetail),
       QStringLiteral("File"), true, QString::fromUtf8(words.imageNote)},
      {QStringLiteral("git"), QStringLiteral("Git mirrors"),
       QStringLiteral("A folder of mirrored repositories."), QStringLiteral("Folder"), false,
       folderNote},
  };
}

SourceType typeFor(const QString& type) {
  const QList<SourceType> all = types();
  return type == QLatin1String("image") ? all[1] : all[0];
}

QString shownPath(const QString& path, const QString& home) {
  if (path.isEmpty()) return QStringLiteral("Nothing chosen");
  QString base = home;
  while (base.size() > 1 && base.endsWith(QLatin1Char('/'))) base.chop(1);
  // An empty base would match between all characters and "/" would match every separator, so
  // neither is abbreviated.
  if (base.isEmpty() || base == QLatin1String("/")) return path;
  QString shown = path;
  return shown.replace(base, QStringLiteral("~"));
}

QString nameAfterChoosing(const QString& name, const QString& path, bool typed) {
  if (typed && !name.isEmpty()) return name;
  QString last = path;
  while (last.size() > 1 && last.endsWith(QLatin1Char('/'))) last.chop(1);
  last = last.mid(last.lastIndexOf(QLatin1Char('/')) + 1);
  // A dot at index 0 starts no extension: ".config" stays whole, while "a.tar.gz" becomes "a.tar".
  const qsizetype dot = last.lastIndexOf(QLatin1Char('.'));
  return dot > 0 ? last.left(dot) : last;
}

SheetButtons sheetButtons(const SheetInputs& in) {
  // "Done" needs a submission that ended without an error. Adding does not look at `submitted`, so
  // it stays possible afterwards.
  const bool done = in.submitted && !in.hasError && !in.sourceBusy;
  return {done ? QStringLiteral("Done") : QStringLiteral("Cancel"), !in.sourceBusy,
          !in.path.isEmpty() && !ManageRules::trimmedName(in.name).isEmpty() && !in.sourceBusy};
}

}  // namespace SourceRules
