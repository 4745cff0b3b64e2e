// One trusted drive on the overview: name, role and pill; its space with a
// meter when the sizes are known; "Eject" while it is connected and usable.
import QtQuick
import QtQuick.Layouts
import Halvorn.Kit
import Halvorn.Model

Card {
    id: card

    property trustedDrive drive
    readonly property driveSpaceLine space: drive.space

    padding: 14
    Accessible.role: Accessible.Grouping
    Accessible.name: drive.row.name + ", " + drive.row.roleLabel + ", " + drivePill.text

    ColumnLayout {
        width: parent.width
        spacing: 9

        IconRow {
            symbol: "externaldrive"
            title: card.drive.row.name
            detail: card.drive.row.roleLabel + " · encrypted"
            DrivePill {
                id: drivePill
                drive: card.drive
            }
        }

        Meter {
            visible: card.space.used !== undefined
            fraction: visible ? card.space.used : 0
            Layout.fillWidth: true
        }
        RowLayout {
            visible: card.space.used !== undefined
            Layout.fillWidth: true
            Text {
                textFormat: Text.PlainText
                text: card.space.sizes
                font: Fonts.ui(11.5)
                color: P.muted
            }
            Item { Layout.fillWidth: true }
            Text {
                textFormat: Text.PlainText
                text: card.space.backedUp
                font: Fonts.ui(11.5)
                color: P.muted
            }
        }
        Text {
            textFormat: Text.PlainText
            visible: card.space.used === undefined
            text: card.space.status
            font: Fonts.ui(11.5)
            color: P.muted
            Layout.fillWidth: true
        }

        WarmButton {
            visible: card.drive.row.connected && card.drive.row.eligible
            kind: "quiet"
            text: "Eject"
            enabled: !BackupModel.isRunning
            onClicked: BackupModel.ejectUSB(card.drive.row.uuid)
        }
    }
}
