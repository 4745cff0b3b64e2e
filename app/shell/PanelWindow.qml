// The status icon's panel as a small frameless window of its own, hidden
// again when it loses focus, as a menu-bar panel closes on a click elsewhere.
import QtQuick
import Halvorn.Kit
import Halvorn.Shell

Window {
    id: window

    flags: Qt.Tool | Qt.FramelessWindowHint | Qt.WindowStaysOnTopHint
    width: panel.width
    height: panel.implicitHeight
    color: P.card
    title: "Halvorn Backup"

    onActiveChanged: if (!active) hide()

    MenuPanel {
        id: panel
        openWindow: function(id) {
            window.hide()
            SceneActions.openWindow(id)
        }
    }
}
