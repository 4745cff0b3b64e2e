// The decisions of the sheets and of the setup assistant's drive step as QML
// elements: each holds the view state its rule needs (the choice, the typed
// name, …) as properties, and `decided` is the view state object's answer for
// them, worked out again whenever one of them changes or the model announces
// a content change. The answers are those of ManageState and SetupState.
#pragma once

#include "manage_values.h"
#include "screen_values.h"

#include <QObject>
#include <QQmlParserStatus>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

class BackupModel;
class ManageState;
class SetupState;

// What the elements below share: the model's content change and the
// change of any input reach QML as `changed`. Each declares its own
// `decided`, of the type its answer has.
class SheetDecision : public QObject, public QQmlParserStatus {
  Q_OBJECT
  QML_ANONYMOUS
  Q_INTERFACES(QQmlParserStatus)

 public:
  using QObject::QObject;
  // Before the bindings are first evaluated, so `decided` is never read
  // without the model.
  void classBegin() override;
  void componentComplete() override {}

 signals:
  void changed();

 protected:
  ManageState* manage() const { return manage_; }
  SetupState* setup() const { return setup_; }

 private:
  ManageState* manage_ = nullptr;
  SetupState* setup_ = nullptr;
};

// ManageState::addDriveSheet
class AddDriveDecision : public SheetDecision {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QVariant replacing MEMBER replacing_ NOTIFY changed)
  Q_PROPERTY(QVariant selected MEMBER selected_ NOTIFY changed)
  Q_PROPERTY(QString name MEMBER name_ NOTIFY changed)
  Q_PROPERTY(bool copy MEMBER copy_ NOTIFY changed)
  Q_PROPERTY(AddDriveSheetView decided READ decided NOTIFY changed)

 public:
  using SheetDecision::SheetDecision;
  AddDriveSheetView decided() const;

 private:
  QVariant replacing_, selected_;
  QString name_;
  bool copy_ = false;
};

// ManageState::addSourceSheet
class AddSourceDecision : public SheetDecision {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString type MEMBER type_ NOTIFY changed)
  Q_PROPERTY(QString path MEMBER path_ NOTIFY changed)
  Q_PROPERTY(QString name MEMBER name_ NOTIFY changed)
  Q_PROPERTY(bool submitted MEMBER submitted_ NOTIFY changed)
  Q_PROPERTY(AddSourceSheetView decided READ decided NOTIFY changed)

 public:
  using SheetDecision::SheetDecision;
  AddSourceSheetView decided() const;

 private:
  QString type_, path_, name_;
  bool submitted_ = false;
};

// ManageState::pruneSheet
class PruneDecision : public SheetDecision {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(int keep MEMBER keep_ NOTIFY changed)
  Q_PROPERTY(QVariant plan MEMBER plan_ NOTIFY changed)
  Q_PROPERTY(bool working MEMBER working_ NOTIFY changed)
  Q_PROPERTY(bool done MEMBER done_ NOTIFY changed)
  Q_PROPERTY(bool cutShort MEMBER cutShort_ NOTIFY changed)
  Q_PROPERTY(PruneSheetView decided READ decided NOTIFY changed)

 public:
  using SheetDecision::SheetDecision;
  PruneSheetView decided() const;

 private:
  int keep_ = 0;
  QVariant plan_;
  bool working_ = false, done_ = false, cutShort_ = false;
};

// SetupState::drivePage, and SetupState::footer as `footer`.
class SetupDriveDecision : public SheetDecision {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(int step MEMBER step_ NOTIFY changed)
  Q_PROPERTY(QVariant selected MEMBER selected_ NOTIFY changed)
  Q_PROPERTY(QString name MEMBER name_ NOTIFY changed)
  Q_PROPERTY(bool submitted MEMBER submitted_ NOTIFY changed)
  Q_PROPERTY(SetupDriveState decided READ decided NOTIFY changed)
  Q_PROPERTY(SetupFooter footer READ footer NOTIFY changed)

 public:
  using SheetDecision::SheetDecision;
  SetupDriveState decided() const;
  SetupFooter footer() const;

 private:
  int step_ = 0;
  QVariant selected_;
  QString name_;
  bool submitted_ = false;
};
