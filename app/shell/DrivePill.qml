// A drive's status pill: whether its trust marker matches, whether it is
// connected and whether the running backup uses it (ShellState.drivePill).
import QtQuick
import Halvorn.Kit
import Halvorn.Shell

Pill {
    property var drive
    readonly property var decided: ShellState.revision >= 0 ? ShellState.drivePill(drive) : ({})
    text: decided.text
    kind: decided.kind
}
