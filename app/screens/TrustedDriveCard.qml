// One trusted drive on the drives page: name and volume, the role control,
// the status pill, the space meter, the one-line detail and the actions.
// The role control always shows the list's role; choosing another asks the
// model, and the segment moves once the refreshed list reports it.
import QtQuick
import QtQuick.Layouts
import Halvorn.Kit
import Halvorn.Model
import Halvorn.Screens

Card {
    id: card

    property trustedDrive drive
    readonly property driveCardLine look: ManageState.driveCard(drive.row)
    readonly property driveSpaceLine space: drive.space
    readonly property driveButtonStates buttons: ManageState.driveButtons
    signal ejectAsked()
    signal replaceAsked()
    signal stopTrustingAsked()

    Accessible.role: Accessible.Grouping
    Accessible.name: drive.row.name

    ColumnLayout {
        width: parent.width
        spacing: 10

        IconRow {
            symbol: "externaldrive"
            title: card.drive.row.name
            titleSize: 14
            detail: card.look.volumeLine
            Segmented {
                objectName: "role"
                options: ManageState.roleOptions
                // Bound again on every click, so a click that the model has not
                // answered yet never keeps the segment.
                selection: card.drive.row.role
                enabled: card.buttons.role
                opacity: enabled ? 1 : 0.5
                onActivated: (value) => {
                    selection = Qt.binding(() => card.drive.row.role)
                    if (ManageState.changesRole(card.drive.row, value)) BackupModel.setRole(card.drive.row, value)
                }
            }
            DrivePill { drive: card.drive }
        }

        Meter {
            visible: card.space.used !== undefined
            fraction: visible ? card.space.used : 0
            Layout.fillWidth: true
        }

        Text {
            textFormat: Text.PlainText
            text: card.drive.detail
            font: Fonts.ui(11.5)
            color: P.muted
            elide: Text.ElideRight
            Layout.fillWidth: true
        }

        RowLayout {
            Layout.fillWidth: true
            WarmButton {
                objectName: "eject"
                visible: card.look.showsEject
                text: "Eject"
                kind: "quiet"
                enabled: card.buttons.eject
                onClicked: card.ejectAsked()
            }
            Item { Layout.fillWidth: true }
            WarmButton {
                objectName: "replace"
                text: "Replace…"
                enabled: card.buttons.replace
                onClicked: card.replaceAsked()
            }
            WarmButton {
                objectName: "stopTrusting"
                text: "Stop Trusting…"
                kind: "danger"
                enabled: card.buttons.stopTrusting
                onClicked: card.stopTrustingAsked()
            }
        }
    }
}
