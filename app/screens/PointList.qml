// The list column: the points grouped by day, newest first; choosing a row
// shows that point's card.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Halvorn.Kit
import Halvorn.Screens

ColumnLayout {
    id: root

    required property PointsPage page

    spacing: 2

    Repeater {
        model: root.page.groups
        delegate: ColumnLayout {
            id: group
            required property pointDay modelData
            Layout.fillWidth: true
            spacing: 2
            Text {
                textFormat: Text.PlainText
                text: group.modelData.header
                font.family: Fonts.ui(10.5, Font.Bold).family
                font.pointSize: Fonts.ui(10.5, Font.Bold).pointSize
                font.weight: Font.Bold
                font.letterSpacing: 0.5
                color: P.muted
                Layout.leftMargin: 12
                Layout.rightMargin: 12
                Layout.topMargin: 8
            }
            Repeater {
                model: group.modelData.rows
                delegate: AbstractButton {
                    id: row
                    required property pointEntry modelData
                    objectName: "pointRow"
                    Layout.fillWidth: true
                    leftPadding: 12
                    rightPadding: 12
                    topPadding: 9
                    bottomPadding: 9
                    Accessible.role: Accessible.Button
                    Accessible.name: modelData.title + ", " + modelData.summary
                    Accessible.checked: modelData.selected
                    onClicked: root.page.choose(modelData.id)
                    contentItem: ColumnLayout {
                        spacing: 2
                        Text {
                            textFormat: Text.PlainText
                            text: row.modelData.title
                            font: Fonts.ui(13, Font.Bold)
                            color: P.text
                        }
                        Text {
                            textFormat: Text.PlainText
                            text: row.modelData.summary
                            font: Fonts.ui(11.5)
                            color: P.muted
                        }
                    }
                    background: Item {
                        Rectangle {
                            anchors.fill: parent
                            radius: 12
                            visible: row.modelData.selected
                            color: P.card
                            border.width: 1
                            border.color: P.line
                        }
                        FocusRing {
                            shown: row.visualFocus
                            radius: 15
                        }
                    }
                }
            }
        }
    }
}
