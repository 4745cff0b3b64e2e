#include "source_list.h"

#include "backup_model.h"
#include "engine_model.h"
#include "listed_source.h"
#include "setup_rules.h"
#include "source_rules.h"

#include <QDir>

namespace {

// `rows` as listed, with `home` the user's home folder.
QList<ListedSource> listedSources(const QList<SourceRow>& rows, const QString& home) {
  QList<ListedSource> listed;
  for (const SourceRow& row : rows) {
    ListedSource shown(row);
    const SourceRules::Pill pill = SourceRules::pill(row);
    shown.look = {SourceRules::detail(row), pill.text, pill.kind, pill.tooltip};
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
  ListedSource::registerConversion();
  listed_ = listedValues();
  connect(model_, &BackupModel::contentChanged, this, &SourceList::modelChanged);
}

SourceList* SourceList::create(QQmlEngine* qml, QJSEngine*) {
  BackupModel* model = engineModel(qml);
  Q_ASSERT(model);
  return new SourceList(model);
}

void SourceList::modelChanged() {
  QVariantList listed = listedValues();
  if (listed == listed_) return;
  listed_ = std::move(listed);
  emit listedChanged();
}

QVariantList SourceList::listedValues() const {
  QVariantList rows;
  for (const ListedSource& row : listedSources(model_->sources(), QDir::homePath()))
    rows.append(QVariant::fromValue(row));
  return rows;
}
