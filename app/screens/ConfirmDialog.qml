// A confirmation over the window: the title, the message, the platform's
// "Cancel" and one destructive action. `finished` reports that it closed,
// by either choice; `confirmed` comes first when the action was chosen.
// Return and Escape both press "Cancel": what cannot be undone takes a
// click (or Tab and Space) on the action itself.
import QtQuick
import QtQuick.Layouts
import Halvorn.Kit

SheetPopup {
    id: dialog

    property string title
    property string message
    property string action
    signal confirmed()
    signal finished()

    SheetFrame {
        width: 380
        title: dialog.title
        defaultButton: cancelButton
        cancelButton: cancelButton
        Text {
            textFormat: Text.PlainText
            text: dialog.message
            font: Fonts.ui(13)
            color: P.text
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
        RowLayout {
            Layout.fillWidth: true
            Item { Layout.fillWidth: true }
            WarmButton {
                id: cancelButton
                objectName: "cancel"
                text: "Cancel"
                onClicked: dialog.finished()
            }
            WarmButton {
                objectName: "confirm"
                text: dialog.action
                kind: "danger"
                onClicked: {
                    dialog.confirmed()
                    dialog.finished()
                }
            }
        }
    }
}
