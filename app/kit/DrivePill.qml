// A trusted drive's status pill: whether its trust marker matches, whether it
// is connected and whether the running backup uses it (its `pill`).
import QtQuick
import Halvorn.Kit

Pill {
    property trustedDrive drive
    text: drive.pill.text
    kind: drive.pill.kind
}
