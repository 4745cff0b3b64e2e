// The decisions of the sources page and the add-source sheet as plain
// functions of plain values, each with a table test; the QML views only
// lay out and draw what these return.
#pragma once

#include "platform/platform_words.h"
#include "source_row.h"

#include <QList>
#include <QString>
#include <optional>

namespace SourceRules {

// "<n> source(s) · what gets backed up".
// Without a count (the list not read yet): "What gets backed up".
QString subtitle(std::optional<qsizetype> count);
// The row's one line: type, display path and repository count joined by
// " · ", or its problems joined by "; " when it has any.
QString detail(const SourceRow& row);
struct Pill {
  QString text;
  QString kind;     // a PillKind name
  QString tooltip;  // the problems, or empty
  bool operator==(const Pill&) const = default;
};
Pill pill(const SourceRow& row);
// "Remove <name>?", "this source" standing in without a row.
QString removeTitle(const std::optional<SourceRow>& row);

// One type of source and the sheet's texts and chooser for it.
struct SourceType {
  QString type;
  QString title;
  QString subtitle;
  QString chooserLabel;  // "File" or "Folder"
  bool choosesFiles;     // the open panel offers files, else folders
  QString note;
};
// The three types in the order of the type cards.
QList<SourceType> types(const PlatformWords::Words& words = PlatformWords::host);
// The texts for a type word; any word but "image" gets the folder's chooser
// and note.
SourceType typeFor(const QString& type);

// The chosen path for display: every occurrence of the home folder's path
// replaced by "~"; "Nothing chosen" while empty.
QString shownPath(const QString& path, const QString& home);
// The name after an item was chosen: the name the user typed (`typed`, and
// not empty) stays; otherwise the suggestion follows the item: its last path
// component without its extension.
QString nameAfterChoosing(const QString& name, const QString& path, bool typed);

struct SheetInputs {
  QString path;
  QString name;
  bool submitted = false;
  bool sourceBusy = false;
  bool hasError = false;
};
struct SheetButtons {
  QString firstTitle;  // "Done" or "Cancel"
  bool firstEnabled = false;
  bool addEnabled = false;
  bool operator==(const SheetButtons&) const = default;
};
SheetButtons sheetButtons(const SheetInputs& in);

}  // namespace SourceRules
