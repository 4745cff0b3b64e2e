// A drive's status pill: whether its trust marker matches, whether it is
// connected and whether the running backup uses it (Drives.pill).
import QtQuick
import Halvorn.Kit

Pill {
    property var drive
    readonly property var decided: Drives.revision >= 0 ? Drives.pill(drive) : ({})
    text: decided.text
    kind: decided.kind
}
