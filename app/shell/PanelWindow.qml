// The status icon's panel as a small frameless window of its own, hidden
// again when it loses focus, as a menu-bar panel closes on a click elsewhere,
// and on Escape, as a popover closes. Tab moves through its rows; Return,
// Enter or Space presses the row that has the focus.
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

    // When it closed for losing focus (ms since 1970): a click on the status
    // icon takes the focus first, and must not open the panel again at once.
    property double hiddenAt: 0

    onActiveChanged: if (!active && visible) {
        hiddenAt = Date.now()
        hide()
    }

    Shortcut {
        sequence: "Escape"
        onActivated: window.hide()
    }

    MenuPanel {
        id: panel
        onOpenWindow: (id) => {
            window.hide()
            SceneActions.openWindow(id)
        }
    }
}
