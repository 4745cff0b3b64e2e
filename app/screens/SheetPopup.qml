// A modal sheet over the window: its content (one SheetFrame) centred on a
// dimmed window, inside a rounded outline, on the sheet surface. It closes only through
// its content's own buttons: Return presses the frame's default button and
// Escape its cancel button, as Rules.sheetKeyPress decides (never while the
// frame's work runs). The presenter creates it afresh for every
// presentation (a Loader).
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Halvorn.Kit

Popup {
    id: root

    default property alias content: holder.data
    // The content: every sheet is a SheetFrame.
    readonly property SheetFrame frame: holder.children.length > 0 ? holder.children[0] : null

    function pressable(button) { return button !== null && button.visible && button.enabled }
    // Whether `item` lies on the overlay: in this sheet or in a popup over it.
    function onOverlay(item) {
        for (let at = item; at; at = at.parent)
            if (at === root.parent) return true
        return false
    }
    // Whether this sheet is the uppermost thing on the overlay.
    function onTop() {
        const layers = root.parent ? root.parent.children : []
        for (let i = layers.length - 1; i >= 0; --i) {
            if (!layers[i].visible) continue
            for (let at = holder; at; at = at.parent)
                if (at === layers[i]) return true
            return false
        }
        return false
    }

    parent: T.Overlay.overlay
    anchors.centerIn: parent
    modal: true
    visible: true
    focus: true
    // The outline shows around the frame.
    padding: 1
    closePolicy: Popup.NoAutoClose
    T.Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.25) }

    background: Rectangle {
        radius: 14
        color: P[Rules.sheetSurface(P.dark)]
        border.width: 1
        border.color: P.line
    }
    // Focus that falls out of the sheet (its focused button was hidden or
    // disabled, as "Restore" and "Choose…" are once a restore starts) comes
    // back to it, so that Return and Escape keep reaching it; focus that
    // moves to a popup over it (a confirmation) stays there.
    Connections {
        target: holder.Window.window
        function onActiveFocusItemChanged() {
            const window = holder.Window.window
            if (root.visible && window && !root.onOverlay(window.activeFocusItem) && root.onTop())
                holder.forceActiveFocus()
        }
    }

    // The holder is the content's parent and the focus target from the
    // start, so its creation is not deferred like a control's content.
    // qmllint disable deferred-property-id
    contentItem: Item {
        id: holder
        implicitWidth: childrenRect.width
        implicitHeight: childrenRect.height
        clip: true
        focus: true
        Keys.onPressed: (event) => {
            if (!Rules.sheetKey(event.key) || root.frame === null) return
            event.accepted = true
            const press = Rules.sheetKeyPress(event.key, root.pressable(root.frame.defaultButton),
                                              root.pressable(root.frame.cancelButton), root.frame.working)
            if (press === SheetPress.DefaultButton) root.frame.defaultButton.clicked()
            else if (press === SheetPress.CancelButton) root.frame.cancelButton.clicked()
        }
    }
    // qmllint enable deferred-property-id
}
