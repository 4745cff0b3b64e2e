/*
 * Turns the inputs held by each QML element into a call on the ManageState or SetupState singleton
 * of the element's own engine. classBegin looks both up once; after that, each read hands over the
 * current members and keeps no result.
 */
#include "sheet_decisions.h"

#include "manage_state.h"
#include "setup_state.h"

#include <QQmlEngine>

namespace {

template <typename T>
T* singleton(QQmlEngine* engine, const char* name) {
  return engine->singletonInstance<T*>(qmlTypeId("Halvorn.Screens", 1, 0, name));
}

}  // namespace

void SheetDecision::classBegin() {
  QQmlEngine* engine = qmlEngine(this);
  // An object made outside a QML engine keeps both pointers null, and its answers are then
  // default-constructed values.
  if (!engine) return;
  manage_ = singleton<ManageState>(engine, "ManageState");
  setup_ = singleton<SetupState>(engine, "SetupState");
  // This one connection serves all the elements, including SetupDriveDecision, whose answers come
  // from SetupState.
  connect(manage_, &ManageState::changed, this, &SheetDecision::changed);
}

AddDriveSheetView AddDriveDecision::decided() const {
  return manage() ? manage()->addDriveSheet(replacing_, selected_, name_, copy_)
                  : AddDriveSheetView();
}

AddSourceSheetView AddSourceDecision::decided() const {
  return manage() ? manage()->addSourceSheet(type_, path_, name_, submitted_)
                  : AddSourceSheetView();
}

PruneSheetView PruneDecision::decided() const {
  return manage() ? manage()->pruneSheet(keep_, plan_, working_, done_, cutShort_)
                  : PruneSheetView();
}

SetupDriveState SetupDriveDecision::decided() const {
  return setup() ? setup()->drivePage(selected_, submitted_) : SetupDriveState();
}

SetupFooter SetupDriveDecision::footer() const {
  return setup() ? setup()->footer(step_, selected_, name_) : SetupFooter();
}
