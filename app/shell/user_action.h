// UserAction: what the user asks of the status views (the banner's buttons,
// the panel's rows, the status icon's menu and the "Backup" command menu).
// ShellState::act carries each out; QML names them as UserAction.BackUp …
#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace UserActions {
Q_NAMESPACE
QML_NAMED_ELEMENT(UserAction)

// Capitalised, as QML needs enum values to be.
enum class UserAction {
  BackUp,        // start a backup
  Test,          // start a restore test
  Cancel,        // ask the running backup or restore test to stop
  Eject,         // eject a drive
  Open,          // open the main window
  Quit,          // quit the app
  ShowActivity,  // show the activity list (the window's own section)
};
Q_ENUM_NS(UserAction)

}  // namespace UserActions

using UserActions::UserAction;
