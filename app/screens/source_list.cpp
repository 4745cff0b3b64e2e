/*
 * Keeps a finished list of the model's sources, each row with one look from SourceRules and
 * another from SetupRules. A content change builds the whole list anew, but it is stored and
 * announced only when it differs, so reading `listed` runs no rules.
 */
#include "source_list.h"

#include "backup_model.h"
#include "engine_model.h"
#include "setup_rules.h"
#include "source_rules.h"

#include <QDir>

namespace {

// `rows` as listed, with `home` the user's home folder.
QList<ListedSource> listedSources(const QList<SourceRow>& rows, const QString& home) {
  QList<ListedSource> listed;
  for (const SourceRow& row : rows) {
    ListedSource shown;
    shown.row = row;
    const SourceRules::Pill pill = SourceRules::pill(row);
    shown.look = {SourceRules::detail(row), pill.text, pill.kind, pill.tooltip};
    // The rule needs all rows, not just this one: with two sources both show Remove, with one left
    // it does not.
    const SetupRules::SourceLine line = SetupRules::sourceLine(row, rows, home);
    shown.setupLook = {line.detail, line.pillText, line.pillKind, line.tooltip};
    shown.showsRemove = line.showsRemove;
    shown.ruleBelow = line.ruleBelow;
    listed.append(shown);
  }
  return listed;
}

}  // namespace

SourceList::SourceList(BackupModel* model, QObject* parent) : QObject(parent), model_(model) {
  listed_ = listedValues();
  connect(model_, &BackupModel::contentChanged, this, &SourceList::modelChanged);
}

SourceList* SourceList::create(QQmlEngine* qml, QJSEngine*) {
  BackupModel* model = engineModel(qml);
  Q_ASSERT(model);
  return new SourceList(model);
}

void SourceList::modelChanged() {
  QList<ListedSource> listed = listedValues();
  if (listed == listed_) return;
  // Stored before the signal, since a handler may read `listed` at once.
  listed_ = std::move(listed);
  emit listedChanged();
}

QList<ListedSource> SourceList::listedValues() const {
  return listedSources(model_->sources(), QDir::homePath());
}
