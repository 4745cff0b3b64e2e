// The restore sheet: where the copy goes (another place may be chosen), the
// Git unpack choice, the promises, and the model's progress and outcome.
// The sheet's state and decisions are RestoreSheetState's.
import QtQuick
import QtQuick.Layouts
import Halvorn.Kit
import Halvorn.Screens

SheetFrame {
    id: root

    property var request
    signal dismiss()

    readonly property RestoreSheetState sheet: RestoreSheetState {
        request: root.request
    }

    title: sheet.title
    defaultButton: restoreButton
    cancelButton: closeButton
    working: sheet.controls.progress
    Component.onCompleted: sheet.appear()

    Text {
        text: root.sheet.sourceLine
        textFormat: Text.PlainText
        font: Fonts.ui(13)
        color: P.muted
        wrapMode: Text.Wrap
        Layout.fillWidth: true
    }
    ColumnLayout {
        spacing: 4
        Layout.fillWidth: true
        Text {
            textFormat: Text.PlainText
            text: "Restore to"
            font: Fonts.ui(11.5)
            color: P.muted
        }
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: targetRow.implicitHeight + 16
            radius: 10
            color: P.field
            border.width: 1
            border.color: P.line
            RowLayout {
                id: targetRow
                x: 12
                y: 8
                width: parent.width - 24
                // Two lines at most; a longer path loses its head, so the
                // new folder's name and time stamp always show. The width
                // is the row's, less the button: the text's own width
                // follows its text.
                Text {
                    objectName: "target"
                    text: Rules.elideHead(root.sheet.targetShown, font,
                                          targetRow.width - chooseButton.width - targetRow.spacing, 2)
                    textFormat: Text.PlainText
                    font: Fonts.ui(13)
                    color: P.text
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                }
                WarmButton {
                    id: chooseButton
                    objectName: "choose"
                    text: "Choose…"
                    kind: "quiet"
                    enabled: root.sheet.controls.chooseEnabled
                    onClicked: root.sheet.choose()
                }
            }
        }
    }
    WarmToggle {
        objectName: "unpack"
        visible: root.request.isGit === true
        text: "Also unpack the repositories into a folder"
        checked: root.sheet.unpack
        onToggleRequested: on => root.sheet.unpack = on
        Layout.fillWidth: true
    }
    GridLayout {
        columns: 2
        rowSpacing: 6
        Layout.fillWidth: true
        Repeater {
            model: ["Copies to a new folder", "Never overwrites files", "Checks every file after", "Backup stays untouched"]
            delegate: RowLayout {
                id: entry
                required property string modelData
                spacing: 6
                Layout.fillWidth: true
                Layout.minimumWidth: 10
                Layout.preferredWidth: 10
                SymbolImage {
                    name: "checkmark"
                    size: 12.5
                    color: P.text
                }
                Text {
                    textFormat: Text.PlainText
                    text: entry.modelData
                    font: Fonts.ui(12.5)
                    color: P.text
                    elide: Text.ElideRight
                    Layout.fillWidth: true
                }
            }
        }
    }
    BusyBar {
        visible: root.sheet.controls.progress
        Layout.fillWidth: true
    }
    MessageBlock {
        visible: children.length > 1
        info: root.sheet.messages.info
        error: root.sheet.messages.error
    }
    RowLayout {
        Layout.fillWidth: true
        Item { Layout.fillWidth: true }
        WarmButton {
            id: closeButton
            objectName: "close"
            text: root.sheet.controls.closeTitle
            enabled: root.sheet.controls.closeEnabled
            onClicked: root.dismiss()
        }
        WarmButton {
            id: restoreButton
            objectName: "restore"
            visible: root.sheet.controls.restoreShown
            text: "Restore"
            kind: "primary"
            enabled: root.sheet.controls.restoreEnabled
            onClicked: root.sheet.start()
        }
    }
}
