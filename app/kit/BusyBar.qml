// An indeterminate linear progress bar: a short `P.accent` segment sweeping
// along a `P.line` track while it is shown.
import QtQuick
import QtQuick.Templates as T
import Halvorn.Kit

T.ProgressBar {
    id: control

    indeterminate: true
    implicitWidth: 200
    implicitHeight: 4
    Accessible.role: Accessible.ProgressBar

    background: Rectangle {
        radius: 2
        color: P.line
    }
    contentItem: Item {
        clip: true
        Rectangle {
            width: control.availableWidth * 0.3
            height: control.availableHeight
            radius: 2
            color: P.accent
            NumberAnimation on x {
                from: -control.availableWidth * 0.3
                to: control.availableWidth
                duration: 1200
                loops: Animation.Infinite
                running: control.visible
            }
        }
    }
}
