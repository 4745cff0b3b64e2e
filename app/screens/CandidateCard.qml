// A drive the add-drive sheet can trust: a card that takes clicks on its
// whole rectangle when the drive is eligible, with the selection mark, the
// volume's name and size, and either the four requirements met or the
// drive's problems. The setup assistant also outlines the chosen card in
// the accent colour and dims a drive that cannot be used (`outlinesChoice`).
import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Halvorn.Kit

T.AbstractButton {
    id: button

    property var drive
    property bool chosen: false
    property bool outlinesChoice: false
    signal chosenDrive()

    enabled: drive.eligible
    Layout.fillWidth: true
    implicitWidth: column.implicitWidth + 24
    implicitHeight: column.implicitHeight + 24
    opacity: outlinesChoice && !drive.eligible ? 0.85 : 1
    onClicked: chosenDrive()
    Accessible.name: drive.volumeName
    Accessible.selected: chosen

    // The card's surface, drawn here rather than with Card: a Card is a
    // pane, which takes the clicks meant for the button.
    background: Rectangle {
        radius: 16
        color: P.card
        border.width: button.outlinesChoice && button.chosen ? 2 : 1
        border.color: button.outlinesChoice && button.chosen ? P.accent : P.line
        FocusRing {
            shown: button.visualFocus
            radius: 19
        }
    }

    Item {
        anchors.fill: parent
        ColumnLayout {
            id: column
            x: 12
            y: 12
            width: parent.width - 24
            spacing: 8
            RowLayout {
                spacing: 10
                Layout.fillWidth: true
                SymbolImage {
                    name: button.chosen ? "largecircle.fill.circle" : "circle"
                    size: 15
                    color: button.drive.eligible ? P.accent : P.muted
                }
                IconTile { symbol: "externaldrive" }
                ColumnLayout {
                    spacing: 1
                    Layout.fillWidth: true
                    Text {
                        textFormat: Text.PlainText
                        text: button.drive.volumeName
                        font: Fonts.ui(13.5, Font.ExtraBold)
                        color: P.text
                        elide: Text.ElideRight
                        Layout.fillWidth: true
                    }
                    Text {
                        textFormat: Text.PlainText
                        text: button.drive.total !== undefined ? Format.bytes(button.drive.total) : ""
                        font: Fonts.ui(11.5)
                        color: P.muted
                    }
                }
                Pill {
                    text: button.drive.eligible ? "Ready" : "Can't be used"
                    kind: button.drive.eligible ? "ok" : "warn"
                }
            }
            Row {
                visible: button.drive.eligible
                spacing: 14
                Repeater {
                    model: ["External", "Encrypted", "Unlocked", "Writable"]
                    delegate: Row {
                        required property string modelData
                        spacing: 4
                        SymbolImage { name: "checkmark"; size: 12; color: P.ok; anchors.verticalCenter: parent.verticalCenter }
                        Text { textFormat: Text.PlainText; text: parent.modelData; font: Fonts.ui(12); color: P.ok }
                    }
                }
            }
            Text {
                textFormat: Text.PlainText
                visible: !button.drive.eligible
                text: button.drive.problems.join("; ")
                font: Fonts.ui(12)
                color: P.onWarn
                wrapMode: Text.Wrap
                Layout.fillWidth: true
            }
        }
    }
}
