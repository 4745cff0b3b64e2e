// The panel behind the status icon: the overall state, the connected drive,
// the operations, opening the main window and quitting. 300 points wide, as
// tall as its content; rows and their enabling come from ShellState.panel.
// Opening a window is asked for through `openWindow` with its identifier.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Halvorn.Kit
import Halvorn.Shell

Rectangle {
    id: panel

    signal openWindow(string id)
    readonly property panelContent decided: ShellState.panel

    // Opening the window goes through `openWindow`, which hides the panel.
    function act(action, uuid) {
        if (action === UserAction.Open) panel.openWindow("dashboard")
        else ShellState.act(action, uuid)
    }

    width: 300
    implicitWidth: 300
    implicitHeight: column.implicitHeight + 28
    color: P.card

    ColumnLayout {
        id: column
        x: 14
        y: 14
        width: parent.width - 28
        spacing: 10

        RowLayout {
            spacing: 10
            Layout.fillWidth: true
            SymbolImage {
                name: panel.decided.symbol
                size: 26
                color: P[panel.decided.colour]
            }
            ColumnLayout {
                spacing: 1
                Layout.fillWidth: true
                Text {
                    textFormat: Text.PlainText
                    text: panel.decided.title
                    font: Fonts.ui(13.5, Font.ExtraBold)
                    color: P.text
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                    Layout.fillWidth: true
                }
                Text {
                    textFormat: Text.PlainText
                    text: panel.decided.detail
                    font: Fonts.ui(11)
                    color: P.muted
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                    Layout.fillWidth: true
                }
            }
        }

        Pill {
            text: panel.decided.pillText
            kind: panel.decided.pillKind
            Layout.maximumWidth: column.width
        }

        Hairline { }

        Repeater {
            model: panel.decided.rows
            delegate: ColumnLayout {
                id: entry
                required property panelChoice modelData
                spacing: 10
                Layout.fillWidth: true
                Hairline { visible: entry.modelData.divider }
                T.AbstractButton {
                    id: item
                    objectName: "panel:" + entry.modelData.actionName
                    text: entry.modelData.title
                    enabled: entry.modelData.enabled
                    activeFocusOnTab: true
                    Layout.fillWidth: true
                    leftPadding: 4
                    rightPadding: 4
                    topPadding: 2
                    bottomPadding: 2
                    implicitHeight: implicitContentHeight + topPadding + bottomPadding
                    opacity: enabled ? 1 : 0.4
                    Accessible.role: Accessible.Button
                    Accessible.name: text
                    onClicked: panel.act(entry.modelData.action, entry.modelData.uuid)
                    // Space presses a focused row as it presses any button.
                    Keys.onReturnPressed: item.clicked()
                    Keys.onEnterPressed: item.clicked()
                    contentItem: Text {
                        textFormat: Text.PlainText
                        text: item.text
                        font: Fonts.ui(13, entry.modelData.bold ? Font.Bold : Font.Normal)
                        color: P.text
                        elide: Text.ElideRight
                    }
                    background: Rectangle {
                        color: "transparent"
                        radius: 4
                        border.width: item.visualFocus ? 1 : 0
                        border.color: P.accent
                    }
                }
                Text {
                    textFormat: Text.PlainText
                    objectName: "panelNote"
                    visible: text !== ""
                    text: entry.modelData.note
                    font: Fonts.ui(11)
                    color: P.muted
                    wrapMode: Text.Wrap
                    leftPadding: 4
                    rightPadding: 4
                    Layout.fillWidth: true
                }
            }
        }
    }
}
