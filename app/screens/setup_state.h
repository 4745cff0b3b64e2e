// SetupState: the first-run assistant's decisions as QML sees them. It
// watches the one BackupModel and its user defaults and answers through the
// plain rules of setup_rules.h; the assistant's view state (the step, the
// chosen candidate, the typed name, whether trust was pressed) comes in as
// arguments. Drive and source rows are the model's values; absent values
// are undefined.
#pragma once

#include "screen_values.h"

#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

class BackupModel;
class QQmlEngine;
class QJSEngine;

class SetupState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

  Q_PROPERTY(QList<SwitchItem> switches READ switches CONSTANT)
  // The number of trusted drives, whose change moves the drive step on.
  Q_PROPERTY(int trustedCount READ trustedCount NOTIFY changed)
  // The Ready page: {drive (undefined without a trusted drive), sources, hint}.
  Q_PROPERTY(ReadySummary ready READ ready NOTIFY changed)

 public:
  explicit SetupState(BackupModel* model, QObject* parent = nullptr);
  static SetupState* create(QQmlEngine* qml, QJSEngine* js);

  QList<SwitchItem> switches() const;
  int trustedCount() const;
  ReadySummary ready() const;

  // One per step.
  Q_INVOKABLE QList<SetupStep> stepItems(int step) const;
  // "welcome", "drive", "sources" or "ready".
  Q_INVOKABLE SetupRules::Page page(int step) const;
  // The drive page and the footer; QML reads them through
  // SetupDriveDecision.
  Q_INVOKABLE SetupDriveState drivePage(const QVariant& selected, bool submitted) const;
  Q_INVOKABLE SetupFooter footer(int step, const QVariant& selected, const QString& name) const;
  Q_INVOKABLE int stepAfter(int step, SetupRules::Action action) const;
  Q_INVOKABLE int stepAfterTrustedChange(int step) const;
  Q_INVOKABLE QList<SetupSourceKind> sourceKinds(bool gitAvailable) const;

  // The work each time the assistant comes on screen: "automaticEject"
  // stored true when absent, the drives and sources asked for. Returns
  // whether the developer tools (and so Git) are installed.
  Q_INVOKABLE bool appear() const;
  // Trusts the chosen candidate as the primary drive under the name trimmed
  // of spaces and tabs; false (and nothing asked) without an eligible choice.
  Q_INVOKABLE bool trust(const QVariant& selected, const QString& name) const;
  // Asks the model for a backup, on its own (no restore test chained).
  Q_INVOKABLE void backUpNow() const;

 signals:
  // The model's content changed (a user default among it; its clock moving
  // on alone is none).
  void changed();

 private:
  BackupModel* model_;
};
