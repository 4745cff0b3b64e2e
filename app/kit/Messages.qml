// The model's message texts as lines of the column it is placed in: the
// error strip first, then the info line, each only with its text. As a
// Repeater, its lines become children of that column.
import QtQuick
import QtQuick.Layouts
import Halvorn.Kit

Repeater {
    id: root

    property var info
    property var error

    model: Rules.messageLines(info, error)

    delegate: Item {
        id: entry
        required property messageEntry modelData
        readonly property bool isError: modelData.isError

        Layout.fillWidth: true
        width: parent ? parent.width : implicitWidth
        implicitWidth: isError ? stripRow.implicitWidth + 20 : line.implicitWidth
        implicitHeight: isError ? stripRow.implicitHeight + 20 : line.implicitHeight

        Rectangle {
            visible: entry.isError
            anchors.fill: parent
            radius: 12
            color: P.warn
            RowLayout {
                id: stripRow
                x: 10
                y: 10
                width: parent.width - 20
                spacing: 6
                SymbolImage {
                    name: "exclamationmark.triangle.fill"
                    size: 13
                    color: P.onWarn
                    Layout.alignment: Qt.AlignTop
                }
                TextEdit {
                    textFormat: TextEdit.PlainText
                    text: entry.modelData.text
                    readOnly: true
                    selectByMouse: true
                    wrapMode: TextEdit.Wrap
                    font: Fonts.ui(13)
                    color: P.onWarn
                    Layout.fillWidth: true
                }
            }
        }

        RowLayout {
            id: line
            visible: !entry.isError
            width: parent.width
            spacing: 6
            SymbolImage {
                name: "checkmark.circle.fill"
                size: 13
                color: P.ok
                Layout.alignment: Qt.AlignTop
            }
            Text {
                textFormat: Text.PlainText
                text: entry.modelData.text
                wrapMode: Text.Wrap
                font: Fonts.ui(13)
                color: P.ok
                Layout.fillWidth: true
            }
        }
    }
}
