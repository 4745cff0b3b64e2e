// A modal sheet over the window: its content (one SheetFrame) centred on a
// dimmed window, inside a rounded outline. It closes only through its
// content's own buttons; the presenter creates it afresh for every
// presentation (a Loader).
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Halvorn.Kit

Popup {
    id: root

    default property alias content: holder.data

    parent: T.Overlay.overlay
    anchors.centerIn: parent
    modal: true
    visible: true
    // The outline shows around the frame.
    padding: 1
    closePolicy: Popup.NoAutoClose
    T.Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.25) }

    background: Rectangle {
        radius: 14
        color: P.window
        border.width: 1
        border.color: P.line
    }
    contentItem: Item {
        id: holder
        implicitWidth: childrenRect.width
        implicitHeight: childrenRect.height
        clip: true
    }
}
